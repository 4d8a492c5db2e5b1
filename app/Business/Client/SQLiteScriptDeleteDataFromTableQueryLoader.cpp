/*
 * Turns rows of a result grid into DELETE statements, as text with the values written in as
 * literals. The work is done by a static function that needs no loader; the loader only keeps its
 * arguments, runs it on a global queue and reports either the script or the error. In each
 * statement the leading key columns find the row, and the columns after them check that it still
 * holds the values shown. One unsuitable row fails the whole script, so a partial one is not
 * handed out.
 */
#include "SQLiteScriptDeleteDataFromTableQueryLoader.h"

#include "SQLiteClient.h"
#include "VTDatabaseClientClass.h"
#include "VTDispatch.h"
#include "VTFormat.h"
#include "VTUndecodedText.h"

SQLiteScriptDeleteDataFromTableQueryLoader::SQLiteScriptDeleteDataFromTableQueryLoader(QString tableName,
                                                                                       QStringList columns,
                                                                                       QList<QVariantList> data,
                                                                                       QStringList bytewise,
                                                                                       qsizetype keyCount)
    : m_tableName(std::move(tableName))
    , m_columns(std::move(columns))
    , m_data(std::move(data))
    , m_bytewise(std::move(bytewise))
    , m_keyCount(keyCount)
{
}

QString SQLiteScriptDeleteDataFromTableQueryLoader::deleteScript(const QString& tableName, const QStringList& columns,
                                                                 const QList<QVariantList>& data, VTError* error,
                                                                 const QStringList& bytewise, qsizetype keyCount)
{
    // With three columns, a count of -1 or 5 makes all three keys, while 2 leaves the third as a
    // value to check.
    const qsizetype keys = keyCount < 0 || keyCount > columns.size() ? columns.size() : keyCount;
    const VTDatabaseClientClass& rules = SQLiteClient::clientClass();
    // Without rows there is nothing to refuse, and the result is an empty script without an error.
    if (keys == 0 && !data.isEmpty()) {
        VTError::assign(error, VTError(ErrorDomain, 1,
                                       QStringLiteral("The rows cannot be deleted: the table has no key columns "
                                                      "that name one row.")));
        return {};
    }
    QStringList statements;
    for (const QVariantList& row : data) {
        // A shorter row would make row.at(i) below read past its end. A longer one passes, and its
        // surplus values are ignored.
        if (row.size() < columns.size()) {
            VTError::assign(error, VTError(ErrorDomain, 2,
                                           QStringLiteral("The rows cannot be deleted: a row has no value for "
                                                          "every key column.")));
            return {};
        }
        QStringList conditions;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QString name = rules.escapeTableNameIfRequired(columns.at(i));
            const QVariant& value = row.at(i);
            if (i >= keys) {
                // A value the row must still hold, as stored.
                const bool null = !value.isValid() || value.typeId() == QMetaType::Nullptr;
                const bool text = value.typeId() == QMetaType::QString || VTUndecodedText::isUndecodedText(value);
                // IS also compares with NULL, and the plus keeps the column's affinity out of it.
                // A text gives, for example, +name IS 'abc' COLLATE BINARY, which a stored 'ABC'
                // does not satisfy even in a NOCASE column.
                conditions << vtFormat("+%@ IS %@%@", name, null ? QStringLiteral("NULL") : rules.escapeColumnValue(value),
                                       text ? QStringLiteral(" COLLATE BINARY") : QString());
                continue;
            }
            // In SQL, name = NULL is not true for any row, so a NULL key value needs IS NULL to
            // find its row.
            if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
                conditions << name + QStringLiteral(" IS NULL");
            else
                conditions << vtFormat("%@ = %@", name, rules.escapeColumnValue(value));
            // Added to the plain comparison, not put in its place: both must hold for the row to
            // be deleted.
            if (value.typeId() == QMetaType::QString && bytewise.contains(columns.at(i)))
                conditions << vtFormat("%@ COLLATE BINARY = %@", name, rules.escapeColumnValue(value));
        }
        statements << vtFormat("DELETE FROM %@ WHERE %@;", rules.escapeTableNameIfRequired(tableName),
                               conditions.join(QStringLiteral(" AND ")));
    }
    return statements.join(QStringLiteral("\r\n"));
}

void SQLiteScriptDeleteDataFromTableQueryLoader::beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>&)
{
    // The task holds a shared reference, so the loader and the lists it reads outlive a caller
    // that lets go of it. This requires the loader to be owned by a shared_ptr.
    auto self = std::static_pointer_cast<SQLiteScriptDeleteDataFromTableQueryLoader>(shared_from_this());
    VTDispatch::global([self] {
        VTError error;
        const QString script =
            deleteScript(self->m_tableName, self->m_columns, self->m_data, &error, self->m_bytewise, self->m_keyCount);
        // The error decides, not an empty script, since that is the valid result for no rows.
        if (error.isSet())
            self->reportFailure(error);
        else
            self->reportLoadedQuery(script);
    });
}
