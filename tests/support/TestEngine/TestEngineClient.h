#pragma once

#include "VTDatabaseClient.h"

#include <memory>
#include <mutex>

class SQLiteClient;
class SQLiteConnection;

// The test engine's client: connecting opens a connection of its own on the file that the
// details name in the data folder (after opening the details' SSH tunnel, when they have
// one, and pointing the details at its local end as a server engine would); statements run
// through an SQLite client on that connection, one statement at a time, so that the
// progress callback is called once per statement.
class TestEngineClient : public VTDatabaseClient
{
public:
    explicit TestEngineClient(std::shared_ptr<DatabaseConnectionDetails> details);
    ~TestEngineClient() override;

    bool connect(VTError* error) override;
    // A missing database file fails with "Unknown database '<name>'." (domain TestEngine,
    // code 1); so does an empty name.
    bool connect(VTError* error, VTSTunnelDelegate* sshDelegate) override;
    bool isConnected() override;
    void disconnect() override;
    bool cancelCurrentQuery(VTError* error) override;
    QString escapeColumnValue(const QVariant& value) override;
    bool executeNonQuery(const QString& sql, VTError* error) override;
    bool executeQueryDetails(const QList<VTQueryDetails>& queries,
                             const std::shared_ptr<VTDatabaseResultSetHelper>& resultSet,
                             const std::function<void()>& block, VTError* error) override;
    // One prepared INSERT with quoted names and bound values for every row, inside a
    // savepoint, so that a failing row leaves the table as it was. The types are only
    // recorded (lastBulkInsertColumnTypes), as SQLite needs none.
    bool bulkInsert(const QList<QVariantList>& rows, const QString& table, const QStringList& columnNames,
                    const QStringList& columnTypes, const BulkInsertProgress& progressBlock, VTError* error) override;

    // The names and types of the last bulk insert of any client of the engine, paired.
    [[nodiscard]] static QList<std::pair<QString, QString>> lastBulkInsertColumnTypes();

private:
    [[nodiscard]] std::shared_ptr<SQLiteClient> sqliteClient() const;

    // The main thread may cancel while a worker runs statements.
    mutable std::mutex m_mutex;
    std::shared_ptr<SQLiteConnection> m_connection;
    std::shared_ptr<SQLiteClient> m_sqlite;
    std::shared_ptr<VTSSHTunnel> m_tunnel;
};
