#pragma once

#include "VTAutocompleteEntry.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

#include <QPlainTextEdit>
class VTTextViewAutocompleteTableCellView;
class VTTextViewCompletionsWindowTableView;

// The pop-up list of completions under the caret of an SQL editor: a frameless tool
// window over the editor's window that never takes the keyboard focus, holding a
// two-column table (the entry's icon with its kind or owner, and its text) at most ten
// rows high. The editor drives it: it hands in the entries, moves the selection,
// reads the selected entry and closes the window; the window reports every change of
// the selected row through the table's navigate action so that the editor can preview
// the entry. Row metrics come from the current theme's font when the window is made.
// Main thread only.
class VTTextViewCompletionsWindow : public QWidget
{
    Q_OBJECT
public:
    // A hidden window for `textView`, a child window of the text view's window.
    explicit VTTextViewCompletionsWindow(QPlainTextEdit* textView);
    ~VTTextViewCompletionsWindow() override;

    // Margin of the list's frame around the inner view that holds the table. The window
    // covers the inner view and a one-pixel border of that margin.
    static constexpr qreal InnerViewInset = 6;

    // The frame for a wanted inner-view rectangle.
    [[nodiscard]] static QRectF frameRectForActualContentRect(const QRectF& contentRect);
    // The current theme's font, or the system's fixed-pitch font when the theme has none.
    [[nodiscard]] static QFont themeFont();

    void setupTableView();

    // Stores both and reloads the table.
    void setCompletions(const QList<VTAutocompleteEntry>& completions, const QString& partialWord);
    // The widest entry text and the widest label beside an entry, in `font`. Usable on
    // any thread, so that tens of thousands of entries can be measured off the GUI thread.
    struct ColumnWidths
    {
        qreal widestText = 0;
        qreal widestParent = 0;
    };
    [[nodiscard]] static ColumnWidths measureColumns(const QList<VTAutocompleteEntry>& completions, const QFont& font);
    // Sizes the columns to the entries (or to `measured`, the entries' widths measured
    // beforehand) and places the window under the caret, with the text column under the
    // start of the partial word; hides it with no entries.
    void updateWindowLocation(const std::optional<ColumnWidths>& measured = std::nullopt);

    // The selected entry's text, or its escaped form when asked and it has one; empty
    // without a selection.
    [[nodiscard]] QString selectedCompletion(bool escaped) const;
    // One row down or up; nothing at the last or first row.
    void navigateToNextCompletion();
    void navigateToPreviousCompletion();

    // Reports the selected row (so the editor previews it) and shows the window.
    void orderFront();
    // Losing key status closes the window. It never keeps that status (an activation
    // is handed back to the editor at once), so only callers end it this way.
    void resignKeyWindow();
    // Closes once; later calls do nothing.
    void close();

    // The table's data source and delegate.
    [[nodiscard]] int numberOfRowsInTableView() const;
    [[nodiscard]] qreal tableViewHeightOfRow(int row) const;
    // The cell that shows `row` in the column `identifier`, set up for that row.
    [[nodiscard]] VTTextViewAutocompleteTableCellView* tableViewViewForTableColumnRow(const QString& identifier, int row);
    void tableViewSelectionDidChange();

    [[nodiscard]] const QList<VTAutocompleteEntry>& completions() const { return m_completions; }
    // Stores the entries without reloading the table.
    void setCompletions(const QList<VTAutocompleteEntry>& completions) { m_completions = completions; }
    [[nodiscard]] const QString& partialWord() const { return m_partialWord; }
    void setPartialWord(const QString& partialWord) { m_partialWord = partialWord; }
    [[nodiscard]] QPlainTextEdit* targetTextView() const { return m_targetTextView; }
    void setTargetTextView(QPlainTextEdit* textView) { m_targetTextView = textView; }
    [[nodiscard]] VTTextViewCompletionsWindowTableView* completionsTableView() const { return m_completionsTableView; }
    [[nodiscard]] bool closing() const { return m_closing; }
    [[nodiscard]] qreal themeFontHeight() const { return m_themeFontHeight; }
    [[nodiscard]] qreal tableRowHeight() const { return m_tableRowHeight; }
    [[nodiscard]] QWidget* innerView() const { return m_innerView; }

    // Parent label colours of the kind column.
    [[nodiscard]] static QColor favoriteParentColor();
    [[nodiscard]] static QColor kindParentColor();
    [[nodiscard]] static QColor ownerParentColor();
    [[nodiscard]] static QColor selectedParentColor();

signals:
    // The window is about to close, whoever closes it.
    void windowWillClose(VTTextViewCompletionsWindow* window);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class TableModel;
    class CellDelegate;

    void reloadData();

    QList<VTAutocompleteEntry> m_completions;
    QString m_partialWord;
    QPointer<QPlainTextEdit> m_targetTextView;
    VTTextViewCompletionsWindowTableView* m_completionsTableView = nullptr;
    QWidget* m_innerView = nullptr;
    TableModel* m_model = nullptr;
    bool m_closing = false;
    qreal m_themeFontHeight = 0;
    qreal m_tableRowHeight = 0;
};
