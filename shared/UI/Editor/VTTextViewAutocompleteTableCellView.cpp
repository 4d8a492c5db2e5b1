/*
 * Lays out and draws one list cell whose text field and optional image are positioned relative to
 * the cell's own corner. Applying a background style swaps the alternative colour and font in or
 * out, and painting then reads whatever the text field holds. A row therefore sets its content and
 * alternatives first, the style next, and paints last.
 */
#include "VTTextViewAutocompleteTableCellView.h"

#include "VTTextViewCompletionsWindow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

VTTextViewAutocompleteTableCellView::VTTextViewAutocompleteTableCellView(const QRectF& frame, qreal fontHeight,
                                                                         bool textFieldSizesWithCellHeight)
    : m_frame(frame)
{
    // A 200 by 20 cell with a font height of 14 gets a field at x 20, y 3, 180 wide, so it ends at
    // the cell's right edge.
    m_textField.frame = QRectF(20, frame.height() / 2 - fontHeight / 2, frame.width() - 20, fontHeight);
    m_textField.font = VTTextViewCompletionsWindow::themeFont();
    m_textField.sizesWithCellWidth = true;
    m_textField.sizesWithCellHeight = textFieldSizesWithCellHeight;
}

void VTTextViewAutocompleteTableCellView::setFrame(const QRectF& frame)
{
    // Taken before m_frame is overwritten, since the field grows by the difference: narrowing the
    // cell from 200 to 150 takes a 180 wide field to 130. A pure move gives a zero delta and
    // leaves the field alone.
    const QSizeF delta = frame.size() - m_frame.size();
    if (m_textField.sizesWithCellWidth)
        m_textField.frame.setWidth(std::max(0.0, m_textField.frame.width() + delta.width()));
    if (m_textField.sizesWithCellHeight)
        m_textField.frame.setHeight(std::max(0.0, m_textField.frame.height() + delta.height()));
    m_frame = frame;
}

void VTTextViewAutocompleteTableCellView::setBackgroundStyle(BackgroundStyle style)
{
    m_backgroundStyle = style;
    updateFontColor(style);
    updateFontStyle(style);
}

void VTTextViewAutocompleteTableCellView::updateFontColor(BackgroundStyle style)
{
    if (!m_alternativeTextColor)
        return;
    if (style == BackgroundStyle::Emphasized) {
        // Kept before the overwrite so that a later normal style can put it back.
        m_mainTextColor = m_textField.textColor;
        m_textField.textColor = m_alternativeTextColor;
    } else if (m_mainTextColor) {
        m_textField.textColor = m_mainTextColor;
    }
}

void VTTextViewAutocompleteTableCellView::updateFontStyle(BackgroundStyle style)
{
    if (!m_alternativeTextFont)
        return;
    if (style == BackgroundStyle::Emphasized) {
        m_mainTextFont = m_textField.font;
        m_textField.font = *m_alternativeTextFont;
    } else if (m_mainTextFont) {
        m_textField.font = *m_mainTextFont;
    }
}

void VTTextViewAutocompleteTableCellView::prepareForReuse()
{
    m_textField.text.clear();
    m_textField.textColor.reset();
    if (m_imageView)
        m_imageView->image = QIcon();
    m_backgroundStyle = BackgroundStyle::Normal;
    m_mainTextColor.reset();
    m_alternativeTextColor.reset();
    m_mainTextFont.reset();
    m_alternativeTextFont.reset();
}

QColor VTTextViewAutocompleteTableCellView::effectiveTextColor(const QPalette& palette) const
{
    // An explicit colour wins on emphasised rows too; the palette is only the fallback.
    if (m_textField.textColor)
        return *m_textField.textColor;
    return palette.color(QPalette::Active, m_backgroundStyle == BackgroundStyle::Emphasized ? QPalette::HighlightedText
                                                                                            : QPalette::Text);
}

void VTTextViewAutocompleteTableCellView::paint(QPainter* painter, const QPalette& palette) const
{
    painter->save();
    // Shifts the origin to the cell's corner, which the image and text frames are measured from.
    painter->translate(m_frame.topLeft());
    if (m_imageView && !m_imageView->image.isNull())
        m_imageView->image.paint(painter, m_imageView->frame.toAlignedRect());
    if (!m_textField.text.isEmpty()) {
        painter->setFont(m_textField.font);
        painter->setPen(effectiveTextColor(palette));
        const QFontMetricsF metrics(m_textField.font);
        const QString shown = metrics.elidedText(m_textField.text, Qt::ElideRight, m_textField.frame.width());
        painter->drawText(m_textField.frame, int(m_textField.alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    }
    painter->restore();
}
