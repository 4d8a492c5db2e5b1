/*
 * Draws row numbers as a table's vertical header and turns presses and drags on them into
 * whole-row selections. The highlighted rows live in m_selectedLines: the mouse handlers change
 * that set, applyHighlight pushes it into the table, and tableSelectionChanged trims it when the
 * table's selection changes by other means. updateThickness keeps the width fitted to the row
 * count and tells the table, which reads the width back through sizeHint. Rows count from 0
 * everywhere except in the painted label.
 */
#include "VTTableLineNumberRulerView.h"

#include "VTAssert.h"
#include "VTLogHelper.h"
#include "VTResourceLoader.h"
#include "VTSpreadSheetTable.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr int LabelRightMargin = 5;
constexpr int LabelPadding = 10;
constexpr int BorderHeight = 10;
// The label font of the smallest control size.
constexpr qreal MiniFontPointSize = 9.0;

// Loaded on the first call, since a QPixmap needs a running QGuiApplication and so cannot be a
// global made before main.
const QPixmap& selectedRowBackgroundImage()
{
    static const QPixmap image(VTResourceLoader::path(QStringLiteral("TableLineNumberRulerViewSelectionBackground"),
                                                      QStringLiteral("svg")));
    VT_ASSERT(!image.isNull(), "TableLineNumberRulerViewSelectionBackground image was not valid.");
    return image;
}

const QPixmap& borderBackgroundImage()
{
    static const QPixmap image(
        VTResourceLoader::path(QStringLiteral("TableLineNumberRulerViewBorder"), QStringLiteral("svg")));
    VT_ASSERT(!image.isNull(), "TableLineNumberRulerViewBorder image was not valid.");
    return image;
}

} // namespace

VTTableLineNumberRulerView::VTTableLineNumberRulerView(VTSpreadSheetTable* table)
    : QHeaderView(Qt::Vertical, table)
    , m_tableView(table)
{
    // Rows keep the height the table gave them.
    setDefaultSectionSize(table->verticalHeader()->defaultSectionSize());
    setMinimumSectionSize(table->verticalHeader()->minimumSectionSize());
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
    // The sizes above must be read before this call, because QTableView deletes a header it owns
    // when another replaces it.
    table->setVerticalHeader(this);

    const int headerHeight = table->horizontalHeader()->isVisible() ? table->horizontalHeader()->height() : 0;
    m_lineNumberFix = headerHeight != PlainHeaderHeight;
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("VTTableLineNumberRulerView line number fix: %@ (%0.0f)"),
                                             m_lineNumberFix ? QStringLiteral("YES") : QStringLiteral("NO"),
                                             double(headerHeight));
    m_font = QHeaderView::font();
    m_font.setPointSizeF(MiniFontPointSize);
    m_textColor = QColor::fromRgbF(0.42f, 0.42f, 0.42f, 1.0f);
    m_alternateTextColor = QColor(Qt::white);
    m_rowCount = table->rowCount();
    m_ruleThickness = requiredThickness();
    // Every scroll re-checks the width, as the row count may have grown meanwhile.
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateThickness(); });
    connect(table, &VTSpreadSheetTable::cellSelectionDidChange, this, [this] { tableSelectionChanged(); });
    m_dragSelectionStartLine = NoLine;
    updateLines();
    // A header put into a table already on screen is not shown with it.
    if (table->isVisible())
        show();
    // updateLines found no change, as count and width were set just before it, so the table is
    // told of the first width here.
    table->rulerThicknessChanged();
}

void VTTableLineNumberRulerView::setFont(const QFont& font)
{
    m_font = font;
    updateLines();
}

void VTTableLineNumberRulerView::setTextColor(const QColor& color)
{
    m_textColor = color;
    viewport()->update();
}

void VTTableLineNumberRulerView::updateLines()
{
    updateThickness();
}

int VTTableLineNumberRulerView::digits(qint64 rows)
{
    // 0 counts as 1 here, as log10(0) has no finite value: 0 and 9 give 1 digit, 10 gives 2, 1500
    // gives floor(3.18) + 1 = 4.
    return int(std::floor(std::log10(double(std::max<qint64>(rows, 1))))) + 1;
}

