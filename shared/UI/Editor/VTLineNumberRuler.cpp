/*
 * Paints line numbers beside a text view, taking the top block, the block positions and the line
 * count from the view and its document. Scrolling only repaints, while content changes and the
 * viewport's resize and font events go through refresh(), which also adapts the ruler's font and
 * width. When the view is destroyed, stopListening() clears the pointers that painting, measuring
 * and refreshing test for.
 */
#include "VTLineNumberRuler.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

namespace {

constexpr int Padding = 4;

// The two editor classes share no base that offers document(), so each is tried in turn; any other
// scroll area gives null.
QTextDocument* documentOf(QAbstractScrollArea* view)
{
    if (auto* edit = qobject_cast<QTextEdit*>(view))
        return edit->document();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(view))
        return edit->document();
    return nullptr;
}

} // namespace

VTLineNumberRuler::VTLineNumberRuler(QAbstractScrollArea* textView, QWidget* parent)
    : QWidget(parent)
    , m_textView(textView)
    , m_viewport(textView->viewport())
{
    Q_ASSERT(documentOf(textView));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_viewport->installEventFilter(this);
    // The view's colours change with the theme.
    textView->installEventFilter(this);
    // A widget tells it is going before it deletes its children: from then on the view
    // is no longer a scroll area, and its viewport still has events to deliver.
    connect(textView, &QObject::destroyed, this, &VTLineNumberRuler::stopListening);
    // Scrolling changes neither the font nor the number of digits, so a repaint is enough.
    connect(textView->verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(documentOf(textView), &QTextDocument::contentsChanged, this, &VTLineNumberRuler::refresh);
    refresh();
}

void VTLineNumberRuler::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

// Moves each channel of the view's base colour by the given fraction of its way to black or white.
// On a light view a channel of 1.0 with amount 0.25 becomes 0.75; amount 0 leaves the colour as it
// is.
QColor VTLineNumberRuler::shaded(double amount) const
{
    const QColor base = (m_textView ? m_textView->palette() : palette()).color(QPalette::Base).toRgb();
    // A light view gets darker shades, a dark one lighter shades.
    const double target = base.lightnessF() >= 0.5 ? 0.0 : 1.0;
    const auto towards = [&](float channel) { return float(channel + (target - channel) * amount); };
    return QColor::fromRgbF(towards(base.redF()), towards(base.greenF()), towards(base.blueF()));
}

// Only the HSV value of the chosen colour, its largest channel, counts; the hue is dropped. A
// value of 0.95 gives a shade of 0.05.
QColor VTLineNumberRuler::paintedBackgroundColor() const
{
    // As far from the view's background as the chosen colour is from white.
    return shaded(1.0 - m_backgroundColor.toRgb().valueF());
}

QColor VTLineNumberRuler::numberColor() const
{
    return shaded(0.5);
}

int VTLineNumberRuler::requiredThickness() const
{
    // From the document itself, so that a view may ask before the ruler has refreshed.
    QTextDocument* document = m_textView ? documentOf(m_textView) : nullptr;
    const int digits = document ? int(QString::number(document->blockCount()).size()) : m_digits;
    // At least two digits are reserved, so the width first grows at 100 lines. If a 9 is 8 pixels
    // wide, 250 lines need 8 * 3 + 2 * 4 + 1 = 33 pixels, the last one for the edge line.
    return fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(2, digits) + 2 * Padding + 1;
}

QSize VTLineNumberRuler::sizeHint() const
{
    return {requiredThickness(), 0};
}

// A row outside the document, negative ones included, gives the end of the text.
qsizetype VTLineNumberRuler::firstCharacterOfRow(const QTextDocument* document, qsizetype row)
{
    const qsizetype textLength = document->characterCount() - 1;
    if (row < 0 || row >= document->blockCount())
        return textLength;
    return document->findBlockByNumber(int(row)).position();
}

qsizetype VTLineNumberRuler::rowForCharacterIndex(const QTextDocument* document, qsizetype index)
{
    // Clamped so that an index beyond either end lands in the first or the last block.
    const QTextBlock block = document->findBlock(int(std::clamp<qsizetype>(index, 0, document->characterCount() - 1)));
    return block.isValid() ? block.blockNumber() : document->blockCount() - 1;
}

void VTLineNumberRuler::refresh()
{
    QTextDocument* document = m_textView ? documentOf(m_textView) : nullptr;
    // The font is taken over first, because the width below is measured with it.
    if (m_textView && font() != m_textView->font())
        setFont(m_textView->font());
    const int digits = document ? int(QString::number(document->blockCount()).size()) : 1;
    if (digits != m_digits) {
        m_digits = digits;
        setFixedWidth(sizeHint().width());
    } else if (width() != sizeHint().width()) {
        setFixedWidth(sizeHint().width());
    }
    update();
}

QTextBlock VTLineNumberRuler::blockAtTop() const
{
    // cursorForPosition() takes viewport coordinates, so (0, 0) is the corner of the part scrolled
    // into view.
    if (auto* edit = qobject_cast<QTextEdit*>(m_textView.data()))
        return edit->cursorForPosition(QPoint(0, 0)).block();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(m_textView.data()))
        return edit->cursorForPosition(QPoint(0, 0)).block();
    return {};
}

