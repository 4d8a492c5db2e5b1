/*
 * Keeps the engine's process-wide state and builds the tree entries of database files. The data
 * folder sits behind a mutex, so it can be set and read from different threads. readTables() and
 * readColumns() open a read-only connection of their own on each call and touch no shared state,
 * which lets them run on a worker thread. loadTreeChildren() is the step that links what was read
 * into the tree, and it does so on the GUI thread.
 */
#include "TestEngine.h"

#include "DatabaseConnectionDetails.h"
#include "DatabaseTreeEntryProtocol.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "TestEngineDatabaseEntry.h"
#include "TestEngineTableEntry.h"
#include "VTDispatch.h"

#include "TestEngineRecentConnectionClass.h"

#include <mutex>

namespace {

// A static inside a function is built on first use, so the folder and its mutex are ready even
// when another file's static initializer asks for them.
std::mutex& folderMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& folder()
{
    static QString path;
    return path;
}

} // namespace

void TestEngine::setDataFolder(const QString& path)
{
    std::lock_guard lock(folderMutex());
    folder() = path;
}

// Returns a copy made while the lock is held; a reference would let the caller read the string
// while setDataFolder() replaces it.
QString TestEngine::dataFolder()
{
    std::lock_guard lock(folderMutex());
    return folder();
}

const std::shared_ptr<TestEngineRecentConnectionClass>& TestEngine::recentConnectionKind()
{
    static const auto kind = std::make_shared<TestEngineRecentConnectionClass>();
    return kind;
}

// Runs `read` on a global queue and gives its children to `entry` on the GUI thread, with
// the two reports around it.
void TestEngine::loadTreeChildren(const std::shared_ptr<VTDatabaseTreeEntry>& entry,
                  std::function<VTDatabaseTreeEntry::Entries()> read)
{
    // The flag is set before the delegate is told, so a delegate that looks at the entry already
    // finds it loading.
    entry->setIsLoadingAsync(true);
    if (auto* delegate = entry->delegate())
        delegate->databaseTreeEntryDidBeginLoading(entry.get());
    // Both blocks capture the shared pointer, so the entry outlives the read even if the tree
    // drops it meanwhile. Only `read` runs on the worker.
    VTDispatch::global([entry, read = std::move(read)] {
        VTDatabaseTreeEntry::Entries children = read();
        VTDispatch::main([entry, children] {
            for (const auto& child : children) {
                child->setParent(entry);
                child->setDelegate(entry->delegate());
                // This has to come before the loop below: the grandchildren take the child's
                // details, which may have just been filled in from the entry.
                if (!child->databaseConnectionDetails())
                    child->setDatabaseConnectionDetails(entry->databaseConnectionDetails());
                for (const auto& grandChild : child->childEntries()) {
                    grandChild->setDelegate(entry->delegate());
                    grandChild->setDatabaseConnectionDetails(child->databaseConnectionDetails());
                }
            }
            entry->setChildEntries(children);
            entry->setIsLoadingAsync(false);
            // The delegate is asked for again, as it may have changed during the read. It is told
            // last, when the children are in place and the loading flag is cleared.
            if (auto* delegate = entry->delegate())
                delegate->databaseTreeEntryDidFinishLoading(entry.get());
        });
    });
}

std::shared_ptr<VTDatabaseTreeEntry> TestEngine::makeDatabaseEntry(const QString& name, const DatabaseConnectionDetails& server)
{
    auto database = std::make_shared<TestEngineDatabaseEntry>();
    database->setDisplayName(name);
    database->setCanHaveChildren(true);
    // The row gets its own copy of the details, so naming the database here leaves the server's
    // details as they were.
    auto details = server.copy();
    details->setDatabase(name);
    database->setDatabaseConnectionDetails(details);
    return database;
}

namespace {

VTDatabaseTreeEntry::Entries columnsOf(SQLiteConnection& connection, const QString& table)
{
    VTDatabaseTreeEntry::Entries columns;
    if (auto cursor = connection.executeQuery(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table}))
        while (cursor->next()) {
            auto column = std::make_shared<VTDatabaseTreeEntry>();
            column->setDisplayName(cursor->value(0).toString());
            column->setDetails(cursor->value(1).toString());
            columns << column;
        }
    return columns;
}

} // namespace

VTDatabaseTreeEntry::Entries TestEngine::readTables(const QString& path)
{
    VTDatabaseTreeEntry::Entries tables;
    auto connection = SQLiteConnection::databaseWithPath(path);
    if (!connection->openReadOnly())
        return tables;
    // All names are collected first, and the cursor is gone before columnsOf() runs its own
    // queries on the same connection.
    QStringList names;
    if (auto cursor = connection->executeQuery(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
        while (cursor->next())
            names << cursor->value(0).toString();
    for (const QString& name : names) {
        auto table = std::make_shared<TestEngineTableEntry>();
        table->setDisplayName(name);
        table->setTableName(name);
        table->setCanHaveChildren(true);
        VTDatabaseTreeEntry::Entries columns = columnsOf(*connection, name);
        for (const auto& column : columns)
            column->setParent(table);
        table->setChildEntries(columns);
        tables << table;
    }
    connection->close();
    return tables;
}

VTDatabaseTreeEntry::Entries TestEngine::readColumns(const QString& path, const QString& table)
{
    auto connection = SQLiteConnection::databaseWithPath(path);
    // A file that can't be opened gives an empty list, the same result as a table without columns.
    if (!connection->openReadOnly())
        return {};
    VTDatabaseTreeEntry::Entries columns = columnsOf(*connection, table);
    connection->close();
    return columns;
}
