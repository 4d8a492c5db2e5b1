/*
 * Sizes one table column to the wider of its header and a sample of its cells, capped by a limit.
 * Each sampled cell is measured by the delegate that serves it, using a style option the view
 * itself has filled in. The work stays bounded on large models, as the loop ends after the sampled
 * rows or once the limit is reached.
 */
#include "NSTableColumnresize.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

namespace resize {

namespace {

constexpr int measuredRows = 50;
constexpr int margin = 5;

// The view's own preparation of a cell's style option is protected; reaching it
// through a member pointer keeps cell measurement identical to painting.
struct ViewOptionAccess : QTableView
{
    using QTableView::initViewItemOption;
};

} // namespace

void resizeToFitContents(QTableView* view, int column, qint64 widthLimit)
{
    QAbstractItemModel* model = view->model();
    if (!model || column < 0 || column >= model->columnCount(view->rootIndex()))
        return;

    // The header reports a negative hint for a section it does not have; that counts as no width.
    const qint64 headerWidth = std::max(0, view->horizontalHeader()->sectionSizeHint(column));

    QStyleOptionViewItem prototype;
    (view->*(&ViewOptionAccess::initViewItemOption))(&prototype);

    qint64 widest = 0;
    const int rows = std::min(measuredRows, model->rowCount(view->rootIndex()));
    for (int row = 0; row < rows && widest < widthLimit; ++row) {
        const QModelIndex index = model->index(row, column, view->rootIndex());
        QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
        if (!delegate)
            continue;
        QStyleOptionViewItem option = prototype;
        option.rect = QRect(0, 0, QWIDGETSIZE_MAX, view->rowHeight(row));
        widest = std::max<qint64>(widest, delegate->sizeHint(option, index).width());
    }

    // The margin is added before the cap: a header of 60 and a widest cell of 92 give 97 under a
    // limit of 200, but 80 under a limit of 80.
    const qint64 width = std::min(widthLimit, std::max(headerWidth, widest) + margin);
    // A negative limit ends up as width 0 here.
    view->setColumnWidth(column, int(std::clamp<qint64>(width, 0, QWIDGETSIZE_MAX)));
}

} // namespace resize
