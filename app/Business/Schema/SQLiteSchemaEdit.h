#pragma once

#include "VTError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SQLitePragmaSwitch;
class SQLiteConnection;
class SQLiteTable;

// The steps that every edit of the schema shares (the table rebuild, the rename, the
// drop and column-removal plans): running them inside a savepoint, taking foreign-key
// enforcement out of the way and checking the keys afterwards, and keeping a table's
// AUTOINCREMENT counter across its drop.
class SQLiteSchemaEdit
{
public:
    SQLiteSchemaEdit() = delete;

    // Rebuild refusals and failed foreign-key checks.
    static inline const QString ErrorDomain = QStringLiteral("SQLiteRebuild");
    // The table has clauses a rebuild would lose; userInfo "clauses" names them.
    static constexpr int UnsupportedClausesErrorCode = 300;
    // Enforcement is on inside a transaction the caller holds, where it cannot be switched off.
    static constexpr int ForeignKeysInTransactionErrorCode = 301;
    // The rebuilt table breaks foreign keys; userInfo "violations" lists them.
    static constexpr int ForeignKeyViolationErrorCode = 302;
    // A view whose stored text cannot be read cannot be renamed.
    static constexpr int UnreadableViewErrorCode = 303;

    // Runs `body` inside the savepoint `name`: the work is kept when the body answers
    // true and the savepoint is released, and undone otherwise, so that the connection
    // always leaves the savepoint and a transaction the caller holds stays open. A body
    // that fails sets `error` itself; a savepoint that cannot start or be released sets
    // it to the savepoint's error.
    static bool withSavepoint(SQLiteConnection& database, const QString& name, VTError* error,
                              const std::function<bool()>& body);

    // Foreign-key enforcement would turn the drop of a parent table into deletes that
    // cascade into its children: it is switched off while tables are dropped and made
    // again. That cannot be done inside a transaction, so a caller's open transaction
    // with enforcement on is refused.
    static bool switchForeignKeysOff(SQLitePragmaSwitch& foreignKeys, SQLiteConnection& database, VTError* error);
    // With enforcement off nothing stopped a change from breaking a key: false, with the
    // rows that break one (or the reason the check cannot run) in `error`.
    static bool foreignKeysHold(SQLiteConnection& database, VTError* error);

    // Runs the statements in order (each logged), stopping at the first failure with the
    // connection's error.
    static bool runStatements(SQLiteConnection& database, const QStringList& statements, VTError* error);

    // The AUTOINCREMENT counter of a table, which dropping the table forgets; none when
    // the table has no counter.
    [[nodiscard]] static std::optional<qint64> sequenceOfTable(SQLiteConnection& database, const QString& name);
    // Gives the table back an AUTOINCREMENT counter of at least `sequence`.
    static bool keepSequence(SQLiteConnection& database, const QString& name, qint64 sequence);
    [[nodiscard]] static bool hasAutoIncrement(const SQLiteTable& table);

    // The refusal of a rebuild that would lose `clauses`.
    [[nodiscard]] static VTError unsupportedClausesError(const QStringList& clauses);
};
