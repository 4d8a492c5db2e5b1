/*
 * Supplies the column type names for MySQL and SQL Server, and derives the auto-increment flag
 * from a column's extra text.
 */
#include "SQLTableColumn.h"

#include <algorithm>

namespace {

QStringList sortedCaseInsensitively(QStringList names)
{
    // Ignoring case keeps upper-case and lower-case names together, and the stable sort leaves
    // names differing only in case in their given order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

} // namespace

const QStringList& SQLTableColumn::mysqlDataTypes()
{
    // Built and sorted on the first call only, so the returned reference stays valid for later
    // callers.
    static const QStringList types = sortedCaseInsensitively(
        {"BIGINT", "BIT", "BLOB", "CHAR", "DATE", "DATETIME", "DECIMAL", "DOUBLE", "ENUM", "FLOAT", "INT", "LONGBLOB",
         "LONGTEXT", "MEDIUMBLOB", "MEDIUMINT", "MEDIUMTEXT", "SET", "SMALLINT", "TEXT", "TIME", "TIMESTAMP", "TINYINT",
         "TINYTEXT", "VARCHAR"});
    return types;
}

const QStringList& SQLTableColumn::mssqlDataTypes()
{
    static const QStringList types = sortedCaseInsensitively(
        {"bigint", "binary", "bit", "char(1)", "char(max)", "date", "datetime", "datetime2", "datetimeoffset", "decimal",
         "float", "hierarchyid", "image", "int", "money", "nchar(1)", "nchar(max)", "ntext", "numeric", "nvarchar(1)",
         "nvarchar(max)", "real", "smalldatetime", "smallint", "smallmoney", "text", "time", "timestamp", "tinyint",
         "uniqueidentifier", "varbinary", "varchar(1)", "varchar(max)", "xml"});
    return types;
}

void SQLTableColumn::setExtra(const QString& extra)
{
    m_extra = extra;
    // Recomputed from the new text on each call: "AUTO_INCREMENT" sets the flag, and a text
    // without that word clears it.
    m_isAutoIncrement = extra.contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
}
