/*
 * Stands in for an icon until something paints it, measures it or asks for a pixmap. Those calls
 * all go through icon(), which runs the factory on first use and keeps the result in state that
 * clones share. The null check, isMade and key answer without running the factory.
 */
#include "DeferredIconEngine.h"

#include <QPainter>

DeferredIconEngine::DeferredIconEngine(std::function<QIcon()> make)
    : DeferredIconEngine(std::make_shared<Shared>(Shared{std::move(make), std::nullopt}))
{
}

DeferredIconEngine::DeferredIconEngine(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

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
    // The clone holds the same Shared, so whichever copy draws first makes the icon for all of
    // them; the caller owns the new engine.
    return new DeferredIconEngine(m_shared);
}

bool DeferredIconEngine::isNull()
{
    // Asked before anything is drawn (a button asks whether it has an icon at all): an icon
    // that is to be made counts as one.
    return m_shared->icon && m_shared->icon->isNull();
}

bool DeferredIconEngine::isMade() const
{
    return m_shared->icon.has_value();
}

const QIcon& DeferredIconEngine::icon() const
{
    if (!m_shared->icon) {
        // An empty factory yields a null icon, which is stored like any other, so isNull() answers
        // true from then on.
        m_shared->icon = m_shared->make ? m_shared->make() : QIcon();
        // Releases whatever the factory captured.
        m_shared->make = nullptr;
    }
    return *m_shared->icon;
}
