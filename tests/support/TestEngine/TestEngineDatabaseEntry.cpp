/*
 * Fills a database row with its tables through the engine's shared loader, and builds the row's
 * menu.
 */
#include "TestEngineDatabaseEntry.h"

#include "TestEngine.h"

#include <QDir>
#include <QMenu>

bool TestEngineDatabaseEntry::loadEntriesAsync(bool force)
{
    // A database without tables has no children, so even an unforced call reads it again.
    if (isLoadingAsync() || (hasChildEntries() && !force))
        return false;
    const QString path = QDir(TestEngine::dataFolder()).filePath(displayName());
    const auto self = shared_from_this();
    TestEngine::loadTreeChildren(self, [path] { return TestEngine::readTables(path); });
    return true;
}

std::unique_ptr<QMenu> TestEngineDatabaseEntry::menu()
{
    auto menu = std::make_unique<QMenu>();
    menu->addAction(newQueryMenuItem(menu.get()));
    menu->addAction(importMenuItem(menu.get()));
    menu->addAction(refreshMenuItem(menu.get()));
    return menu;
}
