#pragma once

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QPointer>
#include <QSet>

#include <limits>

class VTSpreadSheetTable;

// The row-number ruler beside a grid table: the 1-based number of every visible row,
// as wide as the largest number needs (at least 22 points), and whole rows selected by
// clicking or dragging on the numbers, Ctrl-click adding or removing one row and
// Shift-click reaching from the last row clicked. It stands in the table's
// vertical-header place, so it scrolls with the rows and the table leaves room for it.
//
// The owner calls `updateLines` after its rows change. Main thread only.
class VTTableLineNumberRulerView : public QHeaderView
{
    Q_OBJECT
public:
    static constexpr qint64 NoLine = std::numeric_limits<qint64>::max();
    static constexpr int MinimumThickness = 22;
    // The header height at which the labels need no shift.
    static constexpr int PlainHeaderHeight = 17;

    // Installs itself as the table's vertical header.
    explicit VTTableLineNumberRulerView(VTSpreadSheetTable* table);

    [[nodiscard]] VTSpreadSheetTable* tableView() const { return m_tableView; }

    void updateLines();
    [[nodiscard]] int requiredThickness() const;
    // The width the ruler has now.
    [[nodiscard]] int ruleThickness() const { return m_ruleThickness; }
    void clearLineSelections();
    // Highlights and selects `row` alone, or adds or removes it when `keep`.
    void toggleSingleRowHighlight(bool keep, qint64 row);

    [[nodiscard]] const QSet<qint64>& sortedSelectedLineNumbers() const { return m_selectedLines; }
    [[nodiscard]] qint64 dragSelectionStartLine() const { return m_dragSelectionStartLine; }
    [[nodiscard]] bool lineNumberFix() const { return m_lineNumberFix; }
    [[nodiscard]] qint64 rowCount() const { return m_rowCount; }
    void setRowCount(qint64 rows) { m_rowCount = rows; }

    [[nodiscard]] QFont font() const { return m_font; }
    void setFont(const QFont& font);
    [[nodiscard]] QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    [[nodiscard]] QColor alternateTextColor() const { return m_alternateTextColor; }
    void setAlternateTextColor(const QColor& color) { m_alternateTextColor = color; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void updateThickness();
    void applyHighlight();
    // The table's selection changed: the ruler keeps highlighted only the rows the table
    // still has selected (rows removed, another result shown, the selection cleared).
    void tableSelectionChanged();
    // Highlights and selects the rows from `first` to `last`, either way round, alone.
    void selectLines(qint64 first, qint64 last);
    [[nodiscard]] static int digits(qint64 rows);

    QPointer<VTSpreadSheetTable> m_tableView;
    QSet<qint64> m_selectedLines;
    // The ruler is selecting rows in the table itself.
    bool m_applyingHighlight = false;
    qint64 m_dragSelectionStartLine = NoLine;
    // The row a Shift-click extends from: the last row clicked without Shift.
    qint64 m_anchorLine = NoLine;
    bool m_lineNumberFix = false;
    QFont m_font;
    QColor m_textColor;
    QColor m_alternateTextColor;
    qint64 m_rowCount = 0;
    int m_ruleThickness = MinimumThickness;
};
