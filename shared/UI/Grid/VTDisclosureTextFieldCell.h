#pragma once

#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class QAbstractItemView;

// The one-line text cell of the grids: a value that spans lines shows on one line with
// a grey pilcrow where each line break was, and the cell can show a small disclosure
// button at its right edge whose click runs the cell's disclosure action (the grids
// open the cell's editor with it). Text starts at the left, or ends at the right when
// the model aligns it right (the grids do so for numbers).
//
// One delegate paints many cells, so the per-cell state (whether the button shows, in
// which colour) is set by `willDisplayCell` just before each cell is drawn or clicked.
// The cell asks its parent table how a selected cell looks (VTSpreadSheetTable).
class VTDisclosureTextFieldCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Longest part of a value that is shown or measured.
    static constexpr qsizetype DisplayLimit = 1000;
    static constexpr QChar Pilcrow = QChar(0x00B6);

    using WillDisplayCell = std::function<void(VTDisclosureTextFieldCell& cell, const QModelIndex& index)>;
    using DisclosureAction = std::function<void(const QModelIndex& index)>;
    // Told of each in-place editor the cell makes, so that its owner can add key handling.
    using EditorCreated = std::function<void(QWidget* editor, const QModelIndex& index)>;

    explicit VTDisclosureTextFieldCell(QObject* parent = nullptr);

    // The display form of a value: its first DisplayLimit characters, each CR LF and
    // each LF shown as " ¶ "; a lone CR stays. `pilcrows` gets the positions of the
    // pilcrows, which are drawn light grey.
    [[nodiscard]] static QString newlineDisplayString(const QString& value, QList<qsizetype>* pilcrows = nullptr);
    // Where the button is drawn: right edge − 14, top + 2, 12 by 12.
    [[nodiscard]] static QRect disclosureButtonRectForBounds(const QRect& cellFrame);
    // Where a click hits the button: right edge − 12, top + 2, 12 by 12.
    [[nodiscard]] static QRect disclosureClickRectForBounds(const QRect& cellFrame);

    [[nodiscard]] bool shouldDisplayDisclosureIndicator() const { return m_shouldDisplayDisclosureIndicator; }
    void setShouldDisplayDisclosureIndicator(bool show) { m_shouldDisplayDisclosureIndicator = show; }
    [[nodiscard]] bool lightDisclosure() const { return m_lightDisclosure; }
    void setLightDisclosure(bool light) { m_lightDisclosure = light; }
    [[nodiscard]] QAbstractItemView* parentTable() const { return m_parentTable; }
    void setParentTable(QAbstractItemView* table) { m_parentTable = table; }
    [[nodiscard]] const DisclosureAction& disclosureAction() const { return m_disclosureAction; }
    void setDisclosureAction(DisclosureAction action) { m_disclosureAction = std::move(action); }
    void setWillDisplayCell(WillDisplayCell hook) { m_willDisplayCell = std::move(hook); }
    void setEditorCreated(EditorCreated hook) { m_editorCreated = std::move(hook); }

    // Runs the display hook for `index` (the button starts hidden and dark).
    void prepareForIndex(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // An open editor keeps what the user typed: rows read again, or arriving while a large
    // result is still read, never reset it (nor its caret and selection when its text is
    // the model's already).
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // A text the user did not touch is handed back to nobody: the edit changed nothing
    // (a NULL cell's editor starts empty, and an empty text is no NULL).
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // A truncated value never pops up its whole text.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether a click is being tracked on a button.
    [[nodiscard]] bool isTracking() const { return m_trackedIndex.isValid(); }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    bool m_shouldDisplayDisclosureIndicator = false;
    bool m_lightDisclosure = false;
    QPointer<QAbstractItemView> m_parentTable;
    DisclosureAction m_disclosureAction;
    WillDisplayCell m_willDisplayCell;
    EditorCreated m_editorCreated;
    QPersistentModelIndex m_trackedIndex;
};
