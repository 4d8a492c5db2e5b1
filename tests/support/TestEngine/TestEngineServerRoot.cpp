/*
 * Lists the data folder's files as databases and makes filtered copies of the tree for searches.
 * Loading goes through the engine's shared loader, with a reader that works on copied connection
 * details. Searching looks only at entries already loaded and starts no load of its own.
 */
#include "TestEngineServerRoot.h"

#include "DatabaseConnectionDetails.h"
#include "TestEngine.h"

#include <QDir>
#include <QMenu>

namespace {

bool matches(const QString& text, const QString& search)
{
    return text.contains(search, Qt::CaseInsensitive);
}

} // namespace

bool TestEngineServerRoot::loadEntriesAsync(bool force)
{
    if (isLoadingAsync() || (hasChildEntries() && !force))
        return false;
    // Counted after the guard, so refused calls do not show in loadsStarted().
    ++m_loadsStarted;
    // The reader gets its own copy, so it does not depend on the live details while it runs off
    // the GUI thread. Without details the load still runs and delivers an empty list.
    const auto server = databaseConnectionDetails() ? databaseConnectionDetails()->copy() : nullptr;
    TestEngine::loadTreeChildren(shared_from_this(), [server] {
        VTDatabaseTreeEntry::Entries databases;
        if (!server)
            return databases;
        // Neither extension nor content is checked: each file listed here becomes a database
        // entry.
        const QStringList files = QDir(TestEngine::dataFolder()).entryList(QDir::Files, QDir::Name);
        for (const QString& file : files)
            databases << TestEngine::makeDatabaseEntry(file, *server);
        return databases;
    });
    return true;
}

std::unique_ptr<QMenu> TestEngineServerRoot::menu()
{
    auto menu = std::make_unique<QMenu>();
    menu->addAction(newQueryMenuItem(menu.get()));
    menu->addAction(refreshMenuItem(menu.get()));
    menu->addAction(disconnectMenuItem(menu.get()));
    return menu;
}

QString TestEngineServerRoot::tableCellIdentifier() const
{
    return QStringLiteral("HeaderCell");
}

std::shared_ptr<DatabaseTreeEntryServerRoot> TestEngineServerRoot::copyWithSearchResults(const QString& searchText) const
{
    auto copy = std::make_shared<TestEngineServerRoot>();
    copy->setDisplayName(displayName());
    copy->setDetails(details());
    copy->setImage(image());
    copy->setCanHaveChildren(true);
    copy->setDelegate(delegate());
    copy->setDatabaseConnectionDetails(databaseConnectionDetails());
    VTDatabaseTreeEntry::Entries databases;
    for (const auto& database : childEntries()) {
        // A hit on the database's own name keeps the original entry, shared with this tree, with
        // all its tables.
        if (matches(database->displayName(), searchText)) {
            databases << database;
            continue;
        }
        VTDatabaseTreeEntry::Entries tables;
        for (const auto& table : database->childEntries()) {
            // One matching column keeps its whole table. Searching "id" in a database "shop" with
            // users(id, name) and logs(text) keeps users with both columns and drops logs.
            const bool columnMatches = std::any_of(table->childEntries().cbegin(), table->childEntries().cend(),
                                                   [&](const auto& column) { return matches(column->displayName(), searchText); });
            if (matches(table->displayName(), searchText) || columnMatches)
                tables << table;
        }
        if (tables.isEmpty())
            continue;
        // A separate entry holds the narrowed list, because setting it on the original would drop
        // tables from the live tree.
        auto filtered = TestEngine::makeDatabaseEntry(database->displayName(), *databaseConnectionDetails());
        filtered->setDelegate(delegate());
        filtered->setParent(copy);
        filtered->setChildEntries(tables);
        databases << filtered;
    }
    if (!databases.isEmpty())
        copy->setChildEntries(databases);
    return copy;
}

QStringList TestEngineServerRoot::allDatabaseNames() const
{
    QStringList names;
    // Names come from the loaded rows, so the list stays empty until a load has filled the tree.
    for (const auto& database : childEntries())
        names << database->displayName();
    return names;
}
