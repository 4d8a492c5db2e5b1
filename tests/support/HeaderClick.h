#pragma once
// A click on a table header's section, where a person clicks it: its middle.

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>

namespace TestSupport {

inline void clickHeaderSection(QHeaderView* header, int section)
{
    const QPoint point(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                       header->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, point, header->viewport()->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, header->viewport()->mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
    QApplication::sendEvent(header->viewport(), &release);
}

} // namespace TestSupport
