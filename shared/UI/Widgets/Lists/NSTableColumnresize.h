#pragma once

#include <QtGlobal>

class QTableView;

namespace resize {

// Sets the width of `column` to fit its header and the cells of its first 50 rows,
// each plus 5 points of margin, but never above `widthLimit`. Cells are measured as
// the view prepares them, unwrapped at the row's height; measuring stops once a cell
// reaches the limit.
void resizeToFitContents(QTableView* view, int column, qint64 widthLimit);

} // namespace resize
