#pragma once

#include "VTDatabaseClient.h"
#include "VTQueryDetails.h"

#include <QString>

#include <atomic>
#include <memory>

class SQLiteDatabaseConnectionDetails;
class VTDatabaseResultSet;

// The SQLite engine's database client. It neither opens nor closes the database: it
// runs statements on the document's connection, which its own copy of the connection
// details holds.
//
// A run writes one result-set record per statement, as SQLite reads statements: a
// piece of editor text that holds several statements gives one record for each. What
// a statement is (returns rows or not, may change the database or not) is asked of
// SQLite once the statement is prepared, never guessed from its first word. The first
// statement that fails, while preparing or at any step, ends the run: its record gets
// the error as a red line (rows read before the failure stay) and the error goes to the
// caller, with the error-position entry where the offending name can be found.
class SQLiteClient : public VTDatabaseClient
{
public:
    // A statement error's user information holds one VTRange under QueryErrorRangesKey:
    // the characters of the offending name in the whole editor text.

    SQLiteClient();
    ~SQLiteClient() override;

    // The quoting rules (an SQLiteClientClass).
    [[nodiscard]] static const VTDatabaseClientClass& clientClass();

    // Nothing to open: the document did. Both succeed.
    bool connect(VTError* error) override;
    bool connect(VTError* error, VTSTunnelDelegate* sshDelegate) override;
    // NO once the details hold no connection or the connection cannot run a statement
    // (closed, or busy with another statement).
    bool isConnected() override;
    // Forgets the connection in this client's own details; the connection stays open.
    void disconnect() override;
    // Interrupts the statement now running, and keeps the rest of the run from
    // starting. Called on the main thread while a run goes on.
    bool cancelCurrentQuery(VTError* error) override;
    QString escapeColumnValue(const QVariant& value) override;
    // Runs the text once as an update; on failure `error` gets the connection's last error.
    bool executeNonQuery(const QString& sql, VTError* error) override;
    // The rows changed as the connection counts them for this statement.
    bool executeNonQueryCountingRows(const QString& sql, qint64* rowsAffected, VTError* error) override;
    [[nodiscard]] qint64 lastStatementOtherChanges() const override { return m_lastOtherChanges; }
    // A savepoint of its own, so that the work nests inside a transaction the user
    // opened in the query tab on the same connection.
    bool beginTransaction(VTError* error) override;
    bool commitTransaction(VTError* error) override;
    bool rollbackTransaction(VTError* error) override;
    static inline const QString TransactionSavePoint = QStringLiteral("ClientTransaction");
    // The message of a statement that returns no rows and changes none by count: a CREATE,
    // a DROP, a setting.
    static inline const QString StatementExecutedMessage = QStringLiteral("Statement executed.");

    // `error` must not be null. `block` is called once as each of `queries` starts
    // (not for those after a failure, which never start).
    bool executeQueryDetails(const QList<VTQueryDetails>& queries,
                             const std::shared_ptr<VTDatabaseResultSetHelper>& resultSet,
                             const std::function<void()>& block, VTError* error) override;
    // Runs one piece of editor text; `error` must not be null.
    bool executeQueryDetails(const VTQueryDetails& query, const std::shared_ptr<VTDatabaseResultSetHelper>& resultSet,
                             VTError* error);

    // The error with the error-position entry added when the name it complains about
    // (no such column, no such table, the token of a syntax error) occurs exactly once
    // in the code of the statement (not in its comments or strings); "no tables
    // specified" marks the whole statement. Otherwise the error unchanged.
    [[nodiscard]] VTError processError(const VTError& error, const VTQueryDetails& query) const;

    // Keeps its own copy; the details must be SQLite details (or null).
    void setDatabaseConnectionDetails(std::shared_ptr<DatabaseConnectionDetails> details) override;
    [[nodiscard]] const std::shared_ptr<SQLiteDatabaseConnectionDetails>& databaseConnectionDetails() const
    {
        return m_details;
    }

    // The statements of one piece of text as SQLite reads them, each with its own text,
    // range and line offset; the piece itself when it holds one statement, nothing when
    // it holds only white space, comments and semicolons.
    [[nodiscard]] static QList<VTQueryDetails> splitIntoStatements(const VTQueryDetails& piece);
    // The text handed to SQLite: no-break spaces outside quoted text read as spaces,
    // white space trimmed from both ends.
    [[nodiscard]] static QString executableText(const QString& statement);

private:
    void runStatement(const VTQueryDetails& query, const std::shared_ptr<VTDatabaseResultSetHelper>& resultSet,
                      VTError* error);
    void failStatement(VTDatabaseResultSet& record, const VTError& failure, const VTQueryDetails& query,
                       VTError* error) const;

    std::shared_ptr<SQLiteDatabaseConnectionDetails> m_details;
    std::atomic<bool> m_cancelRequested{false};
    qint64 m_lastOtherChanges = 0;
};
