/*
 * Builds a table row's menu and loads its columns through the engine's shared loader.
 */
#include "TestEngineTableEntry.h"

#include "StaticQueryLoader.h"
#include "TestEngine.h"

#include <QDir>

#include <QMenu>

std::unique_ptr<QMenu> TestEngineTableEntry::menu()
{
    auto menu = std::make_unique<QMenu>();
    menu->addAction(newQueryMenuItem(menu.get()));
    // Double quotes inside the name are doubled, as SQL requires in a quoted identifier: a"b is
    // written "a""b".
    const QString select = QStringLiteral("SELECT * FROM \"%1\";").arg(QString(tableName()).replace('"', QStringLiteral("\"\"")));
    menu->addAction(createScriptToOptionsMenu(QStringLiteral("SELECT"), std::make_shared<StaticQueryLoader>(select), menu.get()));
    menu->addAction(importMenuItem(menu.get()));
    menu->addAction(refreshMenuItem(menu.get()));
    return menu;
}

bool TestEngineTableEntry::loadEntriesAsync(bool force)
{
    const auto database = parent();
    // Without a parent there is no file to read, because the database row's display name is the
    // file name.
    if (isLoadingAsync() || !database || (hasChildEntries() && !force))
        return false;
    const QString path = QDir(TestEngine::dataFolder()).filePath(database->displayName());
    const QString table = tableName();
    TestEngine::loadTreeChildren(shared_from_this(), [path, table] { return TestEngine::readColumns(path, table); });
    return true;
}
