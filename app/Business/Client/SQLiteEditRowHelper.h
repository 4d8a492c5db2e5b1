#pragma once

#include "VTEditRowHelper.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class SQLiteConnection;
class SQLiteDatabaseConnectionDetails;
class SQLiteTable;

// The SQLite data source of the edit-row sheet: the columns of one table from the
// document's model, and the INSERT or UPDATE of the row run on the document's
// connection, followed by a read-back of the row as stored (defaults and trigger
// work included). Names are quoted by the identifier rule and values bound as
// parameters. Both entry points run on a background queue.
class SQLiteEditRowHelper : public VTEditRowHelper
{
public:
    static inline const QString ErrorDomain = QStringLiteral("SQLiteEditRow");

    [[nodiscard]] std::shared_ptr<SQLiteDatabaseConnectionDetails> dbc() const;
    [[nodiscard]] std::shared_ptr<SQLiteConnection> database() const;

    // One column per column of the table, current values from initialColumnValues().
    // Fails, leaving tableColumns() as it was, unless exactly one table of the
    // document is named tableName() (ignoring case and diacritics).
    bool loadTableColumns(VTError* error) override;
    // Inserts the row (initialColumnValues() null) or updates the row that was loaded,
    // then reads it back into the columns' current values. The loaded row is named by its
    // key, else as the grid names it (its rowid when given, a view's row by all its values,
    // which must match one row of the view). A statement that is refused, fails or does
    // not change exactly one row is an error, and the columns keep what the user entered.
    // `error` is required.
    bool applyChanges(VTError* error) override;

    // "INSERT INTO t (a, b) VALUES (:insert0, :insert1)" over the columns the user
    // touched, never an AUTOINCREMENT one; "INSERT INTO t DEFAULT VALUES" when none
    // was touched. Null unless exactly one table matches.
    [[nodiscard]] std::optional<QString> generateInsert(QVariantMap* queryParams = nullptr) const;
    // "UPDATE\r\n\tt\r\nSET\r\n\t<assignments>\r\nWHERE\r\n\t<key conditions>": every
    // modified column is assigned (a key column too), and the row is found by the key
    // values it was loaded with (IS NULL for a NULL key value), or, where the key does not
    // name it (namesRowsByKey), by the table model's clause for the loaded values.
    [[nodiscard]] QString generateUpdate(QVariantMap* queryParams = nullptr) const;

    // Whether two table names are the same table's, as SQLite compares names.
    [[nodiscard]] static bool namesMatch(const QString& a, const QString& b);

private:
    [[nodiscard]] std::shared_ptr<SQLiteTable> findTable() const;
    [[nodiscard]] QString quotedTableName() const;
    // Whether the key names the loaded row: false for a view, a table without key, and a
    // NULL in a rowid table's key when the row's rowid was given (then the row is named as
    // the table model's generateClauseForRow names it: rowid, or all its values).
    [[nodiscard]] bool namesRowsByKey(const SQLiteTable& table) const;
    // Whether the view shows the loaded row's values exactly once; otherwise why not.
    bool viewRowIsUnique(const SQLiteTable& table, SQLiteConnection& database, VTError* error) const;
    // Reads the stored row back by its key, or by `rowId` when the key is not known.
    void readBack(const SQLiteTable& table, std::optional<qint64> rowId);
};
