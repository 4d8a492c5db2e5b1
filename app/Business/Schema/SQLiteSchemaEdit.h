#pragma once

#include "SQLiteSchemaHealth.h"
#include "VTError.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SQLitePragmaSwitch;
class SQLiteConnection;
class SQLiteTable;

// The steps that every edit of the schema shares (the table rebuild, the rename, the
// drop and column-removal plans): running them inside a savepoint with the checks of what
// they touched, taking foreign-key enforcement and old faults out of the way, and keeping
// a table's AUTOINCREMENT counter across its drop, and refusing while a temporary object
// of the connection hides one of the file's.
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
    // The edit would change a rule the user did not touch (a composite key or UNIQUE
    // losing a column), or add a column whose default its STRICT table cannot hold.
    static constexpr int RefusedEditErrorCode = 306;
    // A temporary table or view of the connection has the name of one of the file's, so
    // that a statement naming it reaches the temporary one; userInfo "names" lists them.
    static constexpr int ShadowedByTemporaryErrorCode = 307;

    // Runs `body` inside the savepoint `name`: the work is kept when the body answers
    // true and the savepoint is released, and undone otherwise, so that the connection
    // always leaves the savepoint and a transaction the caller holds stays open. A body
    // that fails sets `error` itself; a savepoint that cannot start or be released sets
    // it to the savepoint's error.
    static bool withSavepoint(SQLiteConnection& database, const QString& name, VTError* error,
                              const std::function<bool()>& body);

    // What an edit touched, for the checks that follow it (names as they are after it).
    struct EditScope
    {
        // Tables whose rows or indexes the edit wrote: quick_check.
        QStringList rewrittenTables;
        // Tables whose keys the edit may have changed: foreign_key_check of each and of
        // the tables whose keys point at it.
        QStringList keyedTables;
        // Tables the edit renamed: old name to new name.
        QMap<QString, QString> renamed;
    };
    // The edit itself: runs inside the savepoint, given what the schema's views and
    // triggers answered before; fills in what it touched. On failure it sets `error`.
    using CheckedEdit = std::function<bool(const SQLiteSchemaHealth& before, EditScope* scope)>;
    // Runs `edit` inside the savepoint `name` and keeps it only when nothing new is wrong
    // afterwards: no view or trigger that compiled stops compiling, and the checks of the
    // tables it touched (SQLiteSchemaHealth::checkTables) find nothing they did not find
    // before, so old faults elsewhere stop nothing. The tables are checked after the edit
    // first; only when they answer with a fault is the edit undone, the same tables
    // checked as they were, and the edit made again when its faults were there before.
    // A failure leaves the database as it was, with `error` naming the object and
    // SQLite's error.
    // With `scopeTables`, the views and triggers read before and after are only those an
    // edit of these tables can change (SQLiteSchemaHealth::objectsNaming), so that the
    // checks take the time of what the edit touches, not of the whole schema.
    static bool runChecked(SQLiteConnection& database, const QString& name, VTError* error, const CheckedEdit& edit,
                           const QStringList& scopeTables = {});
    // runChecked with foreign-key enforcement off meanwhile (switchForeignKeysOff) and put
    // back afterwards. Refused before anything runs when `uncarried` names clauses that a
    // rebuild of the edit would lose (unsupportedClausesError).
    static bool runCheckedWithoutEnforcement(SQLiteConnection& database, const QString& name,
                                             const QStringList& uncarried, VTError* error, const CheckedEdit& edit,
                                             const QStringList& scopeTables = {});

    // SQLite's ALTER TABLE checks the whole schema and refuses while any view or trigger
    // fails to compile, even one the edit has nothing to do with. These drop the objects
    // that `health` found failing (and the triggers of failing views, which go with them)
    // and make them again afterwards from their stored text, so such an old fault stops
    // nothing. `aside` receives the objects dropped, for putBack.
    static bool setAsideBrokenObjects(SQLiteConnection& database, const SQLiteSchemaHealth& health,
                                      QList<SQLiteSchemaHealth::ObjectState>* aside, VTError* error);
    static bool putBack(SQLiteConnection& database, const QList<SQLiteSchemaHealth::ObjectState>& objects,
                        VTError* error);
    // When `health` covers part of the schema only: whether SQLite's refusal `message` of
    // an ALTER TABLE names a view or trigger it does not cover, which the edit cannot have
    // broken, so it failed already. Every failing object of the whole schema not put
    // aside yet is then put aside with setAsideEveryBrokenObject, and the ALTER tried again.
    [[nodiscard]] static bool refusedForObjectOutside(const SQLiteSchemaHealth& health, const QString& message);
    static bool setAsideEveryBrokenObject(SQLiteConnection& database, QList<SQLiteSchemaHealth::ObjectState>* aside,
                                          VTError* error);
    // The type and name of the view or trigger SQLite's ALTER TABLE names in its refusal
    // ("error in view v after rename: ..."); empty when it names none.
    [[nodiscard]] static SQLiteSchemaHealth::ObjectName objectOfAlterRefusal(const QString& message);

    // Foreign-key enforcement would turn the drop of a parent table into deletes that
    // cascade into its children: it is switched off while tables are dropped and made
    // again. That cannot be done inside a transaction, so a caller's open transaction
    // with enforcement on is refused.
    static bool switchForeignKeysOff(SQLitePragmaSwitch& foreignKeys, SQLiteConnection& database, VTError* error);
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

    // The names of the file's tables and views that a temporary table or view of the
    // connection hides (the same name as SQLite compares names), in name order.
    [[nodiscard]] static QStringList shadowedNames(SQLiteConnection& database);
    // Refuses (false, with ShadowedByTemporaryErrorCode in `error`) while shadowedNames
    // has any: SQLite reads an unqualified name as the temporary object first, so an edit
    // of the file's schema would change the temporary one and report success.
    static bool refuseWhileShadowed(SQLiteConnection& database, VTError* error);
};
