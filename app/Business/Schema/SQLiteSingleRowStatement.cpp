/*
 * Guards edits aimed at a single row. A statement is run in a savepoint and kept only when SQLite
 * counts exactly one changed row; a separate count tells beforehand how many rows a row's clause
 * matches. Because SQLite's change counter leaves out rows touched by triggers, foreign-key
 * actions and REPLACE, another check reads the stored schema and answers whether such side effects
 * are possible. The last part turns a datatype mismatch on an integer key into a message that
 * names the column. Nothing is kept between calls; all state lives in the connection passed in.
 */
#include "SQLiteSingleRowStatement.h"

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSchemaEdit.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "VTError.h"
#include "VTFormat.h"

#include <QRegularExpression>


bool SQLiteSingleRowStatement::execute(SQLiteConnection& database, const QString& sql, const QVariantMap& parameters,
                                       VTError* error)
{
    // The lambda's result decides the outcome: false has the savepoint undo the statement, so each
    // failing branch sets the error before it returns.
    return SQLiteSchemaEdit::withSavepoint(database, SavePointName, error, [&] {
        if (!database.executeUpdate(sql, parameters)) {
            VTError::assign(error, database.lastError());
            return false;
        }
        // Read straight after the update, since another data-changing statement on this connection
        // would replace the count.
        const int changed = database.changes();
        if (changed == 0) {
            VTError::assign(error, VTError(SQLiteTable::RowStatementErrorDomain, SQLiteTable::RowCountErrorCode,
                                           RowChangedSinceReadMessage));
            return false;
        }
        if (changed != 1) {
            VTError::assign(error, VTError(SQLiteTable::RowStatementErrorDomain, SQLiteTable::RowCountErrorCode,
                                           vtFormat("The statement was meant for one row but changed %ld rows. "
                                                    "Nothing was changed.",
                                                    qint64(changed))));
            return false;
        }
        return true;
    });
}

std::optional<qint64> SQLiteSingleRowStatement::rowsNamed(SQLiteConnection& database, const SQLiteTable& table,
                                                         const QVariantMap& row, VTError* error)
{
    QVariantMap parameters;
    // Fills `parameters` as well as returning the text, so it has to run before the query is made.
    // The text is joined directly to WHERE and must bring its own leading space.
    const QString clause = table.generateClauseForRow(row, &parameters);
    std::unique_ptr<SQLiteResultCursor> count =
        database.executeQuery(vtFormat("SELECT count(*) FROM %@ WHERE%@", table.nameForQuery(), clause), parameters);
    // An aggregate without GROUP BY yields one row even when nothing matches, so a missing row
    // means failure; no match comes back as 0, not as nullopt.
    if (!count || !count->next()) {
        VTError::assign(error, database.lastError());
        return std::nullopt;
    }
    return count->value(0).toLongLong();
}

namespace {

// The first value of the statement's first row; none when it fails or reads no row.
std::optional<QVariant> firstValue(SQLiteConnection& database, const QString& sql, const QVariantMap& parameters,
                                   bool* failed)
{
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(sql, parameters);
    if (!cursor) {
        *failed = true;
        return std::nullopt;
    }
    if (!cursor->next()) {
        // Having no row is not a failure by itself; only a step error sets the flag. The flag is
        // never reset to false here, so the caller must initialise it.
        if (cursor->stepError().isSet())
            *failed = true;
        return std::nullopt;
    }
    // An SQL NULL is returned as an optional that holds a null value, which callers can tell apart
    // from no row.
    return cursor->value(0);
}

} // namespace

