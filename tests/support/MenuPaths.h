#pragma once
// Reaching menu items as a user does: by the titles along the way from a menu bar or a
// menu ("File", "Import", "CSV…").

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

namespace TestSupport {

// The item at the end of `path` below `actions`; null when a title is missing.
inline QAction* actionAtPath(const QList<QAction*>& actions, const QStringList& path)
{
    if (path.isEmpty())
        return nullptr;
    for (QAction* action : actions) {
        if (action->isSeparator() || action->text() != path.first())
            continue;
        if (path.size() == 1)
            return action;
        return action->menu() ? actionAtPath(action->menu()->actions(), path.mid(1)) : nullptr;
    }
    return nullptr;
}

inline QAction* menuBarAction(QMenuBar* bar, const QStringList& path)
{
    return bar ? actionAtPath(bar->actions(), path) : nullptr;
}

} // namespace TestSupport
