#include "SQLiteTableAlterPlan.h"

#include "SQLiteLexer.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"
#include "SQLTableIndexColumn.h"
#include "VTFormat.h"

#include <algorithm>

namespace {

qsizetype positionOfName(const QList<std::shared_ptr<SQLiteTableColumn>>& columns, const QString& name)
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (SQLiteLexer::sameText(columns.at(i)->name(), name))
            return i;
    }
    return -1;
}

bool containsName(const QStringList& names, const QString& name)
{
    return std::any_of(names.begin(), names.end(), [&name](const QString& other) { return SQLiteLexer::sameText(other, name); });
}

// A rule of a table over named columns.
struct Rule
{
    QString description;
    QStringList columns;
};

QStringList uniqueGroupNames(const SQLiteTable::UniqueGroup& group)
{
    QStringList names;
    for (const SQLiteTable::UniqueEntry& entry : group) {
        if (entry.column)
            names << entry.column->name();
    }
    return names;
}

QStringList indexColumnNames(const SQLiteTableIndex& index)
{
    QStringList names;
    for (const auto& column : index.indexColumns())
        names << column->name();
    return names;
}

QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << SQLiteTable::escapeTableNamed(name);
    return quoted.join(QStringLiteral(", "));
}

// The rules over several columns: the PRIMARY KEY, the UNIQUE constraints and the unique
// indexes on plain columns.
QList<Rule> compositeRules(const SQLiteTable& table)
{
    QList<Rule> rules;
    QStringList keys;
    for (const auto& column : table.primaryKeys())
        keys << column->name();
    if (keys.size() > 1)
        rules << Rule{vtFormat("PRIMARY KEY (%@)", quotedList(keys)), keys};
    for (const SQLiteTable::UniqueGroup& group : table.uniqueColumns()) {
        const QStringList names = uniqueGroupNames(group);
        if (names.size() > 1)
            rules << Rule{vtFormat("UNIQUE (%@)", quotedList(names)), names};
    }
    for (const auto& index : table.indexes()) {
        const QStringList names = indexColumnNames(*index);
        if (index->unique() && !index->hasExpressions() && names.size() > 1)
            rules << Rule{vtFormat("the unique index %@ (%@)", SQLiteTable::escapeTableNamed(index->indexName()),
                                   quotedList(names)),
                          names};
    }
    return rules;
}

// Whether `edited` holds the rule over exactly `columns`.
bool holdsRuleOver(const SQLiteTable& edited, const QStringList& columns)
{
    QStringList keys;
    for (const auto& column : edited.primaryKeys())
        keys << column->name();
    if (SQLiteLexer::sameTexts(keys, columns))
        return true;
    for (const SQLiteTable::UniqueGroup& group : edited.uniqueColumns()) {
        if (SQLiteLexer::sameTexts(uniqueGroupNames(group), columns))
            return true;
    }
    if (columns.size() == 1) {
        const std::shared_ptr<SQLiteTableColumn> column = edited.getColumnByName(columns.first());
        if (column && column->isIndividuallyUnique())
            return true;
    }
    for (const auto& index : edited.indexes()) {
        if (index->unique() && !index->hasExpressions() && SQLiteLexer::sameTexts(indexColumnNames(*index), columns))
            return true;
    }
    return false;
}

} // namespace

