/*
 * Paints block numbers, right-aligned, beside an editor's text and converts between rows and
 * character positions. Painting starts at the view's first visible block and adds up the heights
 * the view reports, so the numbers stay level with lines that wrap. The width is measured with the
 * same font that painting uses.
 */
#include "VTLineNumberRuler.h"

#include "VTTextView.h"

#include <QPainter>
#include <QPaintEvent>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Room on either side of the widest number.
constexpr int RulerMargin = 5;
// The numbers are a little smaller than the text they count.
constexpr qreal NumberFontScale = 0.85;

} // namespace

VTLineNumberRuler::VTLineNumberRuler(VTTextView* textView)
    : QWidget(textView)
    , m_textView(textView)
    , m_backgroundColor(QColor::fromRgbF(0.9375f, 0.9375f, 0.9375f, 1.0f))
{
    // paintEvent must fill its whole update rectangle, because Qt no longer erases it beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VTLineNumberRuler::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

QFont VTLineNumberRuler::numberFont() const
{
    QFont font = m_textView->font();
    // A font sized in pixels reports -1 here and keeps its size. 12 points become 10.2; 6 points
    // would become 5.1 and are held at 6.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(6.0, font.pointSizeF() * NumberFontScale));
    return font;
}

int VTLineNumberRuler::requiredThickness() const
{
    const int digits = QString::number(std::max(1, m_textView->document()->blockCount())).size();
    // Room for two digits at least, so the width stays the same from 1 to 99 lines and first grows
    // at 100.
    return 2 * RulerMargin + QFontMetrics(numberFont()).horizontalAdvance(QLatin1Char('9')) * std::max(digits, 2);
}

QSize VTLineNumberRuler::sizeHint() const
{
    return QSize(requiredThickness(), 0);
}

qsizetype VTLineNumberRuler::firstCharacterOfRow(const QTextDocument* document, qsizetype row)
{
    const qsizetype textLength = document->characterCount() - 1;
    // A negative row gives the end of the text too.
    if (row < 0 || row >= document->blockCount())
        return textLength;
    return document->findBlockByNumber(int(row)).position();
}

qsizetype VTLineNumberRuler::rowForCharacterIndex(const QTextDocument* document, qsizetype index)
{
    // An index outside the text is moved to its nearest end, so it gives the first or the last
    // row.
    const QTextBlock block = document->findBlock(int(std::clamp<qsizetype>(index, 0, document->characterCount() - 1)));
    return block.isValid() ? block.blockNumber() : document->blockCount() - 1;
}

void VTLineNumberRuler::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_backgroundColor);
    painter.setFont(numberFont());
    painter.setPen(QColor::fromRgbF(0.45f, 0.45f, 0.45f));
    VTTextView* view = m_textView;
    QTextBlock block = view->firstVisibleBlock();
    qreal top = view->blockBoundingGeometry(block).translated(view->contentOffset()).top();
    const int width = this->width() - RulerMargin;
    const int lineHeight = QFontMetrics(m_textView->font()).height();
    while (block.isValid() && top <= event->rect().bottom()) {
        const qreal height = view->blockBoundingGeometry(block).height();
        if (block.isVisible() && top + height >= event->rect().top()) {
            // The box is one text line high, which puts the number beside the first line of a
            // wrapped block.
            painter.drawText(QRectF(0, top, width, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(block.blockNumber() + 1));
        }
        top += height;
        block = block.next();
    }
}
