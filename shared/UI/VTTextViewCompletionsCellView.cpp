/*
 * Places the parts of a completion row within its frame: a 15 by 15 image 3 in from the left and
 * the text from 20 onwards, both centred vertically.
 */
#include "VTTextViewCompletionsCellView.h"

#include "VTTextViewCompletionsWindow.h"

VTTextViewCompletionsCellView::VTTextViewCompletionsCellView(const QRectF& frame, qreal fontHeight)
{
    setFrame(frame);
    const qreal h = frame.height();
    const qreal w = frame.width();
    m_textField.frame = QRectF(20, h / 2 - fontHeight / 2, w - 20, fontHeight);
    m_textField.font = VTTextViewCompletionsWindow::themeFont();
    m_textField.sizesWithCellWidth = true;
    m_textField.sizesWithCellHeight = true;
    m_imageView = ImageView{QIcon(), QRectF(3, h / 2 - 7.5, 15, 15)};
}
