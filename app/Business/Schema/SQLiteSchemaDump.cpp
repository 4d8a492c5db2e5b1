#include "SQLiteSchemaDump.h"

#include "Misc.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteValueLiteral.h"
#include "VTFormat.h"

#include <QStringList>

namespace {

// The INSERT head of the dump quotes names as '...': a quote inside a name is doubled
// so that the line stays one statement.
QString singleQuoted(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// Schema names that start with "sqlite_" are SQLite's own; the underscore is escaped
// so that a user table such as "sqlitedata" is kept.
const QString SchemaListingQuery = QStringLiteral(
    "SELECT sql, type, name FROM sqlite_master WHERE type IN ('table') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "UNION ALL "
    "SELECT sql, type, name FROM sqlite_master WHERE type IN ('view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "ORDER BY type, name");

// Explicit indexes and triggers come after the data: loading rows then neither fires
// triggers nor maintains indexes row by row.
const QString IndexAndTriggerQuery = QStringLiteral(
    "SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND sql IS NOT NULL "
    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type, name");

} // namespace

QString SQLiteSchemaDump::prepareObjectForInsertStatement(const QVariant& value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::QString: {
        // The backslash goes first, so that the escapes added after it stay escapes
        // and no value can end the literal early.
        const QString text = value.toString();
        QString escaped;
        escaped.reserve(text.size() + 2);
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '\\': escaped += QStringLiteral("\\\\"); break;
            case '\'': escaped += QStringLiteral("\\'"); break;
            case 0: escaped += QStringLiteral("\\0"); break;
            case '\n': escaped += QStringLiteral("\\n"); break;
            case '\r': escaped += QStringLiteral("\\r"); break;
            case 0x1A: escaped += QStringLiteral("\\Z"); break;
            default: escaped += c; break;
            }
        }
        return vtFormat("'%@'", escaped);
    }
    case QMetaType::QByteArray:
        return vtFormat("X'%@'", QString::fromLatin1(value.toByteArray().toHex()));
    default:
        // Numbers as SQLite reads them back; anything else as it displays.
        if (std::optional<QString> number = SQLiteValueLiteral::numberLiteral(value))
            return *number;
        return SQLiteTableColumn::displayForValue(value);
    }
}

QString SQLiteSchemaDump::queryForDatabase(SQLiteConnection& database, bool structureOnly, VTError* error)
{
    Q_UNUSED(error);
    QString dump;
    std::unique_ptr<SQLiteResultCursor> listing = database.executeQuery(SchemaListingQuery);
    if (!listing)
        return dump;
    while (listing->next()) {
        const QString sql = listing->value(0).toString();
        const QString type = listing->value(1).toString();
        const QString name = listing->value(2).toString();
        dump += vtFormat("%@;\r\n", sql);
        if (type != QLatin1String("table"))
            continue;
        if (structureOnly) {
            dump += QStringLiteral("\r\n");
            continue;
        }
        std::unique_ptr<SQLiteResultCursor> rows =
            database.executeQuery(vtFormat("SELECT * FROM %@", SQLiteTable::escapeTableNamed(name)));
        dump += QStringLiteral("\r\n");
        if (!rows)
            continue;
        QString head;
        const int columnCount = rows->columnCount();
        while (rows->next()) {
            if (head.isEmpty()) {
                QStringList columns;
                for (int index = 0; index < columnCount; ++index)
                    columns << singleQuoted(rows->columnName(index));
                head = vtFormat("INSERT INTO %@ (%@) ", singleQuoted(name), columns.join(QLatin1Char(',')));
            }
            QStringList values;
            for (int index = 0; index < columnCount; ++index) {
                const QVariant value = rows->value(index);
                values << (value.typeId() == QMetaType::QByteArray ? Misc::displayForData(value)
                                                                   : prepareObjectForInsertStatement(value));
            }
            dump += vtFormat("%@ VALUES(%@);\r\n", head, values.join(QLatin1Char(',')));
        }
        dump += QStringLiteral("\r\n");
    }
    listing.reset();
    if (std::unique_ptr<SQLiteResultCursor> extras = database.executeQuery(IndexAndTriggerQuery)) {
        while (extras->next())
            dump += vtFormat("%@;\r\n", extras->value(0).toString());
    }
    return dump;
}
