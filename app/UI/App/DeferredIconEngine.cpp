#include "DeferredIconEngine.h"

#include <QPainter>

DeferredIconEngine::DeferredIconEngine(std::function<QIcon()> make) : m_shared(std::make_shared<Shared>())
{
    m_shared->make = std::move(make);
}

void DeferredIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize DeferredIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return icon().actualSize(size, mode, state);
}

QPixmap DeferredIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return icon().pixmap(size, mode, state);
}

QPixmap DeferredIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    return icon().pixmap(size, scale, mode, state);
}

QList<QSize> DeferredIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return icon().availableSizes(mode, state);
}

QString DeferredIconEngine::key() const
{
    return QStringLiteral("DeferredIconEngine");
}

QIconEngine* DeferredIconEngine::clone() const
{
    auto* copy = new DeferredIconEngine(nullptr);
    copy->m_shared = m_shared;
    return copy;
}

bool DeferredIconEngine::isNull()
{
    // Asked before anything is drawn (a button asks whether it has an icon at all): an icon
    // that is to be made counts as one.
    return m_shared->made && m_shared->icon.isNull();
}

bool DeferredIconEngine::isMade() const
{
    return m_shared->made;
}

const QIcon& DeferredIconEngine::icon() const
{
    if (!m_shared->made) {
        m_shared->made = true;
        if (m_shared->make)
            m_shared->icon = m_shared->make();
        m_shared->make = nullptr;
    }
    return m_shared->icon;
}