bool SQLiteSingleRowStatement::mayReachOtherRows(SQLiteConnection& database, const QString& tableName,
                                                 const QString& schema, bool statementReplaces)
{
    // Doubt is answered with true throughout; false comes only when foreign keys are off or the
    // last query finds no row.
    if (statementReplaces)
        return true;
    const QString master = schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("sqlite_temp_master")
        : vtFormat("%@.sqlite_master", SQLiteTable::escapeTableNamed(schema.isEmpty() ? QStringLiteral("main") : schema));
    const QVariantMap name{{QStringLiteral("name"), tableName}};
    bool failed = false;
    // SQLite compares names without regard to ASCII case.
    const std::optional<QVariant> created = firstValue(
        database,
        vtFormat("SELECT CASE type WHEN 'table' THEN coalesce(sql, '') END FROM %@ "
                 "WHERE type IN ('table', 'view') AND name = :name COLLATE NOCASE",
                 master),
        name, &failed);
    // The CASE has no ELSE, so a view gives NULL, while coalesce keeps a table without stored text
    // from looking like one.
    if (failed || !created || created->isNull() || !created->isValid())
        return true; // a view, or no table to judge by
    static const QRegularExpression replaces(QStringLiteral("\\bON\\s+CONFLICT\\s+REPLACE\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The search covers the whole CREATE text, so the words inside a comment or string literal
    // also give true, which errs on the cautious side.
    if (replaces.match(created->toString()).hasMatch())
        return true;
    // A trigger of the temporary schema may be on a table of the main one.
    const std::optional<QVariant> trigger = firstValue(
        database,
        vtFormat("SELECT 1 FROM %@ WHERE type = 'trigger' AND tbl_name = :name COLLATE NOCASE "
                 "UNION ALL SELECT 1 FROM sqlite_temp_master WHERE type = 'trigger' AND tbl_name = :name COLLATE NOCASE "
                 "LIMIT 1",
                 master),
        name, &failed);
    if (failed || trigger)
        return true;
    const std::optional<QVariant> enforced = firstValue(database, QStringLiteral("PRAGMA foreign_keys"), {}, &failed);
    if (failed)
        return true;
    // Foreign-key actions run only while this connection enforces keys, so the search through the
    // other tables can be skipped.
    if (!enforced || enforced->toLongLong() == 0)
        return false;
    // Only a table whose text names a foreign key can hold one.
    const std::optional<QVariant> action = firstValue(
        database,
        vtFormat("SELECT 1 FROM %@ AS s, pragma_foreign_key_list(s.name, :schema) AS f "
                 "WHERE s.type = 'table' AND s.sql LIKE '%%references%%' AND f.\"table\" = :name COLLATE NOCASE "
                 "AND (f.on_delete NOT IN ('NO ACTION', 'RESTRICT') OR f.on_update NOT IN ('NO ACTION', 'RESTRICT')) "
                 "LIMIT 1",
                 master),
        QVariantMap{{QStringLiteral("name"), tableName},
                    {QStringLiteral("schema"), schema.isEmpty() ? QStringLiteral("main") : schema}},
        &failed);
    // A child declared ON DELETE CASCADE gives a row and so true; one with the default NO ACTION
    // for both events gives none.
    return failed || action.has_value();
}

QString SQLiteSingleRowStatement::integerKeyMessage(const QString& column, const QVariant& value)
{
    const bool empty = !value.isValid() || value.isNull() || value.toString().isEmpty();
    const QString what = empty ? QStringLiteral("cannot be empty") : vtFormat("cannot hold \"%@\"", value.toString());
    return vtFormat("The column %@ %@: it is the table's INTEGER PRIMARY KEY, the number SQLite keeps the row "
                    "under, and holds whole numbers only. Type a whole number that no other row has; a new row left "
                    "without one gets the next free number.",
                    column, what);
}

VTError SQLiteSingleRowStatement::explained(const SQLiteTable& table, const QVariantMap& written, const VTError& error)
{
    // The low byte of an extended SQLite code is its primary code: 787 & 0xff is 19, a constraint
    // failure, which is returned unchanged.
    if ((error.code() & 0xff) != SQLiteConnection::ResultMismatch || table.isView() || table.withoutRowId())
        return error;
    const QList<std::shared_ptr<SQLiteTableColumn>> keys = table.primaryKeys();
    // Only a lone key typed exactly INTEGER, in any case, stands for the rowid; INT or a composite
    // key does not.
    if (keys.size() != 1 || keys.first()->dataType().compare(QLatin1String("integer"), Qt::CaseInsensitive) != 0)
        return error;
    const QString column = keys.first()->name();
    const auto value = written.constFind(column);
    if (value == written.cend())
        return error;
    return VTError(ErrorDomain, IntegerKeyErrorCode, integerKeyMessage(column, value.value()));
}