int VTLineNumberRuler::topOfBlock(const QTextBlock& block) const
{
    QRect rect;
    if (auto* edit = qobject_cast<QTextEdit*>(m_textView.data()))
        rect = edit->cursorRect(QTextCursor(block));
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(m_textView.data()))
        rect = edit->cursorRect(QTextCursor(block));
    // cursorRect() answers in viewport coordinates; the way through global ones turns them into
    // the ruler's own. The result can be negative for a block that begins above the visible part.
    return mapFromGlobal(m_viewport->mapToGlobal(rect.topLeft())).y();
}

QList<QPair<int, int>> VTLineNumberRuler::visibleLineNumbers() const
{
    QList<QPair<int, int>> numbers;
    if (!m_textView || !m_viewport)
        return numbers;
    const int bottom = mapFromGlobal(m_viewport->mapToGlobal(QPoint(0, m_viewport->height()))).y();
    // Walks blocks, not screen rows, so a wrapped line gets a single number. Hidden blocks are
    // skipped yet still counted, since the number comes from blockNumber(): with the second block
    // hidden, the list reads 1, 3.
    for (QTextBlock block = blockAtTop(); block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        const int top = topOfBlock(block);
        // Blocks follow one another downwards, so the first one at or below the bottom ends the
        // walk.
        if (top >= bottom)
            break;
        numbers.append({block.blockNumber() + 1, top});
    }
    return numbers;
}

void VTLineNumberRuler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), paintedBackgroundColor());
    painter.setPen(shaded(63.0 / 255.0));
    painter.drawLine(width() - 1, 0, width() - 1, height());
    if (!m_textView)
        return;
    painter.setFont(font());
    painter.setPen(numberColor());
    const int lineHeight = fontMetrics().height();
    for (const auto& [number, top] : visibleLineNumbers())
        painter.drawText(QRect(0, top, width() - Padding - 1, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(number));
}

// Resize and font events are taken from the viewport, palette changes from the view itself. Events
// are only observed: the base class's answer is returned, so that the watched widgets still handle
// them.
bool VTLineNumberRuler::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::FontChange) && !m_textView.isNull()
        && watched == m_viewport)
        refresh();
    else if (event->type() == QEvent::PaletteChange && !m_textView.isNull() && watched == m_textView)
        update();
    return QWidget::eventFilter(watched, event);
}

void VTLineNumberRuler::stopListening(QObject* view)
{
    // The view is told as the object it still is: reading it through m_textView would treat
    // it as a scroll area, which it no longer is.
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    if (view)
        view->removeEventFilter(this);
    // From here on painting stops after the background and edge line, and requiredThickness()
    // falls back to m_digits.
    m_viewport = nullptr;
    m_textView = nullptr;
}
