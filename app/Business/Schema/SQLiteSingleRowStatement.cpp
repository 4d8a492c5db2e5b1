#include "SQLiteSingleRowStatement.h"

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSchemaEdit.h"
#include "SQLiteTable.h"
#include "VTError.h"
#include "VTFormat.h"

bool SQLiteSingleRowStatement::execute(SQLiteConnection& database, const QString& sql, const QVariantMap& parameters,
                                       VTError* error)
{
    return SQLiteSchemaEdit::withSavepoint(database, SavePointName, error, [&] {
        if (!database.executeUpdate(sql, parameters)) {
            VTError::assign(error, database.lastError());
            return false;
        }
        const int changed = database.changes();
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
    const QString clause = table.generateClauseForRow(row, &parameters);
    std::unique_ptr<SQLiteResultCursor> count =
        database.executeQuery(vtFormat("SELECT count(*) FROM %@ WHERE%@", table.nameForQuery(), clause), parameters);
    if (!count || !count->next()) {
        VTError::assign(error, database.lastError());
        return std::nullopt;
    }
    return count->value(0).toLongLong();
}
