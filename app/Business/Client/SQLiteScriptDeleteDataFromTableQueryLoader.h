#pragma once

#include "VTQueryLoader.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Writes the DELETE script for rows of a result grid, one statement per row keyed on
// the row's key values, for the preview sheet. Built and reported on a global queue.
class SQLiteScriptDeleteDataFromTableQueryLoader : public VTQueryLoader
{
public:
    // `data` holds one list per row, parallel to `columns` (the key column names); the
    // texts of the `bytewise` key columns are compared byte for byte too (their collation
    // is not BINARY, and the key may be unique only under another).
    // The columns from `keyCount` on (all of them are keys when it is negative) are no key:
    // the row must still hold the value shown for each, compared as stored ("+name IS
    // literal", a text byte for byte).
    SQLiteScriptDeleteDataFromTableQueryLoader(QString tableName, QStringList columns, QList<QVariantList> data,
                                               QStringList bytewise = {}, qsizetype keyCount = -1);

    // Reports the script; a failure when there are no key columns or a row lacks a
    // value for one of them, since such a statement would delete other rows too.
    void beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>& details) override;

    // The script itself: "DELETE FROM t WHERE id = 1 AND name IS NULL;" per row, joined
    // with CR LF; names quoted by the identifier rule, values as SQLite literals.
    [[nodiscard]] static QString deleteScript(const QString& tableName, const QStringList& columns,
                                              const QList<QVariantList>& data, VTError* error,
                                              const QStringList& bytewise = {}, qsizetype keyCount = -1);

    static inline const QString ErrorDomain = QStringLiteral("SQLiteDeleteScript");

private:
    QString m_tableName;
    QStringList m_columns;
    QList<QVariantList> m_data;
    QStringList m_bytewise;
    qsizetype m_keyCount = -1;
};
