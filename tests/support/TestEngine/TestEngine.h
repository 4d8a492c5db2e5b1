#pragma once
// The engine of the workspace's tests. The program's own engine (SQLite documents) opens no
// workspace window, so these tests bring an engine of their own: connection details that
// name a database file in the test's data folder, a client that opens that file and runs
// statements through the SQLite client, and a kind of saved connections kept in memory.

#include <QString>

#include <QList>

#include <functional>
#include <memory>

class DatabaseConnectionDetails;
class TestEngineRecentConnectionClass;
class VTDatabaseTreeEntry;

namespace TestEngine {

// The folder whose files the engine's connections open, by their database name. Set by
// the test (a temporary folder); empty until then.
void setDataFolder(const QString& folder);
[[nodiscard]] QString dataFolder();

// The port the engine's details answer for port 0.
constexpr quint64 DefaultPort = 7357;

// The error domain of the engine's own failures (the SQLite client's keep their own).
inline const QString ErrorDomain = QStringLiteral("TestEngine");

// Test hooks of the engine's connections. A database named "fail:<text>" fails to connect
// with <text> (code 2), for the errors of engines that the tests have no server for. A
// session preference LocalEndPreference ("host:port") moves the client's details to that
// local end once connected, as a client does that connects through an SSH tunnel.
inline const QString FailPrefix = QStringLiteral("fail:");
inline const QString LocalEndPreference = QStringLiteral("TestEngineLocalEnd");

// The kind of saved connections that the engine's details name; its store starts empty
// and lives as long as the process, so tests empty it (removeAllRecentConnections).
[[nodiscard]] const std::shared_ptr<TestEngineRecentConnectionClass>& recentConnectionKind();

// The tree entries' loading: tells the entry's tree a load began, runs `read` on a global
// queue and, on the GUI thread, gives the entry the children it read (with the entry as
// parent, its delegate and its details where a child has none), then tells the tree the load
// finished.
void loadTreeChildren(const std::shared_ptr<VTDatabaseTreeEntry>& entry,
                      std::function<QList<std::shared_ptr<VTDatabaseTreeEntry>>()> read);
// A database row of the server `server` for the file `name`.
[[nodiscard]] std::shared_ptr<VTDatabaseTreeEntry> makeDatabaseEntry(const QString& name, const DatabaseConnectionDetails& server);
// The tables of a database file, each with its columns as children; any thread.
[[nodiscard]] QList<std::shared_ptr<VTDatabaseTreeEntry>> readTables(const QString& path);
// The columns of one table of a database file; any thread.
[[nodiscard]] QList<std::shared_ptr<VTDatabaseTreeEntry>> readColumns(const QString& path, const QString& table);

} // namespace TestEngine
