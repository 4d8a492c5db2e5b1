/*
 * Draws a grid cell as one elided line, sizes it, guards its in-place editor and turns clicks on
 * the disclosure button into an action. Painting and left presses first run the owner's display
 * hook, which sets the flags that decide whether the button shows and in which colour. Painting
 * and measuring share the same style option setup and the same one-line form of the value. A press
 * on the button stores the index, and the next release handled here runs the action for it.
 */
#include "VTDisclosureTextFieldCell.h"

#include "VTResourceLoader.h"
#include "VTSpreadSheetTable.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr int TextInset = 2;
// The button is drawn from 14 pixels before the right edge, so 15 leaves a one-pixel gap after
// left-aligned text.
constexpr int ButtonRoom = 15;
const QColor PilcrowColor = QColor(Qt::lightGray);

// The pixmaps are made on the first call, not at namespace scope, because QPixmap needs a running
// QGuiApplication.
const QPixmap& disclosureImage(bool light)
{
    static const QPixmap grey = VTResourceLoader::icon(QStringLiteral("DisclosureDownGrey")).pixmap(QSize(12, 12));
    static const QPixmap white = VTResourceLoader::icon(QStringLiteral("DisclosureDownWhite")).pixmap(QSize(12, 12));
    return light ? white : grey;
}

} // namespace

VTDisclosureTextFieldCell::VTDisclosureTextFieldCell(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// "a\r\nb" becomes "a\nb", then "a ¶ b" with 2 as its one pilcrow position.
QString VTDisclosureTextFieldCell::newlineDisplayString(const QString& value, QList<qsizetype>* pilcrows)
{
    // The cut comes first, so the limit counts raw characters. The result can be longer, since
    // each line feed grows to three characters.
    QString text = value.size() > DisplayLimit ? value.left(DisplayLimit) : value;
    if (pilcrows)
        pilcrows->clear();
    if (text.size() >= 2)
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A value that is only a line break comes back as a bare line feed, without a pilcrow.
    if (text.size() <= 1 || !text.contains(QLatin1Char('\n')))
        return text;
    QString shown;
    shown.reserve(text.size() + 16);
    for (const QChar c : std::as_const(text)) {
        if (c == QLatin1Char('\n')) {
            shown += QLatin1Char(' ');
            // Taken after the space and before the pilcrow is added, so the size is the pilcrow's
            // own index.
            if (pilcrows)
                pilcrows->append(shown.size());
            shown += Pilcrow;
            shown += QLatin1Char(' ');
        } else {
            shown += c;
        }
    }
    return shown;
}

QRect VTDisclosureTextFieldCell::disclosureButtonRectForBounds(const QRect& cellFrame)
{
    return {cellFrame.x() + cellFrame.width() - 14, cellFrame.y() + 2, 12, 12};
}

// In a cell 100 wide at x 0 the image covers x 86 to 97, while clicks count from 88 to 99, up to
// the cell's edge.
QRect VTDisclosureTextFieldCell::disclosureClickRectForBounds(const QRect& cellFrame)
{
    return {cellFrame.x() + cellFrame.width() - 12, cellFrame.y() + 2, 12, 12};
}

// Both flags are reset first; otherwise a hook that only ever turns the button on would leave it
// showing in the next cell.
void VTDisclosureTextFieldCell::prepareForIndex(const QModelIndex& index)
{
    m_shouldDisplayDisclosureIndicator = false;
    m_lightDisclosure = false;
    if (m_willDisplayCell)
        m_willDisplayCell(*this, index);
}

void VTDisclosureTextFieldCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A cell is one line, cut at its end.
    option->features &= ~QStyleOptionViewItem::WrapText;
    option->textElideMode = Qt::ElideRight;
    // How a selected cell looks is the table's decision.
    const QObject* owner = m_parentTable ? static_cast<const QObject*>(m_parentTable.data()) : option->widget;
    // This comes last so that the table can override what the base class and the lines above have
    // set.
    if (const auto* table = qobject_cast<const VTSpreadSheetTable*>(owner))
        table->prepareCellOption(*option, index);
}

void VTDisclosureTextFieldCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    // The display hook decides per cell; paint is const for Qt, the state is the cell's.
    auto* self = const_cast<VTDisclosureTextFieldCell*>(this);
    self->prepareForIndex(index);

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString value = opt.text;
    // The text is drawn by hand below; left in the option, the style would paint it as well.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Background and focus frame without the text.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QList<qsizetype> pilcrows;
    const QString shown = newlineDisplayString(value, &pilcrows);
    // Right-aligned text (numbers) keeps the same inset from the right edge.
    const bool alignRight = QStyle::visualAlignment(opt.direction, opt.displayAlignment) & Qt::AlignRight;
    QRect textRect = opt.rect.adjusted(TextInset, 0, alignRight ? -TextInset : 0, 0);
    // A left-aligned cell 100 wide leaves 98 for text, or 83 with the button.
    if (m_shouldDisplayDisclosureIndicator)
        textRect.setWidth(textRect.width() - ButtonRoom);
    const bool selected = opt.state & QStyle::State_Selected;
    QColor textColor = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
    // A brush from the model wins over the palette colour, in selected cells too.
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QBrush>() && foreground.value<QBrush>().style() != Qt::NoBrush)
        textColor = foreground.value<QBrush>().color();

    painter->save();
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    const QFontMetrics metrics(opt.font);
    // A cell 10 wide with a button gives 10 - 2 - 15 = -7, hence the floor of 0.
    const QString elided = metrics.elidedText(shown, Qt::ElideRight, std::max(0, textRect.width()));
    QTextLayout layout(elided, opt.font);
    QList<QTextLayout::FormatRange> formats;
    QTextCharFormat base;
    base.setForeground(textColor);
    formats.append({0, int(elided.size()), base});
    QTextCharFormat pilcrow;
    pilcrow.setForeground(PilcrowColor);
    for (const qsizetype at : std::as_const(pilcrows)) {
        // Positions refer to the text before eliding, so a pilcrow may have been cut off or
        // replaced by the ellipsis.
        if (at < elided.size() && elided.at(at) == Pilcrow)
            formats.append({int(at), 1, pilcrow});
    }
    layout.setFormats(formats);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The huge width keeps everything on one line, so right alignment has to be worked out from
    // the natural text width below.
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    const qreal y = textRect.y() + (textRect.height() - metrics.height()) / 2.0;
    qreal x = textRect.x();
    // The maximum keeps text wider than its room starting at the left inset.
    if (alignRight && line.isValid())
        x = std::max<qreal>(x, textRect.x() + textRect.width() - line.naturalTextWidth());
    layout.draw(painter, QPointF(x, y));

    if (m_shouldDisplayDisclosureIndicator)
        painter->drawPixmap(disclosureButtonRectForBounds(opt.rect), disclosureImage(m_lightDisclosure));
    painter->restore();
}

// The display hook is not run here, so the size does not depend on the button.
QSize VTDisclosureTextFieldCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Columns sized to fit use the one-line form.
    opt.text = newlineDisplayString(opt.text);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), opt.widget);
    size.rwidth() += TextInset;
    return size;
}

QWidget* VTDisclosureTextFieldCell::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The base class may return no editor. The view fills the editor only after this call, so the
    // hook sees it without the cell's value.
    if (editor && m_editorCreated)
        m_editorCreated(editor, index);
    return editor;
}

void VTDisclosureTextFieldCell::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Setting a line edit's text clears its modified flag, so a reload would lose the typing and
    // also make setModelData skip the commit.
    if (const auto* field = qobject_cast<QLineEdit*>(editor)) {
        if (field->isModified() || field->text() == index.data(Qt::EditRole).toString())
            return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void VTDisclosureTextFieldCell::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Only user typing sets this flag; code that calls setText on the editor must also call
    // setModified(true) for its text to be stored.
    if (const auto* field = qobject_cast<QLineEdit*>(editor); field && !field->isModified())
        return;
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool VTDisclosureTextFieldCell::editorEvent(QEvent* event, QAbstractItemModel* model,
                                            const QStyleOptionViewItem& option, const QModelIndex& index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // The flags may still describe the last cell painted, so they are set again for the
        // clicked one.
        prepareForIndex(index);
        if (!m_shouldDisplayDisclosureIndicator
            || !disclosureClickRectForBounds(option.rect).contains(mouse->position().toPoint()))
            break;
        // A persistent index follows its row if rows move before the release, and turns invalid if
        // the row is removed, in which case no action runs.
        m_trackedIndex = index;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_trackedIndex.isValid())
            break;
        const QModelIndex tracked = m_trackedIndex;
        // Cleared before the action runs, so code called from it no longer finds a click being
        // tracked.
        m_trackedIndex = QPersistentModelIndex();
        // Sent wherever the button went up, as a button's tracking does.
        if (m_disclosureAction)
            m_disclosureAction(tracked);
        return true;
    }
    default:
        break;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool VTDisclosureTextFieldCell::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                          const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Tooltips come from the model's own ToolTipRole only.
    if (!index.data(Qt::ToolTipRole).isValid())
        return false;
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
