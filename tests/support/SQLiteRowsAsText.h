#pragma once
// For application tests only: the rows a query answers, each cell as text and NULL as "~",
// so that whole tables compare in one expectation.

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"

#include <QList>
#include <QStringList>

namespace TestSupport {

inline QList<QStringList> rowsAsText(SQLiteConnection& connection, const QString& sql)
{
    QList<QStringList> rows;
    auto cursor = connection.executeQuery(sql);
    while (cursor && cursor->next()) {
        QStringList row;
        for (int i = 0; i < cursor->columnCount(); ++i) {
            const QVariant value = cursor->value(i);
            row.append(value.isValid() ? value.toString() : QStringLiteral("~"));
        }
        rows.append(row);
    }
    return rows;
}

} // namespace TestSupport
