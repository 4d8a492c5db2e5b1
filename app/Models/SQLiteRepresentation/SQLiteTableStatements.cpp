/*
 * Writes the SQL that makes a table again from its model, and the INSERT that copies rows into it;
 * it only builds text and runs nothing. createStatements does the main work, and both
 * createTableQueryForTable overloads go through it, one handing out separate statements and the
 * other a single text. Columns and keys come from the model, while SQLiteTableClauses supplies
 * what only the CREATE text knows, looked up by kind and column names. The isTempTable flag runs
 * through all of it and gives a looser intermediate table, without foreign keys, multi-column keys
 * or AUTOINCREMENT.
 */
#include "SQLiteTableStatements.h"

#include "SQLTableIndexColumn.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteLexer.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"
#include "VTAssert.h"
#include "VTFormat.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

#include <spdlog/spdlog.h>

namespace {

// Only line breaks are cut, not blanks. The statements end in line breaks of their own, which
// would add to the separators put between them.
QString trimmedLineBreaks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    while (start < end && isBreak(text.at(start)))
        ++start;
    while (end > start && isBreak(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Whether the table's key, over one column, is written as a table constraint, as it was
// written: never with AUTOINCREMENT, which ends a column's PRIMARY KEY clause.
bool keyIsTableConstraint(const QList<std::shared_ptr<SQLiteTableColumn>>& primaryKeys, const SQLiteTableClauses& clauses,
                          bool isTempTable)
{
    // Column definitions and the table's constraints both ask this, so a one-column key is written
    // in exactly one of the two places. An intermediate table gets no such constraints, so there
    // the answer is false and the key stays with its column.
    return !isTempTable && primaryKeys.size() == 1 && !primaryKeys.first()->autoIncrement()
        && clauses.isTableConstraint(SQLiteTableClauses::Kind::PrimaryKey, {primaryKeys.first()->name()});
}

// Whether a stored CREATE INDEX statement makes its index on the table `table`.
bool indexStatementIsOn(const QString& statement, const QString& table)
{
    const SQLiteLexer lexer(statement);
    for (qsizetype i = 0; i + 1 < lexer.size(); ++i) {
        // The first ON followed by another token decides. In "ON main.t" the token after the name
        // is a dot, so the check moves two tokens on, from main to t.
        if (!lexer.isKeywordAt(i, {"ON"}))
            continue;
        qsizetype name = i + 1;
        if (name + 2 < lexer.size() && lexer.isSymbolAt(name + 1, '.'))
            name += 2;
        return SQLiteLexer::isName(lexer.at(name)) && SQLiteLexer::sameText(lexer.nameOf(lexer.at(name)), table);
    }
    return false;
}

// One column's definition, given what the table's other statements need too.
QString definitionOfColumn(const SQLiteTableColumn& column, const QList<std::shared_ptr<SQLiteTableColumn>>& primaryKeys,
                           const SQLiteTableClauses& clauses, bool isTempTable)
{
    using Kind = SQLiteTableClauses::Kind;
    // Clauses are looked up by a list of unquoted column names; for a clause of this column the
    // list is just its own name.
    const QStringList own{column.name()};
    QString sql = column.nameForQuery();
    // VARCHAR with length "10" gives VARCHAR(10), a length that is present but empty gives "()",
    // and no length gives the bare type. A column without a type is written as its name alone.
    if (!column.dataType().isEmpty()) {
        sql += vtFormat(" %@%@", column.dataType(),
                        column.dataTypeLength() ? vtFormat("(%@)", *column.dataTypeLength()) : QString());
    }
    // AUTOINCREMENT belongs to the PRIMARY KEY clause: it ends it, before any UNIQUE.
    const bool autoIncrement = !isTempTable && column.autoIncrement();
    // Keeps AUTOINCREMENT from being written a second time after UNIQUE.
    bool autoIncrementWritten = false;
    // Compares addresses, not names: the column must be the very object in the table's list, as a
    // copy of it would lose its PRIMARY KEY.
    if (primaryKeys.size() == 1 && primaryKeys.first().get() == &column
        && !keyIsTableConstraint(primaryKeys, clauses, isTempTable)) {
        // The format puts no blank after the prefix or before the suffix, so each has to bring its
        // own when it is not empty.
        sql += vtFormat(" %@PRIMARY KEY%@", clauses.namePrefix(Kind::PrimaryKey, own),
                        clauses.suffix(Kind::PrimaryKey, own));
        if (autoIncrement)
            sql += QStringLiteral(" AUTOINCREMENT");
        autoIncrementWritten = true;
    }
    if (column.isIndividuallyUnique())
        sql += vtFormat(" %@UNIQUE", clauses.namePrefix(Kind::Unique, own));
    if (autoIncrement && !autoIncrementWritten)
        sql += QStringLiteral(" AUTOINCREMENT");
    if (!column.collation().isEmpty())
        sql += vtFormat(" %@%@", clauses.namePrefix(Kind::Collate, own), column.collation());
    if (!column.allowsNulls())
        sql += vtFormat(" %@NOT NULL", clauses.namePrefix(Kind::NotNull, own));
    // An empty text default ('') is a default like any other: leaving it out would
    // give NULL to rows that never set the column.
    if (column.defaultValue() && !column.defaultValue()->isEmpty()) {
        // A default entered in parentheses already is not put in a second pair.
        const QString& value = *column.defaultValue();
        // Starting with a parenthesis is not enough; its partner must be the last token. "(1)" is
        // written as DEFAULT(1), but in "(1) + (2)" the first pair closes before the end, so it
        // becomes DEFAULT((1) + (2)).
        const SQLiteLexer lexer(value);
        const bool enclosed = lexer.size() > 1 && lexer.isSymbolAt(0, '(') && lexer.afterParentheses(0) == lexer.size();
        sql += vtFormat(enclosed ? " %@DEFAULT%@" : " %@DEFAULT(%@)", clauses.namePrefix(Kind::Default, own), value);
    }
    // These clauses are added as they come, after everything built from the model.
    for (const QString& clause : clauses.columnClauses(column.name(), isTempTable))
        sql += vtFormat(" %@", clause);
    return sql;
}

} // namespace

QStringList SQLiteTableStatements::createStatements(const SQLiteTable& table, bool isTempTable, bool ifNotExists,
                                                    QStringList* triggers, QStringList* indexes)
{
    // A view is made from its stored text, whatever the other flags say. Its triggers are handed
    // out unchanged and `indexes` is not touched.
    if (table.isView()) {
        if (triggers)
            *triggers = table.queriesForTriggers();
        return {table.origionalSQL()};
    }

    const QString ifNotExistsText = ifNotExists ? QStringLiteral(" IF NOT EXISTS") : QString();
    // Read once and passed to each column definition, so that all of them and the constraint below
    // judge by the same key.
    const QList<std::shared_ptr<SQLiteTableColumn>> primaryKeys = table.primaryKeys();
    // What the CREATE text says beyond the model: constraint names, kept CHECKs and
    // generated columns, options.
    const SQLiteTableClauses clauses = table.clauses();
    using Kind = SQLiteTableClauses::Kind;
    QString sql = vtFormat("CREATE %@%@ %@ (", table.virtualModDetails().isEmpty() ? "TABLE" : "VIRTUAL TABLE",
                           ifNotExistsText, table.nameForQuery());
    // Each entry from here on ends with a comma and the last comma is cut before the closing
    // parenthesis, so any later group may be absent.
    for (const auto& column : table.columns())
        sql += vtFormat("\r\n  %@,", definitionOfColumn(*column, primaryKeys, clauses, isTempTable));
    // The intermediate table skips foreign keys, table-level primary keys and UNIQUE groups.
    if (!isTempTable) {
        const QList<std::shared_ptr<SQLiteTableForeignKey>> keys = table.foreignKeys();
        // Identifies a key by its parent, referenced columns and actions. The parent's current
        // name is used where its model exists.
        const auto targetOf = [](const SQLiteTableForeignKey& key) {
            const std::shared_ptr<SQLiteTable> parent = key.targetTable();
            return SQLiteTableClauses::keyTarget(parent ? parent->name() : key.targetTableName(), key.targetColumns())
                + QLatin1Char('|') + key.extraData();
        };
        for (qsizetype k = 0; k < keys.size(); ++k) {
            const auto& key = keys.at(k);
            const QStringList local = key->localColumns();
            // Two keys on the same columns each keep their own name and words: told apart
            // by their target, and keys to the same target by their order.
            const bool shared = std::count_if(keys.begin(), keys.end(), [&local](const auto& other) {
                return SQLiteLexer::sameTexts(other->localColumns(), local);
            }) > 1;
            // A key alone on its columns is looked up with no target and ordinal 0. The count
            // above includes the key itself, hence the comparison with 1. Three keys on (a), the
            // first two alike to p and the third to q, get the ordinals 0, 1 and 0.
            QString target;
            int ordinal = 0;
            if (shared) {
                target = targetOf(*key);
                for (qsizetype earlier = 0; earlier < k; ++earlier) {
                    if (SQLiteLexer::sameTexts(keys.at(earlier)->localColumns(), local) && targetOf(*keys.at(earlier)) == target)
                        ++ordinal;
                }
            }
            QString keyText = key->sql();
            QString suffix = clauses.suffix(Kind::ForeignKey, local, target, ordinal);
            // " <US>actions SQLite keeps<US>actions as written<US>words after": the actions as
            // written, while they still mean what the key holds.
            const QStringList parts = suffix.split(QChar(0x1F));
            // Four parts mean the packed form; a suffix without separators is used whole. Suppose
            // the parts hold "ON DELETE CASCADE", "on delete cascade" and "DEFERRABLE". While the
            // key still says ON DELETE CASCADE, the lower-case wording is written; after a change
            // to SET NULL, the key's own text stands. DEFERRABLE follows in both cases.
            if (parts.size() == 4) {
                if (parts.at(1) == key->extraData()) {
                    // The wording is swapped on a copy, since the key belongs to the table's model
                    // and must keep its actions.
                    const std::shared_ptr<SQLiteTableForeignKey> bare = key->copyForeignKey();
                    bare->setExtraData(parts.at(2));
                    keyText = bare->sql();
                }
                suffix = parts.at(3).isEmpty() ? QString() : QLatin1Char(' ') + parts.at(3);
            }
            sql += vtFormat("\r\n  %@%@%@,", clauses.namePrefix(Kind::ForeignKey, local, target, ordinal), keyText,
                            suffix);
        }
        if (primaryKeys.size() > 1 || keyIsTableConstraint(primaryKeys, clauses, isTempTable)) {
            // Two lists of the same columns: quoted names for the statement, plain ones to find
            // the constraint's name.
            QStringList names;
            QStringList keyNames;
            for (const auto& key : primaryKeys) {
                names << key->nameForQuery();
                keyNames << key->name();
            }
            sql += vtFormat("\r\n  %@PRIMARY KEY(%@),", clauses.namePrefix(Kind::PrimaryKey, keyNames),
                            names.join(QStringLiteral(", ")));
        }
        const QList<SQLiteTable::UniqueGroup> groups = table.uniqueColumns();
        if (!groups.isEmpty()) {
            spdlog::info("Raw table: {}", table.origionalSQL().toStdString());
            QStringList uniqueClauses;
            for (const SQLiteTable::UniqueGroup& group : groups) {
                if (group.isEmpty())
                    continue;
                // definitionOfColumn has already written UNIQUE for such a column; writing the
                // group too would state it twice.
                if (group.size() == 1 && group.first().column && group.first().column->isIndividuallyUnique())
                    continue;
                QStringList entries;
                QStringList names;
                for (const SQLiteTable::UniqueEntry& entry : group) {
                    if (!entry.column)
                        continue;
                    // A sort order read with the constraint is kept, as in UNIQUE (a DESC, b).
                    entries << (entry.sortOrder ? vtFormat("%@ %@", entry.column->nameForQuery(), *entry.sortOrder)
                                                : entry.column->nameForQuery());
                    names << entry.column->name();
                }
                uniqueClauses << vtFormat("\r\n  %@UNIQUE (%@)", clauses.namePrefix(Kind::Unique, names),
                                          entries.join(QStringLiteral(", ")));
            }
            // All groups may have been skipped. The format would then add a lone comma, and as
            // only one comma is cut below, the statement would not parse.
            if (!uniqueClauses.isEmpty())
                sql += vtFormat("%@,", uniqueClauses.join(QLatin1Char(',')));
        }
    }
    for (const QString& clause : clauses.tableClauses(isTempTable))
        sql += vtFormat("\r\n  %@,", clause);
    // Has to come after the last possible entry and before the parenthesis, since SQLite does not
    // accept a trailing comma.
    if (sql.endsWith(QLatin1Char(',')))
        sql.chop(1);
    sql += QStringLiteral("\r\n)");
    if (!table.virtualModDetails().isEmpty())
        sql += vtFormat(" %@", table.virtualModDetails());
    // The intermediate table may have lost the key a WITHOUT ROWID table needs. A STRICT
    // table's intermediate copy is strict too, so that its values keep their types.
    QStringList options;
    if (table.withoutRowId() && !isTempTable)
        options << QStringLiteral("WITHOUT ROWID");
    // Options are separated by commas, as in "WITHOUT ROWID, STRICT".
    options << clauses.options();
    if (!options.isEmpty())
        sql += vtFormat(" %@", options.join(QStringLiteral(", ")));
    sql += QStringLiteral(";\r\n\r\n");

    if (indexes) {
        QStringList statements;
        // Partial indexes and those with expressions are taken from their stored text even with IF
        // NOT EXISTS, because the column list cannot express a WHERE clause or an expression.
        // Others are reused only while their keys are unchanged. An index without stored text is
        // always built from its columns.
        for (const auto& index : table.indexes()) {
            // An index the edit leaves as it was is made again as written (a COLLATE the
            // column would give it anyway stays), where its statement is still on this table
            // and no IF NOT EXISTS is asked for.
            if (!index->origionalSQL().isEmpty()
                && (index->isPartial() || index->hasExpressions()
                    || (index->keysAreAsRead() && !ifNotExists
                        && indexStatementIsOn(index->origionalSQL(), table.name())))) {
                statements << vtFormat("%@;\r\n", index->origionalSQL());
                continue;
            }
            QStringList columns;
            for (const auto& column : index->indexColumns()) {
                QString text = column->nameForQuery();
                // SQLite's grammar wants COLLATE before the direction: last_name COLLATE NOCASE
                // DESC.
                if (!column->collate().isEmpty())
                    text += vtFormat(" COLLATE %@", column->collate());
                if (!column->sortMode().isEmpty())
                    text += vtFormat(" %@", column->sortMode());
                columns << text;
            }
            // Index names are quoted like any other name: one with a blank or a
            // keyword would otherwise fail to be made again.
            statements << vtFormat("CREATE %@INDEX%@ %@ ON %@ (%@);\r\n", index->unique() ? "UNIQUE " : "",
                                   ifNotExistsText, SQLiteTable::escapeTableNamed(index->indexName()),
                                   table.nameForQuery(), columns.join(QStringLiteral(", ")));
        }
        *indexes = statements;
    }

    if (triggers) {
        static const QRegularExpression createTrigger(QStringLiteral(R"(CREATE\s+TRIGGER)"),
                                                      QRegularExpression::CaseInsensitiveOption);
        QStringList statements;
        // Taken by value, as the text may be altered; the table's own trigger texts stay as they
        // are.
        for (QString text : table.queriesForTriggers()) {
            if (ifNotExists)
                text.replace(createTrigger, QStringLiteral("CREATE TRIGGER IF NOT EXISTS"));
            statements << text;
        }
        *triggers = statements;
    }
    return {sql};
}

QString SQLiteTableStatements::columnDefinition(const SQLiteTable& table, const SQLiteTableColumn& column,
                                               bool isTempTable)
{
    // Gives the same text as the column has inside createStatements. `column` must be one of the
    // table's own objects, or a primary key on it goes unnoticed.
    return definitionOfColumn(column, table.primaryKeys(), table.clauses(), isTempTable);
}

QStringList SQLiteTableStatements::createTableQueryForTable(const SQLiteTable& table, bool isTempTable,
                                                            QStringList* triggers, QStringList* indexes)
{
    VT_ASSERT(triggers != nullptr, "The trigger statements are required.");
    // Always asks for IF NOT EXISTS, so ordinary indexes are built from the model here even when
    // their keys are unchanged. `indexes` may be null, `triggers` may not.
    return createStatements(table, isTempTable, true, triggers, indexes);
}

QString SQLiteTableStatements::createTableQueryForTable(const SQLiteTable& table, bool includeTriggers,
                                                        bool includeIndexes)
{
    QStringList triggers;
    QStringList indexes;
    // The four-argument overload, for the real table and not the intermediate one. Both lists are
    // always collected, and the flags below decide what goes into the text.
    const QStringList statements = createTableQueryForTable(table, false, &triggers, &indexes);
    QStringList parts;
    for (const QString& statement : statements)
        parts << trimmedLineBreaks(statement);
    QString text = parts.join(QStringLiteral("\r\n"));
    // Each index, and each trigger after them, is set off by a blank line.
    if (includeIndexes && !table.isView()) {
        for (const QString& statement : std::as_const(indexes))
            text += vtFormat("\r\n\r\n%@", trimmedLineBreaks(statement));
    }
    if (includeTriggers) {
        for (const QString& statement : std::as_const(triggers))
            text += vtFormat("\r\n\r\n%@", trimmedLineBreaks(statement));
    }
    return text;
}

QString SQLiteTableStatements::queryForCopyDataFromTableNamed(const QString& tableName, const SQLiteTable& toTable,
                                                              const ColumnMapping* mappedColumns)
{
    // The mapping leads from a column's name in the source to its name in `toTable`; an entry
    // without a value marks a column to leave out. With a to b and c to nothing, a target of b, c,
    // d gives INSERT INTO t (b, d) SELECT a, d. Without a mapping each column is read under its
    // own name.
    const ColumnMapping mapping = mappedColumns ? *mappedColumns : ColumnMapping();
    QStringList targets;
    QStringList sources;
    for (const auto& column : toTable.columns()) {
        // SQLite computes a generated column; it cannot be written.
        if (column->isGenerated())
            continue;
        // Looked up under the target's name, unlike the renames below, which are searched by
        // value.
        const auto added = mapping.constFind(column->name());
        if (added != mapping.constEnd() && !added.value()) {
            spdlog::info("Skipping column with key: {}", column->nameForQuery().toStdString());
            continue;
        }
        targets << column->nameForQuery();
        QString source = column->nameForQuery();
        for (auto it = mapping.constBegin(); it != mapping.constEnd(); ++it) {
            if (it.value() && *it.value() == column->name()) {
                source = SQLiteTable::escapeTableNamed(it.key());
                break;
            }
        }
        // Added in the same pass as its target, because INSERT pairs the two lists by position
        // alone.
        sources << source;
    }
    return vtFormat("INSERT INTO %@ (%@) SELECT %@ FROM %@", toTable.nameForQuery(), targets.join(QStringLiteral(", ")),
                    sources.join(QStringLiteral(", ")), SQLiteTable::escapeTableNamed(tableName));
}

QString SQLiteTableStatements::uniqueName()
{
    // Random, upper-case and with dashes; as it may also start with a digit, it has to be quoted
    // when used as a name in SQL.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
