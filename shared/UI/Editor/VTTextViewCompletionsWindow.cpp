/*
 * Shows a list of completions anchored at the caret and tells the editor which row is selected.
 * setCompletions with a partial word stores the entries and reloads the table silently,
 * updateWindowLocation then sizes and places the window, and orderFront reports the selected row.
 * TableModel and CellDelegate keep no entries of their own but read the window's list through
 * m_window. Each painted cell is requested by the delegate from tableViewViewForTableColumnRow,
 * which refills one shared cell per column. Selection changes pass through
 * tableViewSelectionDidChange to the table's navigate action, and closing ends in closeEvent,
 * which emits windowWillClose.
 */
#include "VTTextViewCompletionsWindow.h"

#include "CoderTheme.h"
#include "VTTextViewCompletionsCellView.h"
#include "VTTextViewCompletionsDetailCellView.h"
#include "VTTextViewCompletionsWindowTableView.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTextCursor>

#include <algorithm>

namespace {

// The identifiers name the columns and also key the table's reusable cells.
const QString MainCellIdentifier = QStringLiteral("mainCell");
const QString DisplayCellIdentifier = QStringLiteral("displayCell");

// Size and column width up to the first updateWindowLocation with entries, which computes both
// anew.
constexpr QSize InitialContentSize(400, 200);
constexpr qreal MainColumnWidth = 100;
constexpr int MaximumVisibleRows = 10;

// The panel that holds the table; its one child (the table) fills it.
class InnerView : public QWidget
{
public:
    explicit InnerView(QWidget* parent) : QWidget(parent) {}

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // Direct children only: a recursive search would also stretch the table's own viewport and
        // headers over the whole panel.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }

    void paintEvent(QPaintEvent*) override
    {
        // The table and its viewport do not fill their background, so the list's base colour comes
        // from here. The Active colour group is named because this window is not meant to become
        // active and would otherwise paint in inactive colours.
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Base));
    }
};

// Of the list's frame the window keeps only the innermost ring, as a thin border in the
// shadow's grey: a transparent margin shows black on an X11 screen without a compositing
// manager.
constexpr int BorderWidth = 1;

} // namespace

// Answers straight from the window's entries and the table's column identifiers, so views learn of
// a change in either only through reload().
class VTTextViewCompletionsWindow::TableModel : public QAbstractTableModel
{
public:
    explicit TableModel(VTTextViewCompletionsWindow* window) : QAbstractTableModel(window), m_window(window) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A flat table: a valid parent is a cell, and cells have no children.
        return parent.isValid() ? 0 : m_window->numberOfRowsInTableView();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        if (parent.isValid() || !m_window->completionsTableView())
            return 0;
        return int(m_window->completionsTableView()->tableColumnIdentifiers().size());
    }
    // What the cells show, for accessibility; the cells paint themselves.
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The window's one-argument setCompletions swaps the list without a reload, so a view may
        // still ask for a row that the shorter list no longer has.
        if (!index.isValid() || index.row() >= m_window->completions().size())
            return {};
        const VTAutocompleteEntry& entry = m_window->completions().at(index.row());
        // Column 0 is the icon and label column because setupTableView adds MainCellIdentifier
        // first.
        const bool mainColumn = index.column() == 0;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return mainColumn ? entry.parent().value_or(QString()) : entry.text();
        case Qt::DecorationRole:
            return mainColumn ? QVariant(entry.icon()) : QVariant();
        case Qt::SizeHintRole:
            return QSize(0, int(m_window->tableViewHeightOfRow(index.row())));
        default:
            return {};
        }
    }
    void reload()
    {
        // The empty reset makes the views ask for row and column counts again. It also clears the
        // selection, which is why reloadData restores a row afterwards.
        beginResetModel();
        endResetModel();
    }

private:
    VTTextViewCompletionsWindow* m_window;
};

