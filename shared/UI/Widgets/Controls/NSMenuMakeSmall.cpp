#include "NSMenuMakeSmall.h"

#include <QFontDatabase>
#include <QMenu>

namespace MakeSmall {

namespace {

// The desktop's small font when it names one; otherwise the system font scaled by
// 11/13, the ratio of small to regular control text.
QFont smallSystemFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFont small = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    const qreal regularSize = font.pointSizeF();
    const qreal smallSize = small.pointSizeF();
    if (smallSize > 0 && smallSize < regularSize)
        font.setPointSizeF(smallSize);
    else if (regularSize > 0)
        font.setPointSizeF(regularSize * 11.0 / 13.0);
    return font;
}

} // namespace

void makeSmall(QMenu* menu)
{
    if (menu->actions().isEmpty())
        return;
    menu->setFont(smallSystemFont());
}

} // namespace MakeSmall
