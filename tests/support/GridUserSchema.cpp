#include "GridUserSchema.h"

#include <QRegularExpression>

namespace GridUserModel {

// Ignores case, as SQLite does for column names, and gives -1 when there is no such column.
int ObjectInfo::columnIndex(const QString& wanted) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList ObjectInfo::columnNames() const
{
    QStringList names;
    for (const ColumnInfo& column : columns)
        names << column.name;
    return names;
}

// The pointer leads into m_objects, so it must not outlive this Schema; nullptr means no object
// has that name.
const ObjectInfo* Schema::find(const QString& name) const
{
    for (const ObjectInfo& object : m_objects)
        if (object.name.compare(name, Qt::CaseInsensitive) == 0)
            return &object;
    return nullptr;
}

Schema Schema::read(const Database& database)
{
    Schema schema;
    const auto textOf = [](const StoredValue& value) { return QString::fromUtf8(value.bytes()); };
    const auto objects = database.run(QStringLiteral(
        "SELECT type, name, sql FROM sqlite_schema WHERE type IN ('table', 'view') "
        "AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    const auto triggers = database.run(QStringLiteral(
        "SELECT tbl_name, upper(sql) FROM sqlite_schema WHERE type = 'trigger'"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (const StoredRow& row : objects.rows) {
        ObjectInfo object;
        object.view = textOf(row[0]) == QLatin1String("view");
        object.name = textOf(row[1]);
        // Upper case and single spaces let the searches below match however the statement was
        // typed or broken into lines.
        const QString sql = textOf(row[2]).toUpper().replace(spaces, QStringLiteral(" "));
        object.withoutRowid = !object.view && sql.contains(QLatin1String("WITHOUT ROWID"));
        // STRICT counts only as a table option after a closing bracket, alone or on either side of
        // WITHOUT ROWID.
        object.strict = !object.view && QRegularExpression(QStringLiteral("\\)\\s*(WITHOUT ROWID\\s*,\\s*)?STRICT\\s*(,|$)")).match(sql).hasMatch();
        object.autoincrement = sql.contains(QLatin1String("AUTOINCREMENT"));
        const QString quotedName = Database::quoted(object.name);
        const auto info = database.run(QStringLiteral("PRAGMA table_xinfo(%1)").arg(quotedName));
        for (const StoredRow& column : info.rows) {
            // table_xinfo, unlike table_info, also lists generated columns: 2 marks a virtual one,
            // 3 a stored one, and 1 a hidden column of a virtual table.
            const qint64 hidden = column[6].integerValue();
            if (hidden == 1)
                continue;
            ColumnInfo c;
            c.name = textOf(column[1]);
            c.declaredType = textOf(column[2]);
            c.notNull = column[3].integerValue() != 0;
            c.hasDefault = !column[4].isNull();
            c.defaultText = c.hasDefault ? textOf(column[4]) : QString();
            c.keyPosition = int(column[5].integerValue());
            c.generated = hidden == 2 || hidden == 3;
            object.columns << c;
        }
        // Sorted by place in the key, not in the table: for columns a, b with PRIMARY KEY(b, a)
        // the pairs (2, 0), (1, 1) give key 1, 0.
        QList<QPair<int, int>> keyColumns;
        for (int i = 0; i < object.columns.size(); ++i)
            if (object.columns[i].keyPosition > 0)
                keyColumns << qMakePair(object.columns[i].keyPosition, i);
        std::sort(keyColumns.begin(), keyColumns.end());
        for (const auto& [position, index] : keyColumns)
            object.key << index;
        // Only the exact type INTEGER makes a single key column an alias of the rowid; INT does
        // not.
        if (object.hasRowid() && object.key.size() == 1
            && object.columns[object.key.first()].declaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            object.integerKey = object.key.first();
        if (!object.view) {
            const auto indexes = database.run(QStringLiteral("PRAGMA index_list(%1)").arg(quotedName));
            for (const StoredRow& index : indexes.rows) {
                // Field 2 tells whether the index is unique and field 3 where it came from; the
                // primary key is already in object.key.
                if (index[2].integerValue() == 0 || textOf(index[3]) == QLatin1String("pk"))
                    continue;
                QList<int> columns;
                // Columns are looked up by name because skipped hidden columns can make SQLite's
                // numbers differ from positions in object.columns.
                const auto parts = database.run(QStringLiteral("PRAGMA index_info(%1)").arg(Database::quoted(textOf(index[1]))));
                for (const StoredRow& part : parts.rows)
                    columns << object.columnIndex(textOf(part[2]));
                object.uniqueIndexes << columns;
            }
            object.inForeignKey = !database.run(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(quotedName)).rows.isEmpty();
        }
        for (const StoredRow& trigger : triggers.rows) {
            if (textOf(trigger[0]).compare(object.name, Qt::CaseInsensitive) != 0)
                continue;
            const QString text = textOf(trigger[1]).replace(spaces, QStringLiteral(" "));
            object.hasTriggers = true;
            // Joined with || because a view can have several triggers, and a later one must not
            // clear what an earlier one set.
            object.insteadOfUpdate = object.insteadOfUpdate || text.contains(QLatin1String("INSTEAD OF UPDATE"));
            object.insteadOfDelete = object.insteadOfDelete || text.contains(QLatin1String("INSTEAD OF DELETE"));
        }
        schema.m_objects << object;
    }
    // A parent of a foreign key is involved as much as its child.
    for (ObjectInfo& object : schema.m_objects) {
        if (object.view)
            continue;
        // Needs a pass of its own: objects come sorted by name, so a child such as "child" is read
        // before "parent" is in the list.
        const auto keys = database.run(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(Database::quoted(object.name)));
        for (const StoredRow& key : keys.rows)
            for (ObjectInfo& parent : schema.m_objects)
                if (parent.name.compare(textOf(key[2]), Qt::CaseInsensitive) == 0)
                    parent.inForeignKey = true;
    }
    return schema;
}

} // namespace GridUserModel