// Paints by stamping: the one cell of a column is filled for the row, moved to the row's rectangle
// and painted, then used again for the next row.
class VTTextViewCompletionsWindow::CellDelegate : public QStyledItemDelegate
{
public:
    explicit CellDelegate(VTTextViewCompletionsWindow* window) : QStyledItemDelegate(window), m_window(window) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        // The list is never the key window; its selection still looks like the active one.
        if (selected)
            painter->fillRect(option.rect, option.palette.color(QPalette::Active, QPalette::Highlight));
        const auto* table = m_window->completionsTableView();
        // An index beyond the known columns gives an empty identifier rather than a failure.
        const QString identifier = table->tableColumnIdentifiers().value(index.column());
        VTTextViewAutocompleteTableCellView* cell = m_window->tableViewViewForTableColumnRow(identifier, index.row());
        if (!cell)
            return;
        // Frame and background style are set before every paint, since the shared cell still
        // carries those of the row painted before.
        cell->setFrame(QRectF(option.rect));
        cell->setBackgroundStyle(selected ? VTTextViewAutocompleteTableCellView::BackgroundStyle::Emphasized
                                          : VTTextViewAutocompleteTableCellView::BackgroundStyle::Normal);
        cell->paint(painter, option.palette);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(option.rect.width(), int(m_window->tableViewHeightOfRow(index.row())));
    }

private:
    VTTextViewCompletionsWindow* m_window;
};

