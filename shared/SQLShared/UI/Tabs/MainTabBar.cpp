#include "MainTabBar.h"

#include <QResizeEvent>

#include <algorithm>

MainTabBar::MainTabBar(QWidget* parent)
    : QTabBar(parent)
{
    setDocumentMode(true);
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideRight);
    setMovable(true);
    setTabsClosable(true);
    // The bar takes the width it is given; its tabs never widen the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

bool MainTabBar::isOverflowing() const
{
    return count() * MinimumTabWidth > width();
}

QSize MainTabBar::tabSizeHint(int index) const
{
    const QSize natural = QTabBar::tabSizeHint(index);
    const int share = count() > 0 ? width() / count() : MaximumTabWidth;
    return {std::clamp(share, MinimumTabWidth, MaximumTabWidth), natural.height()};
}

QSize MainTabBar::minimumTabSizeHint(int index) const
{
    return {MinimumTabWidth, QTabBar::tabSizeHint(index).height()};
}

void MainTabBar::resizeEvent(QResizeEvent* event)
{
    QTabBar::resizeEvent(event);
    emit layoutChanged();
}

void MainTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    emit layoutChanged();
}

void MainTabBar::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    emit layoutChanged();
}
