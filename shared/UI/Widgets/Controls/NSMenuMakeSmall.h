#pragma once

class QMenu;

namespace MakeSmall {

// Gives a menu that has items the small system font, for the dense context menus of
// grids and trees. A menu without items is left as it is.
void makeSmall(QMenu* menu);

} // namespace MakeSmall
