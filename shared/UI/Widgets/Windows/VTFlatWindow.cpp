/*
 * Runs a frameless window whose visible shape comes from a mask on its content view. Setting a
 * content view, resizing it and resizing the window all lead to updateMask(), which cuts the
 * current rectangle to round corners. A click on the close button goes through close() to
 * closeEvent(), where the stored question can refuse.
 */
#include "VTFlatWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QWindow>

VTFlatWindow::VTFlatWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void VTFlatWindow::setContentView(QWidget* contentView)
{
    if (m_contentView) {
        m_contentView->removeEventFilter(this);
        layout()->removeWidget(m_contentView);
        m_contentView->deleteLater();
    }
    m_contentView = contentView;
    if (!contentView)
        return;
    layout()->addWidget(contentView);
    contentView->installEventFilter(this);
    updateMask();
}

void VTFlatWindow::setCloseButton(QAbstractButton* closeButton)
{
    // Cuts the old button's connections to this window only; the button itself is neither hidden
    // nor deleted.
    if (m_closeButton)
        disconnect(m_closeButton, nullptr, this, nullptr);
    m_closeButton = closeButton;
    if (closeButton)
        connect(closeButton, &QAbstractButton::clicked, this, &QWidget::close);
}

void VTFlatWindow::updateMask()
{
    if (!m_contentView)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(m_contentView->rect()), CornerRadius, CornerRadius);
    m_contentView->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool VTFlatWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The geometry is already the new one when a resize event is delivered, so rect() is right
    // here even though the content has not yet seen the event.
    if (watched == m_contentView && event->type() == QEvent::Resize)
        updateMask();
    return QWidget::eventFilter(watched, event);
}

void VTFlatWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

void VTFlatWindow::mousePressEvent(QMouseEvent* event)
{
    // Without a title bar the background is the handle.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void VTFlatWindow::closeEvent(QCloseEvent* event)
{
    if (m_windowShouldClose && !m_windowShouldClose(this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
