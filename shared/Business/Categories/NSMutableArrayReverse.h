#pragma once

#include <QList>

#include <utility>

namespace Reverse {

// Reverses `list` in place.
template<typename T>
void reverse(QList<T>& list)
{
    for (qsizetype i = 0, j = list.size() - 1; i < j; ++i, --j)
        list.swapItemsAt(i, j);
}

} // namespace Reverse