VTTextViewCompletionsWindow::VTTextViewCompletionsWindow(QPlainTextEdit* textView)
    // The tooltip kind of tool window floats above the editor's window without a frame
    // and is never activated, neither by the window system nor by the offscreen and
    // test platforms, so the editor keeps the keyboard while the list is shown.
    : QWidget(textView ? textView->window() : nullptr,
              Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
    , m_targetTextView(textView)
{
    // For a text height of 16.4 the font height becomes 17 + 2 = 19 and the row height 21, so ten
    // rows take exactly 210 pixels. Being whole numbers, both survive the later int conversions
    // unchanged.
    const QFontMetricsF metrics(themeFont());
    // Whole pixels, so that ten rows fill the visible list exactly.
    m_themeFontHeight =
        std::ceil(metrics.size(Qt::TextSingleLine, QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")).height()) + 2;
    m_tableRowHeight = m_themeFontHeight + 2;

    setAccessibleName(QStringLiteral("Autocomplete window"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing only hides the window; the object lives on until it is deleted explicitly or with
    // its parent.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    // The margin is 6 - 1 = 5 on each side, so the first size is 390 by 190.
    const int margin = int(InnerViewInset) - BorderWidth;
    resize(InitialContentSize - QSize(2 * margin, 2 * margin));

    m_innerView = new InnerView(this);
    // Set by hand because Qt holds back the resize event of a hidden widget until it is shown. For
    // the same reason the resize above does not reach resizeEvent while m_innerView is still null.
    m_innerView->setGeometry(rect().adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth));

    setupTableView();
    hide();
}

// Nothing is released by hand: the inner view, model and delegate are children of the window, and
// the table is a child of the inner view.
VTTextViewCompletionsWindow::~VTTextViewCompletionsWindow() = default;

// Grows the rectangle by InnerViewInset on all four sides: (100, 200) sized 300 by 210 becomes
// (94, 194) sized 312 by 222.
QRectF VTTextViewCompletionsWindow::frameRectForActualContentRect(const QRectF& contentRect)
{
    return QRectF(contentRect.x() - InnerViewInset, contentRect.y() - InnerViewInset,
                  contentRect.width() + 2 * InnerViewInset, contentRect.height() + 2 * InnerViewInset);
}

QFont VTTextViewCompletionsWindow::themeFont()
{
    // Both a missing current theme and a theme without a font fall through to the system font.
    if (const CoderTheme::Pointer theme = CoderTheme::currentTheme()) {
        if (theme->font())
            return *theme->font();
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QColor VTTextViewCompletionsWindow::favoriteParentColor() { return QColor::fromRgbF(1.0, 0.5, 0.0); }
QColor VTTextViewCompletionsWindow::kindParentColor() { return QColor(110, 110, 110); }
QColor VTTextViewCompletionsWindow::ownerParentColor() { return QColor(94, 160, 225); }
QColor VTTextViewCompletionsWindow::selectedParentColor() { return QColor::fromRgbF(1.0, 1.0, 1.0, 0.8); }

// The constructor calls this after m_innerView and m_tableRowHeight are set, as both are read
// here. The order inside matters too: the model has to be attached before columns are added,
// because a column's width can only be set once the model reports that column.
void VTTextViewCompletionsWindow::setupTableView()
{
    // The table is its own scroll view: it fills the inner view and sizes with it.
    m_completionsTableView = new VTTextViewCompletionsWindowTableView(m_innerView);
    m_completionsTableView->setGeometry(m_innerView->rect());
    m_completionsTableView->setAccessibleName(QStringLiteral("Autocomplete table"));
    m_model = new TableModel(this);
    // Connected before the first addTableColumn, so that each added column resets the model and
    // exists by the time its width is set.
    connect(m_completionsTableView, &VTTextViewCompletionsWindowTableView::columnsChanged, m_model,
            [this] { m_model->reload(); });
    m_completionsTableView->setModel(m_model);
    m_completionsTableView->setItemDelegate(new CellDelegate(this));
    m_completionsTableView->addTableColumn(MainCellIdentifier, int(MainColumnWidth));
    m_completionsTableView->addTableColumn(DisplayCellIdentifier, width() - int(MainColumnWidth));
    // Without this the style's minimum section width could widen the first column, which is only
    // 18 pixels when no entry has a label.
    m_completionsTableView->horizontalHeader()->setMinimumSectionSize(0);
    m_completionsTableView->horizontalHeader()->hide();
    m_completionsTableView->verticalHeader()->hide();
    m_completionsTableView->verticalHeader()->setDefaultSectionSize(int(m_tableRowHeight));
    m_completionsTableView->verticalHeader()->setMinimumSectionSize(1);
    m_completionsTableView->setFrameShape(QFrame::NoFrame);
    m_completionsTableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_completionsTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_completionsTableView->setAutoFillBackground(false);
    m_completionsTableView->viewport()->setAutoFillBackground(false);
    // Only possible after setModel, which creates the selection model that belongs to the new
    // model.
    connect(m_completionsTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });
}

void VTTextViewCompletionsWindow::reloadData()
{
    // Read before the reload, because the model reset clears the selection.
    const int previous = m_completionsTableView->selectedRow();
    {
        // Reloading keeps the selected row where it is still valid, and never leaves the
        // list without a selection, without telling anyone: the editor selects the row
        // it wants afterwards.
        const QSignalBlocker blocker(m_completionsTableView->selectionModel());
        m_model->reload();
        // With row 7 selected before, a new list of 9 rows keeps row 7 and one of 5 rows falls
        // back to row 0. An empty list stays without a selection.
        const int rows = numberOfRowsInTableView();
        if (rows > 0)
            m_completionsTableView->selectRowAlone(previous >= 0 && previous < rows ? previous : 0);
    }
    // The blocked selection signals do not reach the view either, so it has to be told to repaint.
    m_completionsTableView->viewport()->update();
}

void VTTextViewCompletionsWindow::setCompletions(const QList<VTAutocompleteEntry>& completions, const QString& partialWord)
{
    // The entries must be in place before reloadData, since the model reads them during the reset.
    m_completions = completions;
    m_partialWord = partialWord;
    reloadData();
}

VTTextViewCompletionsWindow::ColumnWidths VTTextViewCompletionsWindow::measureColumns(const QList<VTAutocompleteEntry>& completions,
                                                                                     const QFont& font)
{
    const QFontMetricsF metrics(font);
    ColumnWidths widths;
    // A large schema offers the same text (a column name of many tables) or the same
    // kind thousands of times over, next to each other in the sorted list: a string equal
    // to the one before is not measured again.
    const QString* lastParent = nullptr;
    const QString* lastText = nullptr;
    for (const VTAutocompleteEntry& entry : completions) {
        // Labels "table", "table", "users" are measured twice, not three times. An entry without a
        // label leaves lastParent alone, so an equal label after it is still skipped. With no
        // labels at all widestParent stays 0, which updateWindowLocation takes as a column of
        // icons only.
        if (entry.parent() && !(lastParent && *lastParent == *entry.parent())) {
            widths.widestParent = std::max(widths.widestParent, metrics.horizontalAdvance(*entry.parent()));
            lastParent = &*entry.parent();
        }
        if (!(lastText && *lastText == entry.text())) {
            widths.widestText = std::max(widths.widestText, metrics.horizontalAdvance(entry.text()));
            lastText = &entry.text();
        }
    }
    return widths;
}

void VTTextViewCompletionsWindow::updateWindowLocation(const std::optional<ColumnWidths>& measured)
{
    if (m_completions.isEmpty()) {
        // Hidden, not closed: windowWillClose is not emitted, and a later call with entries shows
        // the window again.
        hide();
        return;
    }
    const qreal pitch = m_tableRowHeight; // the table has no space between rows
    const qreal fullHeight = qreal(m_completions.size()) * pitch;

    const QFont font = themeFont();
    const QFontMetricsF metrics(font);
    const ColumnWidths widths = measured ? *measured : measureColumns(m_completions, font);
    const qreal widestParent = widths.widestParent;
    const qreal widestText = widths.widestText;
    // The 10 pixels of spacing are added only when there is a label. A widest label of 50 gives 60
    // and a first column of 78; without labels the column is 18.
    const qreal parentWidth = widestParent > 0 ? widestParent + 10 : 0;
    const qreal mainWidth = 18 + parentWidth;
    const qreal displayWidth = widestText + 60;
    m_completionsTableView->setColumnWidth(0, int(std::ceil(mainWidth)));
    m_completionsTableView->setColumnWidth(1, int(std::ceil(displayWidth)));
    // Sums the same rounded widths the columns were given, so that the columns and the inner view
    // agree to the pixel.
    const qreal totalWidth = std::ceil(mainWidth) + std::ceil(displayWidth);

    QRectF caret;
    if (m_targetTextView) {
        QTextCursor cursor(m_targetTextView->document());
        // The list hangs from the start of a selection, not from its moving end. characterCount()
        // includes the final paragraph separator, so the last valid cursor position is one less;
        // an empty document gives 0.
        cursor.setPosition(std::min(m_targetTextView->textCursor().selectionStart(),
                                    m_targetTextView->document()->characterCount() - 1));
        const QRect local = m_targetTextView->cursorRect(cursor);
        // cursorRect answers in viewport coordinates, while a top-level window is placed in screen
        // coordinates.
        caret = QRectF(QRect(m_targetTextView->viewport()->mapToGlobal(local.topLeft()), local.size()));
    }
    // With a row height of 21, three entries give 63 pixels and 25 entries stop at 210, leaving
    // the rest to the scroll bar.
    const qreal visibleHeight = std::min(fullHeight, MaximumVisibleRows * pitch);
    const QRectF content(caret.x(), caret.y() + caret.height(), totalWidth, visibleHeight);
    QRectF frame = frameRectForActualContentRect(content);
    // Moves the list left from the caret by the typed word, the label and 44. With a word 16 wide
    // and parentWidth 60 the shift is 120; the first column takes 78 of it, so the text column
    // starts 42 pixels left of the caret, 26 left of the word's start.
    frame.translate(-(metrics.horizontalAdvance(m_partialWord) + parentWidth + 44), 0);
    const int margin = int(InnerViewInset) - BorderWidth;
    // Takes back 5 of the 6 pixels of frame on each side. Content 300 wide gives a frame of 312
    // and a window of 302, whose inner view is 300 again.
    setGeometry(QRect(qRound(frame.x()) + margin, qRound(frame.y()) + margin, qRound(frame.width()) - 2 * margin,
                      qRound(frame.height()) - 2 * margin));
    show();
}

QString VTTextViewCompletionsWindow::selectedCompletion(bool escaped) const
{
    const int row = m_completionsTableView->selectedRow();
    // Covers both no selection (-1) and a row left over from a longer list.
    if (row < 0 || row >= m_completions.size())
        return {};
    const VTAutocompleteEntry& entry = m_completions.at(row);
    if (escaped && entry.textEscaped())
        return *entry.textEscaped();
    return entry.text();
}

void VTTextViewCompletionsWindow::navigateToNextCompletion()
{
    const int row = m_completionsTableView->selectedRow();
    // Without a selection the row is -1, so this step selects row 0. selectRowAlone triggers the
    // navigate action before the row is scrolled into view.
    if (row + 1 < numberOfRowsInTableView()) {
        m_completionsTableView->selectRowAlone(row + 1);
        m_completionsTableView->scrollTo(m_model->index(row + 1, 0));
    }
}

void VTTextViewCompletionsWindow::navigateToPreviousCompletion()
{
    const int row = m_completionsTableView->selectedRow();
    // Row 0 and no selection (-1) both stop here.
    if (row > 0) {
        m_completionsTableView->selectRowAlone(row - 1);
        m_completionsTableView->scrollTo(m_model->index(row - 1, 0));
    }
}

void VTTextViewCompletionsWindow::orderFront()
{
    // reloadData selects its row with signals blocked, so the editor first hears of that row here.
    tableViewSelectionDidChange();
    show();
    raise();
}

void VTTextViewCompletionsWindow::resignKeyWindow()
{
    close();
}

void VTTextViewCompletionsWindow::close()
{
    // The flag is set before the close event goes out, so a windowWillClose handler that calls
    // close() again returns at once. It is never reset.
    if (m_closing)
        return;
    m_closing = true;
    QWidget::close();
}

void VTTextViewCompletionsWindow::closeEvent(QCloseEvent* event)
{
    // Set here as well, for closes that arrive without passing through close(). The signal goes
    // out before the base class handles the event, so receivers can still read the selected entry.
    m_closing = true;
    emit windowWillClose(this);
    QWidget::closeEvent(event);
}

void VTTextViewCompletionsWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_innerView->setGeometry(rect().adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth));
}

void VTTextViewCompletionsWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QColor::fromRgbF(0.5, 0.5, 0.5));
    // A one-pixel outline reaches one pixel past the given width and height, hence the -1. It
    // fills exactly the ring that the inner view leaves free.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool VTTextViewCompletionsWindow::event(QEvent* event)
{
    // The window asks never to be activated; a platform that activates it all the same
    // (a click on some window managers, any shown window on others) gets the
    // activation handed straight back to the editor, so typing goes on there.
    if (event->type() == QEvent::WindowActivate && m_targetTextView) {
        // The call is queued so that the activation now being delivered finishes first. The text
        // view may be deleted in between, which the QPointer copy detects; if this window is
        // deleted first, Qt drops the call because the window is its context object.
        QPointer<QPlainTextEdit> textView = m_targetTextView;
        QMetaObject::invokeMethod(
            this,
            [textView] {
                if (!textView)
                    return;
                textView->window()->activateWindow();
                textView->setFocus(Qt::ActiveWindowFocusReason);
            },
            Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

int VTTextViewCompletionsWindow::numberOfRowsInTableView() const
{
    return int(m_completions.size());
}

qreal VTTextViewCompletionsWindow::tableViewHeightOfRow(int) const
{
    return m_tableRowHeight;
}

VTTextViewAutocompleteTableCellView* VTTextViewCompletionsWindow::tableViewViewForTableColumnRow(const QString& identifier,
                                                                                                int row)
{
    // Callers must handle null, as CellDelegate::paint does. A returned cell stays owned by the
    // table and shows this row only until the next request for the same identifier.
    if (row < 0 || row >= m_completions.size())
        return nullptr;
    const bool mainColumn = identifier.compare(MainCellIdentifier, Qt::CaseInsensitive) == 0;
    VTTextViewAutocompleteTableCellView* cell = m_completionsTableView->makeViewWithIdentifier(identifier);
    if (!cell) {
        const QRectF frame(0, 0, width(), m_tableRowHeight);
        std::unique_ptr<VTTextViewAutocompleteTableCellView> made;
        if (mainColumn)
            made = std::make_unique<VTTextViewCompletionsCellView>(frame, m_themeFontHeight);
        else
            made = std::make_unique<VTTextViewCompletionsDetailCellView>(frame, m_themeFontHeight);
        made->setIdentifier(identifier);
        // The raw pointer is taken before the move; from then on the table owns the cell.
        cell = made.get();
        m_completionsTableView->addReusableView(std::move(made));
    }

    const VTAutocompleteEntry& entry = m_completions.at(row);
    if (!mainColumn) {
        cell->textField().text = entry.text();
        return cell;
    }
    if (cell->imageView())
        cell->imageView()->image = entry.icon();
    cell->textField().alignment = Qt::AlignRight;
    if (!entry.parent()) {
        // The shared cell may have shown another row's label before.
        cell->textField().text.clear();
        return cell;
    }
    const QString& parent = *entry.parent();
    cell->textField().text = parent;
    // "favorite" must match in exact case, while the four kinds match in any case. "TABLE" is
    // grey, and anything else, such as a table name "users", gets the owner colour.
    if (parent == QLatin1String("favorite")) {
        cell->textField().textColor = favoriteParentColor();
    } else if (parent.compare(QLatin1String("schema"), Qt::CaseInsensitive) == 0
               || parent.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0
               || parent.compare(QLatin1String("keyword"), Qt::CaseInsensitive) == 0
               || parent.compare(QLatin1String("function"), Qt::CaseInsensitive) == 0) {
        cell->textField().textColor = kindParentColor();
    } else {
        cell->textField().textColor = ownerParentColor();
    }
    cell->setAlternativeTextColor(selectedParentColor());
    cell->setAlternativeTextFont(std::nullopt);
    return cell;
}

void VTTextViewCompletionsWindow::tableViewSelectionDidChange()
{
    // The action is optional; an empty one is skipped.
    if (const auto& action = m_completionsTableView->navigateAction())
        action(this);
}
