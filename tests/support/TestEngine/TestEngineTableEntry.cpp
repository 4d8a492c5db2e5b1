#include "TestEngineTableEntry.h"

#include "StaticQueryLoader.h"

#include <QMenu>

std::unique_ptr<QMenu> TestEngineTableEntry::menu()
{
    auto menu = std::make_unique<QMenu>();
    menu->addAction(newQueryMenuItem(menu.get()));
    const QString select = QStringLiteral("SELECT * FROM \"%1\";").arg(QString(tableName()).replace('"', QStringLiteral("\"\"")));
    menu->addAction(createScriptToOptionsMenu(QStringLiteral("SELECT"), std::make_shared<StaticQueryLoader>(select), menu.get()));
    menu->addAction(importMenuItem(menu.get()));
    menu->addAction(refreshMenuItem(menu.get()));
    return menu;
}