SQLiteTableAlterPlan::SQLiteTableAlterPlan(const SQLiteTable& table, const SQLiteTable& edited,
                                           const ColumnMapping* mapping)
{
    const ColumnMapping given = mapping ? *mapping : ColumnMapping();
    const QList<std::shared_ptr<SQLiteTableColumn>> editedColumns = edited.columns();

    // A column renamed to its own name is renamed all the same: SQLite's RENAME COLUMN then
    // spells the column as given wherever it is named (another table's key, an index, a
    // view, a trigger).
    QList<Rename> renames;
    for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
        if (!it.value() || it.key().isEmpty() || it.value()->isEmpty())
            continue;
        if (table.getColumnByName(it.key()) && positionOfName(editedColumns, *it.value()) >= 0)
            renames << qMakePair(it.key(), *it.value());
    }
    // A column that is renamed from nowhere but whose name another column takes (b
    // deleted and a renamed to b in one save) gives way: it is the deleted column, and
    // it goes by a process-unique name until it is dropped. So each view, trigger, index
    // and key is judged by the column it names, not by the name it ends up with: one on
    // the deleted b fails as SQLite's own DROP COLUMN would fail it, and one on a follows
    // the rename.
    QStringList taken;
    for (const auto& column : table.columns()) {
        const QString& name = column->name();
        const auto renamedAway = [&name](const Rename& rename) { return SQLiteLexer::sameText(rename.first, name); };
        const auto takesName = [&name](const Rename& rename) { return SQLiteLexer::sameText(rename.second, name); };
        if (std::none_of(renames.begin(), renames.end(), renamedAway)
            && std::any_of(renames.begin(), renames.end(), takesName)) {
            m_givingWay << qMakePair(name, SQLiteTableStatements::uniqueName());
            m_renames << m_givingWay.constLast();
            continue;
        }
        taken << name;
    }
    // A new name that another column still has (two columns swapping names) goes through
    // a process-unique name first.
    const bool throughUniqueNames = std::any_of(renames.begin(), renames.end(), [&taken](const Rename& rename) {
        return !SQLiteLexer::sameText(rename.first, rename.second) && containsName(taken, rename.second);
    });
    if (throughUniqueNames) {
        QList<Rename> second;
        for (const auto& [from, to] : std::as_const(renames)) {
            const QString unique = SQLiteTableStatements::uniqueName();
            m_renames << qMakePair(from, unique);
            second << qMakePair(unique, to);
        }
        m_renames << second;
    } else {
        m_renames << renames;
    }

    // The table as SQLite's renames leave it. Named as the working copy while the columns
    // are renamed, so that a key of the table to itself is treated as the designers treat it.
    m_expected = table.copyTable();
    m_expected->setName(edited.name());
    for (const auto& [from, to] : std::as_const(m_renames))
        m_expected->renameColumn(from, to);

    // Added columns: those the mapping says are new, and those the table does not have.
    qsizetype firstAdded = editedColumns.size();
    for (qsizetype i = 0; i < editedColumns.size(); ++i) {
        const QString& name = editedColumns.at(i)->name();
        const auto entry = given.constFind(name);
        const bool added = (entry != given.constEnd() && !entry.value())
            || positionOfName(m_expected->columns(), name) < 0;
        if (added && firstAdded == editedColumns.size())
            firstAdded = i;
        if (!added && firstAdded < editedColumns.size())
            m_needsRebuild = true; // a new column before an old one
        if (added)
            m_added << name;
    }
    for (const auto& column : m_expected->columns()) {
        if (positionOfName(editedColumns, column->name()) < 0 || containsName(m_added, column->name()))
            m_dropped << column->name();
    }
    for (const Rule& rule : compositeRules(*m_expected)) {
        QStringList kept;
        QString lost;
        for (const QString& column : rule.columns) {
            if (containsName(m_dropped, column))
                lost = lost.isEmpty() ? column : lost;
            else
                kept << column;
        }
        if (lost.isEmpty() || kept.isEmpty() || !holdsRuleOver(edited, kept))
            continue;
        m_narrowedRule = vtFormat("The column %@ cannot be dropped from the table %@: it is one of the columns of "
                                  "%@, which would then hold for %@ alone. Drop or change that rule first.",
                                  SQLiteTable::escapeTableNamed(lost), SQLiteTable::escapeTableNamed(table.name()),
                                  rule.description, quotedList(kept));
        break;
    }
    // A foreign key over several columns that loses one would be another key, over the
    // others alone, to other columns of its parent.
    for (const auto& key : m_expected->foreignKeys()) {
        if (!m_narrowedRule.isEmpty())
            break;
        const QStringList local = key->localColumns();
        QStringList kept;
        QString lost;
        for (const QString& column : local) {
            if (containsName(m_dropped, column))
                lost = lost.isEmpty() ? column : lost;
            else
                kept << column;
        }
        // A key written after the columns, FOREIGN KEY (x) REFERENCES ..., is no part of
        // x's own definition to go with it: SQLite's DROP COLUMN refuses too.
        if (!lost.isEmpty() && kept.isEmpty()
            && table.clauses().isTableConstraint(SQLiteTableClauses::Kind::ForeignKey, local)) {
            m_narrowedRule = vtFormat("The column %@ cannot be dropped from the table %@: the foreign key %@ names "
                                      "it. Drop or change that key first.",
                                      SQLiteTable::escapeTableNamed(lost), SQLiteTable::escapeTableNamed(table.name()),
                                      key->sql());
            continue;
        }
        if (lost.isEmpty() || kept.isEmpty())
            continue;
        m_narrowedRule = vtFormat("The column %@ cannot be dropped from the table %@: it is one of the columns of "
                                  "the foreign key %@, which would then hold for %@ alone. Drop or change that key "
                                  "first.",
                                  SQLiteTable::escapeTableNamed(lost), SQLiteTable::escapeTableNamed(table.name()),
                                  key->sql(), quotedList(kept));
    }
    for (const QString& name : std::as_const(m_dropped))
        m_expected->removeColumnAtIndex(positionOfName(m_expected->columns(), name));
    m_expected->setName(table.name());
    if (m_needsRebuild)
        return;

    const std::shared_ptr<SQLiteTable> kept = edited.copyTable();
    kept->setColumns(kept->columns().mid(0, firstAdded));
    m_needsRebuild = tableText(*kept, table.name()) != tableText(*m_expected, table.name());
}

QString SQLiteTableAlterPlan::tableText(const SQLiteTable& table, const QString& name)
{
    const std::shared_ptr<SQLiteTable> named = table.copyTable();
    named->setName(name);
    return SQLiteTableStatements::createStatements(*named, false, false, nullptr, nullptr).value(0);
}