int VTTableLineNumberRulerView::requiredThickness() const
{
    const qint64 rows = m_tableView ? m_tableView->rowCount() : 0;
    const QFontMetricsF metrics(m_font);
    // A row of 8s stands in for any number of that length, so 1500 rows measure "8888". At 6 units
    // a digit that is 24 + 10 = 34; two digits need 22, which is also the minimum.
    const qreal width = metrics.horizontalAdvance(QString(digits(rows), QLatin1Char('8')));
    return int(std::ceil(std::max<qreal>(width + LabelPadding, MinimumThickness)));
}

QSize VTTableLineNumberRulerView::sizeHint() const
{
    return {m_ruleThickness, QHeaderView::sizeHint().height()};
}

void VTTableLineNumberRulerView::updateThickness()
{
    VT_ASSERT_MAIN_THREAD();
    const qint64 rows = m_tableView ? m_tableView->rowCount() : 0;
    // A count of 0 has its own width class (no digits at all).
    const bool digitsChanged = (m_rowCount == 0) != (rows == 0) || (rows > 0 && digits(m_rowCount) != digits(rows));
    const int required = requiredThickness();
    if (digitsChanged || required != m_ruleThickness) {
        // Stored before the table is told, since the table asks sizeHint, which returns this
        // field.
        m_ruleThickness = required;
        // The table lays its cells out beside the new width; Qt keeps the content in place.
        if (m_tableView)
            m_tableView->rulerThicknessChanged();
        updateGeometry();
    }
    if (rows != m_rowCount)
        m_rowCount = rows;
    viewport()->update();
}

void VTTableLineNumberRulerView::clearLineSelections()
{
    m_selectedLines.clear();
    viewport()->update();
}

void VTTableLineNumberRulerView::applyHighlight()
{
    if (!m_tableView)
        return;
    QList<int> rows;
    rows.reserve(m_selectedLines.size());
    for (const qint64 line : std::as_const(m_selectedLines))
        rows.append(int(line));
    std::sort(rows.begin(), rows.end());
    // Keeps tableSelectionChanged out while the table is changed: deselectAll leaves no row
    // selected, and reacting to that would erase the lines about to be selected.
    const QScopedValueRollback<bool> applying(m_applyingHighlight, true);
    m_tableView->deselectAll();
    m_tableView->selectRowIndexes(rows, false);
}

void VTTableLineNumberRulerView::tableSelectionChanged()
{
    if (m_applyingHighlight || m_selectedLines.isEmpty() || !m_tableView)
        return;
    // Lines are only removed: with 2, 3 and 4 highlighted and rows 3 and 8 selected in the table,
    // 3 stays and 8 is not added.
    const QList<int> rows = m_tableView->selectedRowIndexes();
    const QSet<int> selected(rows.cbegin(), rows.cend());
    for (auto line = m_selectedLines.begin(); line != m_selectedLines.end();)
        line = selected.contains(int(*line)) ? std::next(line) : m_selectedLines.erase(line);
    viewport()->update();
}

void VTTableLineNumberRulerView::selectLines(qint64 first, qint64 last)
{
    m_selectedLines.clear();
    for (qint64 line = std::min(first, last); line <= std::max(first, last); ++line)
        m_selectedLines.insert(line);
    applyHighlight();
}

void VTTableLineNumberRulerView::toggleSingleRowHighlight(bool keep, qint64 row)
{
    // Read before the clearing below. Without keep, a row that was highlighted is cleared with the
    // rest, so a second plain click on it leaves nothing selected.
    const bool wasHighlighted = m_selectedLines.contains(row);
    if (!keep)
        m_selectedLines.clear();
    if (wasHighlighted)
        m_selectedLines.remove(row);
    else
        m_selectedLines.insert(row);
    applyHighlight();
}

void VTTableLineNumberRulerView::mousePressEvent(QMouseEvent* event)
{
    if (!m_tableView || event->button() != Qt::LeftButton)
        return;
    const int row = m_tableView->rowAt(int(event->position().y()));
    if (row < 0) {
        m_dragSelectionStartLine = NoLine;
        return;
    }
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("TableLineNumberRulerView row is: %ld"), qint64(row));
    if ((event->modifiers() & Qt::ShiftModifier) && m_anchorLine != NoLine && !m_selectedLines.isEmpty()) {
        // Shift extends: every row from the last row clicked alone to this one.
        m_dragSelectionStartLine = m_anchorLine;
        // The anchor stays, so with anchor 5 a Shift-click on 9 selects 5 to 9, and one on 2 then
        // selects 2 to 5.
        selectLines(m_anchorLine, row);
    } else {
        m_dragSelectionStartLine = row;
        m_anchorLine = row;
        toggleSingleRowHighlight(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier), row);
    }
    viewport()->update();
    m_tableView->viewport()->update();
}

void VTTableLineNumberRulerView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_tableView || !(event->buttons() & Qt::LeftButton) || m_dragSelectionStartLine == NoLine
        || m_dragSelectionStartLine == -1)
        return;
    const int y = int(event->position().y());
    const int row = m_tableView->rowAt(y);
    if (row >= 0) {
        // The whole set is rebuilt from the start row on each move, so dragging back shrinks the
        // range; rows added earlier by Ctrl-click are dropped.
        selectLines(m_dragSelectionStartLine, row);
        viewport()->update();
        m_tableView->viewport()->update();
    }
    // Dragging past an edge scrolls the rows on.
    QScrollBar* scroller = m_tableView->verticalScrollBar();
    if (y < 0)
        scroller->setValue(scroller->value() - scroller->singleStep());
    else if (y >= viewport()->height())
        scroller->setValue(scroller->value() + scroller->singleStep());
}

// Keeps QHeaderView's own release handling out. The start line may stay set, as moves without the
// left button are ignored.
void VTTableLineNumberRulerView::mouseReleaseEvent(QMouseEvent*)
{
}

void VTTableLineNumberRulerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends a double-click in place of the second press, so it is passed on to count as a click
    // of its own.
    mousePressEvent(event);
}

void VTTableLineNumberRulerView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QRect bounds = viewport()->rect();
    painter.fillRect(bounds, palette().color(QPalette::Window));
    if (!m_tableView)
        return;
    painter.setFont(m_font);
    painter.setPen(m_textColor);
    const QFontMetrics metrics(m_font);
    // rowAt(0) gives -1 for an empty table; max turns that into row 0, and the loop then ends at
    // once.
    const int first = std::max(0, m_tableView->rowAt(0));
    const int count = int(m_tableView->rowCount());
    for (int row = first; row < count; ++row) {
        const int top = sectionViewportPosition(row);
        if (top > bounds.bottom())
            break;
        const int height = sectionSize(row);
        if (m_selectedLines.contains(row)) {
            const bool above = m_selectedLines.contains(row - 1);
            const bool below = m_selectedLines.contains(row + 1);
            // The first row of a run reaches one pixel up and gets the top border, the last gets
            // the bottom one: for rows 3 to 5, row 4 gets just the background.
            const int d = above ? 0 : 1;
            painter.drawPixmap(QRect(0, top - d, bounds.width(), height + d), selectedRowBackgroundImage());
            if (!above)
                painter.drawPixmap(QRect(0, top - 1, bounds.width(), BorderHeight), borderBackgroundImage());
            if (!below)
                painter.drawPixmap(QRect(0, top + height - 1, bounds.width(), BorderHeight), borderBackgroundImage());
        }
        const QString label = QString::number(qint64(row) + 1);
        const int labelWidth = metrics.horizontalAdvance(label);
        // Right-aligned and centred in height: in a 40-wide ruler an 18-wide label starts at 40 -
        // 18 - 5 = 17.
        const QRect textRect(bounds.width() - labelWidth - LabelRightMargin, top + (height - metrics.height()) / 2,
                             labelWidth, metrics.height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}
