/*
 * Reads the schema of an SQLite database into table models, writes those models back as SQL text,
 * and changes the database by rebuilding tables from them. Loading goes from the schema listing
 * through processTable to columns, unique groups and indexes; a second pass adds foreign keys and
 * triggers once the tables exist as models. Schema edits are first worked out as a plan or a list
 * of changes, then run inside a savepoint with foreign-key enforcement switched off and the keys
 * checked afterwards. A rebuild can write just what the model holds, so tables with clauses known
 * to be outside it are refused.
 */
#include "SQLTableManager.h"

#include "Misc.h"
#include "NSStringVeltrano.h"
#include "SQLMetadataTokenizer.h"
#include "SQLTableIndexColumn.h"
#include "SQLTableReferenceRewriter.h"
#include "SQLiteChange.h"
#include "SQLiteConnection.h"
#include "SQLiteRegex.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSavepoint.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"
#include "SQLiteTableTrigger.h"
#include "VTAssert.h"
#include "VTFormat.h"
#include "VTLogHelper.h"

#include <QMutex>
#include <QStringList>
#include <QUuid>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

// The two sets differ in the bracket alone: '[' opens a name and ']' closes it, while the other
// three marks do both. They are tested separately, so a match in both does not prove that the two
// marks belong together.
struct QuoteSets
{
    QSet<QChar> begin{QLatin1Char('"'), QLatin1Char('\''), QLatin1Char('`'), QLatin1Char('[')};
    QSet<QChar> end{QLatin1Char('"'), QLatin1Char('\''), QLatin1Char('`'), QLatin1Char(']')};
};

const QuoteSets& quoteSets()
{
    static const QuoteSets sets;
    return sets;
}

// The INSERT head of the dump quotes names as '...': a quote inside a name is doubled
// so that the line stays one statement.
QString singleQuoted(const QString& name)
{
    // The name O'Brien comes back as 'O''Brien'.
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

// Prepares the quote sets and the shared patterns up front. Loading, rebuilding and renaming call
// it on entry. getDataType must not: the self-test of the patterns runs through that method, and a
// call from there would lead back into the setup.
void SQLTableManager::initialize()
{
    quoteSets();
    SQLiteRegex::initialize();
}

const QSet<QChar>& SQLTableManager::beginQuoteCharacterSet()
{
    initialize();
    return quoteSets().begin;
}

const QSet<QChar>& SQLTableManager::endQuoteCharacterSet()
{
    initialize();
    return quoteSets().end;
}

// Splits a declared type with the shared pattern: capture 1 is the type, capture 3 the optional
// size. `error` is required and is cleared first; `type` and `size` may be null and are left alone
// on failure.
bool SQLTableManager::getDataType(QString* type, std::optional<QString>* size, const QString& declaredType,
                                  VTError* error)
{
    // Uses only the compiled patterns: the patterns' own self-test runs through here.
    VT_ASSERT(error, "Error cannot be nil.");
    *error = VTError();
    const QRegularExpressionMatch match = SQLiteRegex::columnTypeRegex().match(declaredType);
    if (!match.hasMatch()) {
        *error = VTError(ParseErrorDomain, ParseErrorCode,
                         vtFormat("Invalid column data for column: %@", declaredType));
        return false;
    }
    if (type)
        *type = match.captured(1).trimmed();
    if (size) {
        // No size is different from an empty one: the reset makes createStatements write the type
        // without parentheses.
        if (match.hasCaptured(3))
            *size = match.captured(3).trimmed();
        else
            size->reset();
    }
    return true;
}

// The forgiving form of getDataType: when the pattern does not match, the whole declared text
// becomes the type, the size is cleared and the parse error is dropped. The result false tells the
// caller that this fallback was taken.
bool SQLTableManager::splitDeclaredType(const QString& declaredType, QString* type, std::optional<QString>* size)
{
    VTError error;
    if (getDataType(type, size, declaredType, &error))
        return true;
    if (type)
        *type = declaredType;
    if (size)
        size->reset();
    return false;
}

QString SQLTableManager::prepareObjectForInsertStatement(const QVariant& value)
{
    // Both an invalid QVariant and one holding nullptr stand for SQL NULL. They are sorted out
    // here because the switch below would hand them to the display text.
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
        // The bytes 0x01 0xFF become X'01ff', which is SQLite's form of a blob literal.
        return vtFormat("X'%@'", QString::fromLatin1(value.toByteArray().toHex()));
    default:
        // Numbers and anything else read as they display.
        return SQLiteTableColumn::displayForValue(value);
    }
}

// Builds the dump in one string with CRLF line ends: tables in name order, each followed by its
// rows unless `structureOnly` is set, then views, then indexes and triggers. The listing sorts by
// type and name, and "table" comes before "view". When the listing cannot be run, the result is
// empty.
QString SQLTableManager::queryForDatabase(SQLiteConnection& database, bool structureOnly, VTError* error)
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
            // The head is made with the first row and reused for the others, so an empty table
            // gets no INSERT. For a table people with the columns id and name it is INSERT INTO
            // 'people' ('id','name') followed by a blank.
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

namespace {

// Names that begin with "sqlite_" are SQLite's own; the underscore is escaped so that a
// user table such as "sqlitedata" is listed. Each row carries its schema.
const QString TableListingQuery = QStringLiteral(
    "SELECT name, type, sql, 'main' FROM sqlite_master WHERE type IN ('table','view') "
    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "UNION ALL "
    "SELECT name, type, sql, 'temp' FROM sqlite_temp_master WHERE type IN ('table','view') "
    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "ORDER BY 2 ASC, 1 ASC");

// These keys tie the maps made by tablesForDatabase and loadSystemTables to processTable, which
// reads them. A key missing from a map reads as empty text there, apart from the schema, which
// falls back to main.
const QString TableNameKey = QStringLiteral("tableName");
const QString TableTypeKey = QStringLiteral("tableType");
const QString SqlKey = QStringLiteral("sql");
const QString SchemaKey = QStringLiteral("schema");

constexpr double SlowTableSeconds = 0.25;
constexpr double SlowColumnsSeconds = 0.1;

QMutex& tickSourceMutex()
{
    static QMutex mutex;
    return mutex;
}

MachTimer::TickSource& tickSource()
{
    static MachTimer::TickSource source;
    return source;
}

MachTimer newStopwatch()
{
    QMutexLocker locker(&tickSourceMutex());
    return MachTimer(tickSource());
}

// Only the exact text "temp" selects the temporary schema's table. Any other value, an empty one
// included, selects sqlite_master.
QString schemaTable(const QString& schema)
{
    return schema == QLatin1String("temp") ? QStringLiteral("sqlite_temp_master") : QStringLiteral("sqlite_master");
}

// A cursor walked to its end without a step failure.
bool finishedCleanly(const SQLiteResultCursor& cursor)
{
    // next() returns false both after the last row and after a failed step, so a loop over a
    // cursor needs this test before its rows count as complete.
    return cursor.stepResultCode() == SQLiteConnection::ResultDone;
}

VTError tableReadError(const QString& tableName, const QString& what, const QString& reason)
{
    return VTError(SQLTableManager::ParseErrorDomain, SQLTableManager::UnreadableTableErrorCode,
                   vtFormat("Unable to read the %@ of %@: %@", what, tableName, reason));
}

// The comment- and string-free text of a CREATE statement, and the position in it of
// the parenthesis that opens the column list (-1 when there is none).
struct CodeText
{
    QString text;
    // An offset into `text`, not into the statement it was made from: comments and strings change
    // length on the way, so the two do not line up.
    qsizetype columnListStart = -1;
};

// Rebuilds the statement token by token. A comment becomes a blank, a single-quoted string becomes
// '' and the rest is copied, except that double-quoted text becomes "" when `blankIdentifiers` is
// set. So DEFAULT 'UNIQUE' comes out as DEFAULT '' and cannot be read as a UNIQUE clause.
CodeText codeText(const QString& sql, bool blankIdentifiers)
{
    SQLMetadataTokenizerOptions options;
    options.setHashMarksAreComments(false);
    options.setAllowNestedMultilineComments(false);
    SQLMetadataTokenizer tokenizer(sql, options);
    CodeText code;
    code.text.reserve(sql.size());
    tokenizer.enumerateTokensWithBlock([&](SQLParserStringType& token, bool&) {
        const QStringView piece = QStringView(sql).sliced(token.range().location, token.range().length);
        if (token.isComment()) {
            code.text += QLatin1Char(' ');
        } else if (token.type() == SQLParsingStateSingleQuoteString) {
            code.text += QStringLiteral("''");
        } else if (token.type() == SQLParsingStateDoubleQuoteString && blankIdentifiers) {
            code.text += QStringLiteral("\"\"");
        } else {
            // Double-quoted tokens are passed over here, because a name may hold a parenthesis. In
            // CREATE TABLE "a(b" (x) the list starts at offset 19, after the name. The position is
            // taken before the token is added, while text.size() is still the token's own start.
            if (code.columnListStart < 0 && token.type() != SQLParsingStateDoubleQuoteString) {
                const qsizetype open = piece.indexOf(QLatin1Char('('));
                if (open >= 0)
                    code.columnListStart = code.text.size() + open;
            }
            code.text += piece;
        }
    });
    return code;
}

QRegularExpression codePattern(const char* pattern)
{
    QRegularExpression expression(QString::fromLatin1(pattern), SQLiteRegex::patternOptions());
    VT_ASSERT(expression.isValid(), expression.errorString());
    return expression;
}

// The clauses of a table's CREATE text that the model has no place for.
QStringList clausesOutsideModel(const QString& sql, const QList<std::shared_ptr<SQLiteTableColumn>>& columns)
{
    static const QRegularExpression check = codePattern(R"(\bCHECK\s*\()");
    static const QRegularExpression generated = codePattern(R"(\bGENERATED\s+ALWAYS\b)");
    static const QRegularExpression strict = codePattern(R"(\bSTRICT\b)");
    static const QRegularExpression onConflict = codePattern(R"(\bON\s+CONFLICT\b)");
    static const QRegularExpression deferrable = codePattern(R"(\bDEFERRABLE\b)");
    // Names are blanked here too, so a column called "CHECK (x)" does not count as a CHECK clause.
    const QString code = codeText(sql, true).text;
    QStringList clauses;
    if (check.match(code).hasMatch())
        clauses << QStringLiteral("CHECK");
    // A generated column may be declared with AS (...) alone, without the words GENERATED ALWAYS.
    // The flag read from table_xinfo catches that form, and the text search catches the long one.
    const bool hasGeneratedColumn = std::any_of(columns.begin(), columns.end(),
                                                [](const auto& column) { return column->isGenerated(); });
    if (hasGeneratedColumn || generated.match(code).hasMatch())
        clauses << QStringLiteral("GENERATED");
    // Table options stand after the parenthesis that closes the column list.
    const qsizetype close = code.lastIndexOf(QLatin1Char(')'));
    // Searching from the last parenthesis keeps a column named strict out of it: in CREATE TABLE
    // t(strict TEXT) STRICT just the word after the list counts.
    if (close >= 0 && strict.match(code, close).hasMatch())
        clauses << QStringLiteral("STRICT");
    if (onConflict.match(code).hasMatch())
        clauses << QStringLiteral("ON CONFLICT");
    if (deferrable.match(code).hasMatch())
        clauses << QStringLiteral("DEFERRABLE");
    return clauses;
}

// Reads the table-level UNIQUE (...) clauses from the comment-free text and adds a group for each
// to the groups already found. UNIQUE ("a" DESC, b) gives two entries, a with DESC and b without
// an order. A name that matches no column is left out, which can leave a group empty;
// createStatements skips such groups.
void readUniqueGroups(const QString& code, const QList<std::shared_ptr<SQLiteTableColumn>>& columns,
                      QList<SQLiteTable::UniqueGroup>* groups)
{
    const QSet<QChar>& opening = SQLTableManager::beginQuoteCharacterSet();
    const QSet<QChar>& closing = SQLTableManager::endQuoteCharacterSet();
    QRegularExpressionMatchIterator matches = SQLiteRegex::uniqueGroupRegex().globalMatch(code);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        for (int group = 0; group <= match.lastCapturedIndex(); ++group)
            spdlog::info("Test: {}. {}", match.lastCapturedIndex() + 1, match.captured(group).toStdString());
        SQLiteTable::UniqueGroup uniqueGroup;
        for (const QString& piece : match.captured(1).split(QLatin1Char(','))) {
            QString member = piece.trimmed();
            std::optional<QString> sortOrder;
            const QString lower = member.toLower();
            // The test includes the blank before the word, so a column named basc keeps its name.
            // The four or five characters cut off are that blank and the keyword.
            if (lower.endsWith(QLatin1String(" asc"))) {
                member.chop(4);
                sortOrder = QStringLiteral("ASC");
            } else if (lower.endsWith(QLatin1String(" desc"))) {
                member.chop(5);
                sortOrder = QStringLiteral("DESC");
            }
            member = member.trimmed();
            // Also guards front() and back() below, which must not be called on an empty string.
            if (member.isEmpty())
                continue;
            spdlog::info("Replacing1: {} ({},{})", member.toStdString(), QString(member.front()).toStdString(),
                         QString(member.back()).toStdString());
            // The length test keeps a lone quote mark from being taken as both the opening and the
            // closing one.
            if (member.size() >= 2 && opening.contains(member.front()) && closing.contains(member.back()))
                member = member.mid(1, member.size() - 2);
            if (member.isEmpty())
                continue;
            for (const std::shared_ptr<SQLiteTableColumn>& column : columns) {
                if (column->name().compare(member, Qt::CaseInsensitive) == 0)
                    uniqueGroup.append({column, sortOrder});
            }
        }
        groups->append(uniqueGroup);
    }
}

// The collation name of a column's COLLATE clause ("COLLATE NOCASE" gives NOCASE),
// BINARY when it has none.
QString collationName(const SQLiteTableColumn& column)
{
    // processUniqueAndAutoIncrement stores the clause with its keyword, while index_xinfo reports
    // the bare name. Cutting the keyword makes the two comparable in readIndexes.
    static const QRegularExpression collate = codePattern(R"(^\s*COLLATE\s+)");
    QString name = column.collation();
    name.remove(collate);
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("BINARY") : name;
}

// Reads the list of indexes first, then the SQL text and key columns of each, and replaces the
// table's indexes at the end. `table` and `owner` are the same object, the latter as the shared
// pointer that the indexes link back to. The columns and their collations have to be set
// beforehand, since both are looked up here. On false the table's indexes are left as they were.
bool readIndexes(SQLiteTable& table, const std::shared_ptr<SQLiteTable>& owner, const QString& schema,
                 SQLiteConnection& database, VTError* error)
{
    std::unique_ptr<SQLiteResultCursor> list = database.executeQuery(
        QStringLiteral("SELECT name, \"unique\", partial FROM pragma_index_list(?, ?)"),
        QVariantList{table.name(), schema});
    if (!list) {
        VTError::assign(error, tableReadError(table.name(), QStringLiteral("indexes"),
                                              database.lastErrorMessage()));
        return false;
    }
    // The rows are collected so that the list cursor can be closed before further queries are run
    // for each index.
    struct IndexRow
    {
        QString name;
        bool unique;
        bool partial;
    };
    QList<IndexRow> rows;
    while (list->next()) {
        const QString name = list->value(0).toString();
        // SQLite makes these itself for PRIMARY KEY and UNIQUE constraints. They come back with
        // the table, so they are not part of the model.
        if (name.startsWith(QLatin1String("sqlite_autoindex_")))
            continue;
        rows.append({name, list->value(1).toLongLong() != 0, list->value(2).toLongLong() != 0});
    }
    if (!finishedCleanly(*list)) {
        VTError::assign(error, tableReadError(table.name(), QStringLiteral("indexes"),
                                              database.lastErrorMessage()));
        return false;
    }
    list.reset();

    QList<std::shared_ptr<SQLiteTableIndex>> indexes;
    for (const IndexRow& row : std::as_const(rows)) {
        auto index = std::make_shared<SQLiteTableIndex>();
        index->setIndexName(row.name);
        index->setUnique(row.unique);
        index->setIsPartial(row.partial);
        index->setTable(owner);
        if (std::unique_ptr<SQLiteResultCursor> sql = database.executeQuery(
                vtFormat("SELECT sql FROM %@ WHERE type = 'index' AND name = ?", schemaTable(schema)),
                QVariantList{row.name});
            sql && sql->next()) {
            // The stored text is what createStatements falls back on for partial indexes and those
            // with expressions, whose WHERE part or expression the model does not hold.
            index->setOrigionalSQL(sql->value(0).toString());
        }
        // The key columns in index order, each with its own direction and collation.
        std::unique_ptr<SQLiteResultCursor> info = database.executeQuery(
            QStringLiteral("SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?, ?) WHERE key = 1 "
                           "ORDER BY seqno"),
            QVariantList{row.name, schema});
        if (!info) {
            VTError::assign(error, tableReadError(table.name(), vtFormat("index %@", row.name),
                                                  database.lastErrorMessage()));
            return false;
        }
        while (info->next()) {
            // A negative cid marks a key part that is not a table column: an expression, or the
            // rowid. The index is flagged, so that it is later written from its stored text.
            if (info->value(0).toLongLong() < 0) {
                index->setHasExpressions(true);
                continue;
            }
            const std::shared_ptr<SQLiteTableColumn> column = table.getColumnByName(info->value(1).toString());
            if (!column) {
                index->setHasExpressions(true);
                continue;
            }
            // A collation equal to the column's own is what the index inherits anyway.
            const QString collation = info->value(3).toString();
            // For a column declared COLLATE NOCASE, an index with NOCASE leaves this empty. An
            // index with BINARY keeps the text BINARY, because leaving it out would make the index
            // NOCASE when it is created again.
            const QString written =
                collation.compare(collationName(*column), Qt::CaseInsensitive) == 0 ? QString() : collation;
            index->addColumn(*column, info->value(2).toLongLong() != 0 ? QStringLiteral("DESC") : QString(),
                             written);
        }
        indexes << index;
    }
    table.setIndexes(indexes);
    return true;
}

} // namespace

// Double-quoted names stay in the text. Strings shrink to '' and comments to one blank, so offsets
// do not match those of `sql`.
QString SQLTableManager::sqlWithoutCommentsAndStrings(const QString& sql)
{
    return codeText(sql, false).text;
}

void SQLTableManager::setStopwatchTickSource(MachTimer::TickSource ticks)
{
    QMutexLocker locker(&tickSourceMutex());
    tickSource() = std::move(ticks);
}

// Loads in two passes: the first builds a model for each table and view, the second adds foreign
// keys and triggers, because a key has to find its target among the loaded tables. A table that
// fails does not stop the rest: what could be read is returned together with a set `error`, so
// callers have to look at both. A null database gives an empty list without an error.
QList<std::shared_ptr<SQLiteTable>> SQLTableManager::tablesForDatabase(SQLiteConnection* database,
                                                                      QList<std::shared_ptr<SQLiteTable>>* systemTables,
                                                                      VTError* error)
{
    VT_ASSERT(error, "Error cannot be nil.");
    *error = VTError();
    initialize();
    QList<std::shared_ptr<SQLiteTable>> tables;
    if (!database)
        return tables;

    std::unique_ptr<SQLiteResultCursor> listing = database->executeQuery(TableListingQuery);
    if (!listing) {
        *error = database->lastError();
        return tables;
    }
    QList<QVariantMap> descriptions;
    while (listing->next()) {
        descriptions.append({{TableNameKey, listing->value(0).toString()},
                             {TableTypeKey, listing->value(1).toString()},
                             {SqlKey, listing->value(2).toString()},
                             {SchemaKey, listing->value(3).toString()}});
    }
    // A listing cut short by a failure would look like a database with fewer tables, so it is
    // dropped as a whole.
    if (!finishedCleanly(*listing)) {
        *error = database->lastError();
        return {};
    }
    listing.reset();

    QStringList failedNames;
    QStringList failures;
    // Runs parallel to `tables`: entry i is the schema of table i. A table that fails to load is
    // added to neither, which keeps the second pass on the right schema.
    QList<QString> schemas;
    for (const QVariantMap& description : std::as_const(descriptions)) {
        const QString name = description.value(TableNameKey).toString();
        const MachTimer stopwatch = newStopwatch();
        VTError tableError;
        std::shared_ptr<SQLiteTable> table = processTable(description, *database, &tableError);
        if (!table) {
            spdlog::info("Failed to load a table. {}", tableError.localizedDescription().toStdString());
            failedNames << name;
            failures << tableError.localizedDescription();
            continue;
        }
        tables << table;
        schemas << description.value(SchemaKey).toString();
        const double seconds = stopwatch.elapsedSeconds();
        if (seconds > SlowTableSeconds) {
            VTLogHelper::sharedInstance().logErrorMessage(
                vtFormat("Table %@ took: %@.", name, Veltrano::stringFromSeconds(seconds, true)),
                QStringLiteral("com.veltrano.tabulo.slow.tablesForDatabase"),
                {{QStringLiteral("ColumnCount"), qint64(table->columns().size())},
                 {QStringLiteral("IndexCount"), qint64(table->indexes().size())}},
                seconds, SlowTableSeconds);
        }
    }

    for (qsizetype i = 0; i < tables.size(); ++i) {
        const std::shared_ptr<SQLiteTable>& table = tables.at(i);
        // Foreign keys belong to tables, but triggers are loaded for views as well, since SQLite
        // allows INSTEAD OF triggers on them.
        if (!table->isView()) {
            QList<std::shared_ptr<SQLiteTableForeignKey>> keys;
            VTError keyError;
            if (SQLiteTableForeignKey::foreignKeysForTable(*table, schemas.at(i), tables, *database, &keys,
                                                           &keyError)) {
                table->setForeignKeys(keys);
            } else {
                // The table stays in the result, without keys set here, and its name goes into the
                // error. A name in the error therefore does not mean that the table is missing
                // from the list.
                failedNames << table->name();
                failures << keyError.localizedDescription();
            }
        }
        loadTriggersForTable(*table, *database, schemas.at(i));
    }

    if (systemTables) {
        bool hasSequence = false;
        if (std::unique_ptr<SQLiteResultCursor> sequence = database->executeQuery(
                QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'"))) {
            hasSequence = sequence->next();
        }
        *systemTables = loadSystemTables(*database, hasSequence);
    }

    // One error covers the failures: the text holds the names and then the reasons on lines of
    // their own, and the names are also passed as a list under "tableNames".
    if (!failedNames.isEmpty()) {
        *error = VTError(ParseErrorDomain, UnreadableTableErrorCode,
                         vtFormat("Some tables could not be read: %@.\n%@", failedNames.join(QStringLiteral(", ")),
                                  failures.join(QLatin1Char('\n'))),
                         {{QStringLiteral("tableNames"), failedNames}});
    }
    return tables;
}

// Builds one model from a listing row. The order matters: columns come first, then auto-increment
// and collation, the unique groups that refer to columns by name, the key order, and at last the
// indexes, which need both the columns and their collations. A null result means that the table
// could not be read, with the reason in `error`.
std::shared_ptr<SQLiteTable> SQLTableManager::processTable(const QVariantMap& description, SQLiteConnection& database,
                                                          VTError* error)
{
    initialize();
    auto table = std::make_shared<SQLiteTable>();
    table->setName(description.value(TableNameKey).toString());
    table->setIsView(description.value(TableTypeKey).toString() == QLatin1String("view"));
    table->setRowCount(0);
    table->setOrigionalSQL(description.value(SqlKey).toString());
    // loadSystemTables gives no schema, and its tables are in main.
    const QString schema = description.value(SchemaKey, QStringLiteral("main")).toString();

    // Patterns run over code only and from the column list on, so neither a comment, a
    // string, the table's name nor the words before it are read as a column clause.
    const CodeText code = codeText(table->origionalSQL(), false);
    const QString regexTarget = code.columnListStart >= 0 ? code.text.mid(code.columnListStart) : code.text;

    // This match runs on the text as stored. A non-empty capture 2 later makes createStatements
    // write CREATE VIRTUAL TABLE instead of CREATE TABLE.
    const QRegularExpressionMatch virtualMatch = SQLiteRegex::virtualTableRegex().match(table->origionalSQL());
    if (virtualMatch.hasMatch())
        table->setVirtualModDetails(virtualMatch.captured(2));
    table->setWithoutRowId(SQLiteRegex::withoutRowIdRegex().match(code.text).hasMatch());

    // table_xinfo lists generated columns too; hidden columns of virtual tables stay out.
    std::unique_ptr<SQLiteResultCursor> info = database.executeQuery(
        QStringLiteral("SELECT cid, name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?, ?) "
                       "WHERE hidden <> 1 ORDER BY cid"),
        QVariantList{table->name(), schema});
    if (!info) {
        VTError::assign(error, tableReadError(table->name(), QStringLiteral("columns"), database.lastErrorMessage()));
        return nullptr;
    }
    const MachTimer stopwatch = newStopwatch();
    QList<std::shared_ptr<SQLiteTableColumn>> columns;
    QList<QPair<qint64, std::shared_ptr<SQLiteTableColumn>>> keyPositions;
    QList<SQLiteTable::UniqueGroup> uniqueGroups;
    while (info->next()) {
        const QVariant defaultValue = info->value(4);
        // The default is passed on as an invalid QVariant when there is none, which processColumns
        // keeps apart from a default with text. A `hidden` value of 2 or more marks a generated
        // column, virtual or stored.
        const QVariantMap columnDescription{
            {QStringLiteral("name"), info->value(1).toString()},
            {QStringLiteral("defaultValue"), defaultValue.isValid() ? QVariant(defaultValue.toString()) : QVariant()},
            {QStringLiteral("type"), info->value(2).toString().toLower()},
            {QStringLiteral("pk"), info->value(5).toLongLong() != 0},
            {QStringLiteral("notNull"), info->value(3).toLongLong() != 0},
            {QStringLiteral("generated"), info->value(6).toLongLong() >= 2},
        };
        VTError columnError;
        std::shared_ptr<SQLiteTableColumn> column =
            processColumns(columnDescription, table, &columnError, regexTarget, &uniqueGroups);
        if (!column) {
            spdlog::info("Failed to process column with error: {}", columnError.localizedDescription().toStdString());
            VTError::assign(error, columnError);
            return nullptr;
        }
        columns << column;
        // `pk` is the column's place in the key, counted from 1, and 0 for a column outside it.
        // For the columns a, b with PRIMARY KEY(b, a) this collects (2, a) and (1, b), and the
        // sort below turns that into b, a.
        if (const qint64 position = info->value(5).toLongLong(); position > 0)
            keyPositions.append({position, column});
    }
    // A failed step would leave the model with fewer columns, and a later rebuild from it would
    // drop the rest. Such a table is not returned.
    if (!finishedCleanly(*info)) {
        VTError::assign(error, tableReadError(table->name(), QStringLiteral("columns"), database.lastErrorMessage()));
        return nullptr;
    }
    info.reset();
    const double seconds = stopwatch.elapsedSeconds();
    if (seconds > SlowColumnsSeconds) {
        VTLogHelper::sharedInstance().logErrorMessage(
            vtFormat("Column load took: %@.", Veltrano::stringFromSeconds(seconds, true)),
            QStringLiteral("com.veltrano.tabulo.slow.processTable"),
            {{QStringLiteral("ColumnCount"), qint64(columns.size())}}, seconds, SlowColumnsSeconds);
    }

    // Has to run before readIndexes, which compares each index collation with the collation stored
    // on the column here.
    if (!table->isView())
        processUniqueAndAutoIncrement(columns, database, schema, table->name());
    readUniqueGroups(code.text, columns, &uniqueGroups);

    // Key order is the order of the PRIMARY KEY clause, not of the columns.
    std::stable_sort(keyPositions.begin(), keyPositions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<std::shared_ptr<SQLiteTableColumn>> primaryKeys;
    for (const auto& [position, column] : std::as_const(keyPositions))
        primaryKeys << column;

    table->setColumns(columns);
    table->setPrimaryKeys(primaryKeys);
    table->setUniqueColumns(uniqueGroups);
    if (!table->isView() && virtualMatch.hasMatch() == false)
        table->setClausesOutsideModel(clausesOutsideModel(table->origionalSQL(), columns));

    if (!table->isView() && !readIndexes(*table, table, schema, database, error))
        return nullptr;
    return table;
}

// Fills a column model from the map made in processTable, whose keys have to match the ones read
// here. An odd type or a failing unique pattern does not stop the column: the result is returned
// either way.
std::shared_ptr<SQLiteTableColumn> SQLTableManager::processColumns(const QVariantMap& column,
                                                                  const std::shared_ptr<SQLiteTable>& table,
                                                                  VTError* error, const QString& regexTarget,
                                                                  QList<SQLiteTable::UniqueGroup>* uniqueColumns)
{
    auto result = std::make_shared<SQLiteTableColumn>();
    result->setName(column.value(QStringLiteral("name")).toString());
    const QVariant defaultValue = column.value(QStringLiteral("defaultValue"));
    if (defaultValue.isValid() && defaultValue.typeId() != QMetaType::Nullptr)
        result->setDefaultValue(defaultValue.toString());
    result->setParentTable(table);
    const QVariant type = column.value(QStringLiteral("type"));
    if (type.isValid() && !type.toString().isEmpty()) {
        QString dataType;
        std::optional<QString> size;
        // A type the split cannot parse keeps its whole text: one unusual type must not
        // make the table, let alone the database, unreadable.
        if (!splitDeclaredType(type.toString(), &dataType, &size))
            spdlog::info("Keeping the declared type {} of column {} whole.", type.toString().toStdString(),
                         result->name().toStdString());
        result->setDataType(dataType);
        result->setDataTypeLength(size);
    }
    result->setIsPrimaryKey(column.value(QStringLiteral("pk")).toBool());
    result->setAllowsNulls(!column.value(QStringLiteral("notNull")).toBool());
    result->setIsGenerated(column.value(QStringLiteral("generated")).toBool());
    processUniqueColumns(result, *table, error, regexTarget, uniqueColumns);
    return result;
}

// Searches the text from the column list on for a UNIQUE that belongs to this column, with a
// pattern made from its name. False means that the pattern could not be compiled, not that the
// column lacks the constraint.
bool SQLTableManager::processUniqueColumns(const std::shared_ptr<SQLiteTableColumn>& column, const SQLiteTable& table,
                                           VTError* error, const QString& regexTarget,
                                           QList<SQLiteTable::UniqueGroup>* uniqueColumns)
{
    Q_UNUSED(table);
    Q_UNUSED(error);
    const QRegularExpression unique = SQLiteRegex::columnUniqueRegex(column->name());
    if (!unique.isValid()) {
        spdlog::error("sqlite3::parseUnique - Unable to run regex string: {}. Error: {}",
                      unique.pattern().toStdString(), unique.errorString().toStdString());
        return false;
    }
    if (unique.match(regexTarget).hasMatch()) {
        spdlog::info("Column {} is unique.", column->name().toStdString());
        // The flag and the one-column group describe the same constraint. createStatements writes
        // UNIQUE from the flag and passes over the group, so it is not written twice.
        column->setIsIndividuallyUnique(true);
        if (uniqueColumns)
            uniqueColumns->append({SQLiteTable::UniqueEntry{column, std::nullopt}});
    }
    return true;
}

// Sets auto-increment and collation from the connection's column metadata; unique constraints are
// handled elsewhere. A column without metadata keeps what it had, and the result is false just
// when the connection is closed.
bool SQLTableManager::processUniqueAndAutoIncrement(const QList<std::shared_ptr<SQLiteTableColumn>>& columns,
                                                    SQLiteConnection& database, const QString& schema,
                                                    const QString& tableName)
{
    if (!database.isOpen())
        return false;
    for (const std::shared_ptr<SQLiteTableColumn>& column : columns) {
        SQLiteConnection::ColumnMetadata metadata;
        if (!database.columnMetadata(schema, tableName, column->name(), &metadata))
            continue;
        column->setAutoIncrement(metadata.autoIncrement);
        const QString& collationText = metadata.collation;
        // BINARY is SQLite's default collation and stays out of the model, so it is not written
        // into a rebuilt table. NOCASE is stored as COLLATE NOCASE, ready to be put into a column
        // definition.
        if (!collationText.isEmpty() && collationText.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
            column->setCollation(QStringLiteral("COLLATE ") + collationText);
    }
    return true;
}

// Describes the two system tables by hand, because the listing query leaves out names beginning
// with sqlite_, and sends them through processTable like other tables. One that cannot be read is
// left out without an error.
QList<std::shared_ptr<SQLiteTable>> SQLTableManager::loadSystemTables(SQLiteConnection& database, bool hasSequence)
{
    QList<QVariantMap> descriptions{
        {{TableNameKey, QStringLiteral("sqlite_master")},
         {TableTypeKey, QStringLiteral("table")},
         {SqlKey, QStringLiteral("CREATE TABLE sqlite_master "
                                 "(type TEXT,name TEXT,tbl_name TEXT,rootpage INTEGER,sql TEXT);")}}};
    if (hasSequence) {
        descriptions.append({{TableNameKey, QStringLiteral("sqlite_sequence")},
                             {TableTypeKey, QStringLiteral("table")},
                             {SqlKey, QStringLiteral("CREATE TABLE sqlite_sequence(name,seq);")}});
    }
    QList<std::shared_ptr<SQLiteTable>> tables;
    for (const QVariantMap& description : std::as_const(descriptions)) {
        VTError error;
        if (std::shared_ptr<SQLiteTable> table = processTable(description, database, &error); table && !error.isSet())
            tables << table;
    }
    return tables;
}

// Replaces the table's triggers by the ones stored in the database now. Besides loading,
// executeTableRename uses it to pick up triggers that earlier changes have rewritten. When the
// query cannot be run, the table keeps the triggers it had.
bool SQLTableManager::loadTriggersForTable(SQLiteTable& table, SQLiteConnection& database, const QString& schema)
{
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
        vtFormat("SELECT name, sql FROM %@ WHERE type IN ('trigger') AND tbl_name = :targetTable", schemaTable(schema)),
        QVariantMap{{QStringLiteral("targetTable"), table.name()}});
    if (!cursor) {
        spdlog::error("Unable to run query to determin triggers for table: {}. Error: {}.", table.name().toStdString(),
                      database.lastErrorMessage().toStdString());
        return false;
    }
    table.setTriggers(SQLiteTableTrigger::triggersFromResultSet(*cursor));
    return true;
}

// Runs a statement that has to hit exactly one row. How many rows it touched can be known only
// after it has run, so the savepoint is there to undo it.
bool SQLTableManager::executeSingleRowStatement(SQLiteConnection& database, const QString& sql,
                                                const QVariantMap& parameters, VTError* error)
{
    SQLiteSavepoint savepoint(database, QStringLiteral("RowStatementSavePoint"));
    if (!savepoint.isActive()) {
        VTError::assign(error, savepoint.error());
        return false;
    }
    if (!database.executeUpdate(sql, parameters)) {
        VTError::assign(error, database.lastError());
        return false;
    }
    const int changed = database.changes();
    // A count of 0 is refused like a count of 2: no row matched, and the caller has to hear that
    // nothing was written.
    if (changed != 1) {
        savepoint.rollback();
        VTError::assign(error, VTError(SQLiteTable::RowStatementErrorDomain, SQLiteTable::RowCountErrorCode,
                                       vtFormat("The statement was meant for one row but changed %ld rows. "
                                                "Nothing was changed.",
                                                qint64(changed))));
        return false;
    }
    if (!savepoint.release()) {
        VTError::assign(error, savepoint.error());
        return false;
    }
    return true;
}

namespace {

// Cuts carriage returns and line feeds from both ends and leaves blanks and inner breaks alone.
// For "\r\nA;\r\n" start stops at 2 and end at 4, which gives "A;". Text made of breaks alone
// gives an empty string.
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

// The CREATE statements of a table. `ifNotExists` writes IF NOT EXISTS into the table,
// index and trigger statements; the rebuild leaves it out so that a name already
// taken fails instead of passing for a table it did not make.
QStringList createStatements(const SQLiteTable& table, bool isTempTable, bool ifNotExists, QStringList* triggers,
                             QStringList* indexes)
{
    // A view is written from its stored text, so `ifNotExists` and `isTempTable` have no effect on
    // it and `indexes` is not filled.
    if (table.isView()) {
        if (triggers)
            *triggers = table.queriesForTriggers();
        return {table.origionalSQL()};
    }

    const QString ifNotExistsText = ifNotExists ? QStringLiteral(" IF NOT EXISTS") : QString();
    const QList<std::shared_ptr<SQLiteTableColumn>> primaryKeys = table.primaryKeys();
    QString sql = vtFormat("CREATE %@%@ %@ (", table.virtualModDetails().isEmpty() ? "TABLE" : "VIRTUAL TABLE",
                           ifNotExistsText, table.nameForQuery());
    for (const auto& column : table.columns()) {
        sql += vtFormat("\r\n  %@", column->nameForQuery());
        if (!column->dataType().isEmpty()) {
            sql += vtFormat(" %@%@", column->dataType(),
                            column->dataTypeLength() ? vtFormat("(%@)", *column->dataTypeLength()) : QString());
        }
        // The key is recognised by pointer, so the list of primary keys has to hold the same
        // column objects as the list of columns. A key of one column is written inline, which
        // SQLite requires for AUTOINCREMENT; longer keys follow as a table clause.
        if (primaryKeys.size() == 1 && primaryKeys.first() == column)
            sql += QStringLiteral(" PRIMARY KEY");
        if (column->isIndividuallyUnique())
            sql += QStringLiteral(" UNIQUE");
        if (!isTempTable && column->autoIncrement())
            sql += QStringLiteral(" AUTOINCREMENT");
        if (!column->collation().isEmpty())
            sql += vtFormat(" %@", column->collation());
        if (!column->allowsNulls())
            sql += QStringLiteral(" NOT NULL");
        // An empty text default ('') is a default like any other: leaving it out would
        // give NULL to rows that never set the column.
        if (column->defaultValue() && !column->defaultValue()->isEmpty())
            sql += vtFormat(" DEFAULT(%@)", *column->defaultValue());
        sql += QLatin1Char(',');
    }
    // The intermediate table just carries rows from one copy to the next. Foreign keys, a key of
    // several columns and the table-level UNIQUE clauses are left to the final table, whose
    // filling checks the rows against the last two.
    if (!isTempTable) {
        for (const auto& key : table.foreignKeys())
            sql += vtFormat("\r\n  %@,", key->sql());
        if (primaryKeys.size() > 1) {
            QStringList names;
            for (const auto& key : primaryKeys)
                names << key->nameForQuery();
            sql += vtFormat("\r\n  PRIMARY KEY(%@)", names.join(QStringLiteral(", ")));
        }
        const QList<SQLiteTable::UniqueGroup> groups = table.uniqueColumns();
        if (!groups.isEmpty()) {
            spdlog::info("Raw table: {}", table.origionalSQL().toStdString());
            QStringList clauses;
            for (const SQLiteTable::UniqueGroup& group : groups) {
                if (group.isEmpty())
                    continue;
                // Already written inline as UNIQUE after the column. The size test matters: a
                // group of two that begins with such a column is a constraint of its own.
                if (group.size() == 1 && group.first().column && group.first().column->isIndividuallyUnique())
                    continue;
                QStringList entries;
                for (const SQLiteTable::UniqueEntry& entry : group) {
                    if (!entry.column)
                        continue;
                    entries << (entry.sortOrder ? vtFormat("%@ %@", entry.column->nameForQuery(), *entry.sortOrder)
                                                : entry.column->nameForQuery());
                }
                clauses << vtFormat("\r\n  UNIQUE (%@)", entries.join(QStringLiteral(", ")));
            }
            if (!clauses.isEmpty())
                sql += vtFormat("%@,", clauses.join(QLatin1Char(',')));
        }
    }
    // Columns and table clauses end in a comma as they are added, and SQL does not allow one
    // before the closing parenthesis.
    if (sql.endsWith(QLatin1Char(',')))
        sql.chop(1);
    sql += QStringLiteral("\r\n)");
    if (!table.virtualModDetails().isEmpty())
        sql += vtFormat(" %@", table.virtualModDetails());
    // The intermediate table may have lost the key a WITHOUT ROWID table needs.
    if (table.withoutRowId() && !isTempTable)
        sql += QStringLiteral(" WITHOUT ROWID");
    sql += QStringLiteral(";\r\n\r\n");

    if (indexes) {
        QStringList statements;
        for (const auto& index : table.indexes()) {
            // Writing these from their columns would lose the WHERE part or the expressions, so
            // the stored statement is used as it stands, without IF NOT EXISTS being added.
            if ((index->isPartial() || index->hasExpressions()) && !index->origionalSQL().isEmpty()) {
                statements << vtFormat("%@;\r\n", index->origionalSQL());
                continue;
            }
            QStringList columns;
            for (const auto& column : index->indexColumns()) {
                // The grammar wants COLLATE before the direction, as in name COLLATE NOCASE DESC.
                QString text = column->nameForQuery();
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
        for (QString text : table.queriesForTriggers()) {
            if (ifNotExists)
                text.replace(createTrigger, QStringLiteral("CREATE TRIGGER IF NOT EXISTS"));
            statements << text;
        }
        *triggers = statements;
    }
    return {sql};
}

QString errorText(const VTError& error)
{
    return error.localizedDescription();
}

} // namespace

// This form asks for IF NOT EXISTS in the statements that are built from the model, so that they
// can be run against a database that already has the objects. updateTable calls createStatements
// directly to rebuild a table without it. `indexes` may be null.
QStringList SQLTableManager::createTableQueryForTable(const SQLiteTable& table, bool isTempTable,
                                                      QStringList* triggers, QStringList* indexes)
{
    VT_ASSERT(triggers != nullptr, "The trigger statements are required.");
    return createStatements(table, isTempTable, true, triggers, indexes);
}

// Joins the statements into one script: the table or view, then indexes, then triggers, with an
// empty line between the parts. The line breaks around each statement are cut first so that the
// spacing is even. changesForForeignKey compares two of these texts to see whether a table
// changed.
QString SQLTableManager::createTableQueryForTable(const SQLiteTable& table, bool includeTriggers, bool includeIndexes)
{
    QStringList triggers;
    QStringList indexes;
    const QStringList statements = createTableQueryForTable(table, false, &triggers, &indexes);
    QStringList parts;
    for (const QString& statement : statements)
        parts << trimmedLineBreaks(statement);
    QString text = parts.join(QStringLiteral("\r\n"));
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

// Copies by two lists that stay in step: entry i of the SELECT fills entry i of the target. The
// mapping goes from the old column name to the new one. With the columns id and title and the
// mapping name -> title, the result is INSERT INTO new (id, title) SELECT id, name FROM old.
// Without a mapping, names are taken to be the same on both sides.
QString SQLTableManager::queryForCopyDataFromTableNamed(const QString& tableName, const SQLiteTable& toTable,
                                                        const ColumnMapping* mappedColumns)
{
    const ColumnMapping mapping = mappedColumns ? *mappedColumns : ColumnMapping();
    QStringList targets;
    QStringList sources;
    for (const auto& column : toTable.columns()) {
        const auto added = mapping.constFind(column->name());
        // An entry without a value marks a column that has no source. It is left out of both
        // lists, so the copied rows get the column's default.
        if (added != mapping.constEnd() && !added.value()) {
            spdlog::info("Skipping column with key: {}", column->nameForQuery().toStdString());
            continue;
        }
        targets << column->nameForQuery();
        QString source = column->nameForQuery();
        // Searched by value, since the map is keyed by the old name. A column that no entry names
        // is copied from the column of the same name.
        for (auto it = mapping.constBegin(); it != mapping.constEnd(); ++it) {
            if (it.value() && *it.value() == column->name()) {
                source = SQLiteTable::escapeTableNamed(it.key());
                break;
            }
        }
        sources << source;
    }
    return vtFormat("INSERT INTO %@ (%@) SELECT %@ FROM %@", toTable.nameForQuery(), targets.join(QStringLiteral(", ")),
                    sources.join(QStringLiteral(", ")), SQLiteTable::escapeTableNamed(tableName));
}

// Replaces a view by dropping it and creating it again, with its triggers, inside one savepoint. A
// definition that SQLite rejects is rolled back together with the drop.
bool SQLTableManager::updateView(SQLiteConnection& database, VTError* error, const SQLiteTable& tableToUpdate,
                                 const SQLiteTable& newTable)
{
    SQLiteSavepoint savepoint(database, UpdateTableSavePointName);
    if (!savepoint.isActive()) {
        VTError::assign(error, savepoint.error());
        return false;
    }
    // The error is read before the rollback, which runs a statement of its own and could replace
    // it.
    const auto fail = [&]() {
        VTError::assign(error, database.lastError());
        savepoint.rollback();
        return false;
    };
    if (!database.executeUpdate(vtFormat("DROP VIEW %@", tableToUpdate.nameForQuery()))) {
        spdlog::error("Failed to drop existing view.");
        return fail();
    }
    QStringList triggers;
    const QStringList statements = createTableQueryForTable(newTable, false, &triggers, nullptr);
    if (!database.executeUpdates(statements)) {
        spdlog::error("Unable to create result set. Error: {}.\r\nFailed query was: {}",
                      errorText(database.lastError()).toStdString(), statements.join(QString()).toStdString());
        return fail();
    }
    if (!database.executeUpdates(triggers)) {
        spdlog::error("Unable to apply trigger queries: {}. Error: {}.", triggers.join(QString()).toStdString(),
                      errorText(database.lastError()).toStdString());
        return fail();
    }
    if (!savepoint.release()) {
        VTError::assign(error, savepoint.error());
        savepoint.rollback();
        return false;
    }
    return true;
}

namespace {

// Sets a boolean pragma of the connection for a while and puts back the value it had.
class PragmaSwitch
{
public:
    PragmaSwitch(SQLiteConnection& database, const char* pragma) : m_database(database), m_pragma(pragma) {}
    ~PragmaSwitch()
    {
        if (m_changed)
            m_database.executeUpdate(vtFormat("PRAGMA %@ = %@", m_pragma, m_on ? "OFF" : "ON"));
    }
    // A copy would put the value back a second time, possibly while the original is still relied
    // on.
    PragmaSwitch(const PragmaSwitch&) = delete;
    PragmaSwitch& operator=(const PragmaSwitch&) = delete;

    [[nodiscard]] bool isOn() const
    {
        std::unique_ptr<SQLiteResultCursor> cursor = m_database.executeQuery(vtFormat("PRAGMA %@", m_pragma));
        return cursor && cursor->next() && cursor->value(0).toLongLong() != 0;
    }
    // Gives the pragma the value `on` unless it has it already.
    bool set(bool on, VTError* error)
    {
        // Leaves m_changed false, so the destructor does not undo a setting that was made
        // elsewhere.
        if (isOn() == on)
            return true;
        if (!m_database.executeUpdate(vtFormat("PRAGMA %@ = %@", m_pragma, on ? "ON" : "OFF"))) {
            VTError::assign(error, m_database.lastError());
            return false;
        }
        m_changed = true;
        m_on = on;
        return true;
    }
    // For foreign_keys this tells the caller that enforcement was on before, and that the keys
    // have to be checked before the savepoint is released.
    [[nodiscard]] bool changed() const { return m_changed; }

private:
    SQLiteConnection& m_database;
    const char* m_pragma;
    bool m_changed = false;
    bool m_on = false;
};

// Foreign-key enforcement would turn the drop of a parent table into deletes that
// cascade into its children: it is switched off while tables are dropped and made
// again. That cannot be done inside a transaction, so a caller's open transaction with
// enforcement on is refused.
bool switchForeignKeysOff(PragmaSwitch& foreignKeys, SQLiteConnection& database, VTError* error)
{
    // Also the way nested calls pass: when executeSchemaEditPlan has switched enforcement off,
    // updateTable finds it off, does not reach the transaction test and leaves the final check to
    // the outer call.
    if (!foreignKeys.isOn())
        return true;
    if (database.inTransaction()) {
        VTError::assign(error, VTError(SQLTableManager::RebuildErrorDomain,
                                       SQLTableManager::ForeignKeysInTransactionErrorCode,
                                       QStringLiteral("The table cannot be rebuilt inside an open transaction "
                                                      "while foreign keys are enforced.")));
        return false;
    }
    return foreignKeys.set(false, error);
}

// The rows that break a foreign key, one "table rowid N -> parent" text each; false
// with `error` set when the check cannot run (a key that no longer matches a parent
// key stops it with a "foreign key mismatch").
bool foreignKeyViolations(SQLiteConnection& database, QStringList* violations, VTError* error)
{
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(QStringLiteral("PRAGMA foreign_key_check"));
    if (!cursor) {
        VTError::assign(error, database.lastError());
        return false;
    }
    while (cursor->next()) {
        *violations << vtFormat("%@ rowid %@ -> %@", cursor->value(0).toString(), cursor->value(1).toString(),
                                cursor->value(2).toString());
    }
    // Running out of rows is not enough: a check that stopped on a failed step must not pass for
    // one that found nothing.
    if (!finishedCleanly(*cursor)) {
        VTError::assign(error, VTError(SQLiteConnection::ErrorDomain, cursor->stepResultCode(),
                                       database.lastErrorMessage()));
        return false;
    }
    return true;
}

// With enforcement off nothing stopped a change from breaking a key: false, with the
// rows that break one (or the reason the check cannot run) in `error`.
bool foreignKeysHold(SQLiteConnection& database, VTError* error)
{
    QStringList violations;
    VTError checkError;
    if (!foreignKeyViolations(database, &violations, &checkError)) {
        spdlog::error("UpdateTable - Foreign key check failed: {}", checkError.localizedDescription().toStdString());
        VTError::assign(error, checkError);
        return false;
    }
    if (!violations.isEmpty()) {
        spdlog::error("UpdateTable - Foreign key check failed: {}", violations.join(QStringLiteral("; ")).toStdString());
        VTError::assign(error, VTError(SQLTableManager::RebuildErrorDomain,
                                       SQLTableManager::ForeignKeyViolationErrorCode,
                                       vtFormat("FOREIGN KEY constraint failed: %@", violations.join(QStringLiteral("; "))),
                                       {{QStringLiteral("violations"), violations}}));
        return false;
    }
    return true;
}

// The AUTOINCREMENT counter of a table, which dropping the table forgets; none when
// the table has no counter.
std::optional<qint64> sequenceOfTable(SQLiteConnection& database, const QString& name)
{
    // sqlite_sequence may not exist yet, and a query that names a missing table fails, so its
    // presence is tested first.
    std::unique_ptr<SQLiteResultCursor> exists = database.executeQuery(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'"));
    if (!exists || !exists->next())
        return std::nullopt;
    exists.reset();
    std::unique_ptr<SQLiteResultCursor> cursor =
        database.executeQuery(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), QVariantList{name});
    if (!cursor || !cursor->next())
        return std::nullopt;
    return cursor->value(0).toLongLong();
}

// Gives the table back an AUTOINCREMENT counter of at least `sequence`.
bool keepSequence(SQLiteConnection& database, const QString& name, qint64 sequence)
{
    // Raises the counter if the table has one, then adds it if not; sqlite_sequence has no unique
    // key that would allow a single upsert. With an old counter of 12 and rows copied up to 9,
    // max(9, 12) gives 12 and the next number is 13.
    return database.executeUpdate(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"),
                                  QVariantList{sequence, name})
        && database.executeUpdate(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, ? WHERE "
                                                 "NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?)"),
                                  QVariantList{name, sequence, name});
}

bool hasAutoIncrement(const SQLiteTable& table)
{
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
    return std::any_of(columns.begin(), columns.end(), [](const auto& column) { return column->autoIncrement(); });
}

VTError unsupportedClausesError(const QStringList& clauses)
{
    return VTError(SQLTableManager::RebuildErrorDomain, SQLTableManager::UnsupportedClausesErrorCode,
                   vtFormat("The table cannot be changed here because its definition uses %@, which would be lost.",
                            clauses.join(QStringLiteral(", "))),
                   {{QStringLiteral("clauses"), clauses}});
}

} // namespace

// Rebuilds in steps: create the new definition under the temporary name that `newTable` arrives
// with, copy the rows in, drop the old table, create the definition again under the old name, copy
// the rows back and drop the first one. `newTable` must therefore come with a name that no table
// has. After the old table is dropped the model carries the old name, also when a later step
// fails. Without an old table it is simply created under its own name.
bool SQLTableManager::updateTable(const SQLiteTable* oldTable, SQLiteTable& newTable, SQLiteConnection& database,
                                  const ColumnMapping* mappedColumns, VTError* error)
{
    initialize();
    spdlog::info("Table to update has {} columns. From table has: {}", oldTable ? oldTable->columns().size() : 0,
                 newTable.columns().size());
    if (newTable.isView()) {
        if (!oldTable) {
            QStringList triggers;
            const QStringList statements = createTableQueryForTable(newTable, false, &triggers, nullptr);
            SQLiteSavepoint savepoint(database, UpdateTableSavePointName);
            if (!savepoint.isActive()) {
                VTError::assign(error, savepoint.error());
                return false;
            }
            if (!database.executeUpdates(statements) || !database.executeUpdates(triggers)) {
                VTError::assign(error, database.lastError());
                return false;
            }
            return savepoint.release();
        }
        return updateView(database, error, *oldTable, newTable);
    }

    // A rebuild writes the table from its model: what the model cannot hold would be
    // dropped without a word.
    QStringList unsupported = newTable.clausesOutsideModel();
    // The old definition counts too: a clause it has would be lost even if the new model does not
    // list it.
    if (oldTable) {
        for (const QString& clause : oldTable->clausesOutsideModel()) {
            if (!unsupported.contains(clause))
                unsupported << clause;
        }
    }
    if (!unsupported.isEmpty()) {
        VTError::assign(error, unsupportedClausesError(unsupported));
        return false;
    }

    // An old model may be given for a table that main's schema table does not list. There is
    // nothing to copy or drop then, and the new table is created under the old model's name.
    bool oldTableExists = false;
    if (oldTable) {
        std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :tableName"),
            QVariantMap{{QStringLiteral("tableName"), oldTable->name()}});
        oldTableExists = cursor && cursor->next();
    }
    // Kept because setName() below overwrites it, and the second copy and the last drop still need
    // the temporary name.
    const QString uniqueName = newTable.name();

    PragmaSwitch foreignKeys(database, "foreign_keys");
    if (oldTableExists && !switchForeignKeysOff(foreignKeys, database, error))
        return false;

    SQLiteSavepoint savepoint(database, UpdateTableSavePointName);
    if (!savepoint.isActive()) {
        spdlog::info("UpdateTable - Failed to create save point.");
        VTError::assign(error, savepoint.error());
        return false;
    }
    // Serves the steps whose reason is the connection's last error. The key check below does not
    // use it, because foreignKeysHold has put its own error in place.
    const auto fail = [&]() {
        VTError::assign(error, database.lastError());
        savepoint.rollback();
        return false;
    };

    std::optional<qint64> oldSequence;
    if (oldTableExists) {
        QStringList ignoredTriggers;
        const QStringList statements = createStatements(newTable, true, false, &ignoredTriggers, nullptr);
        spdlog::info("UpdateTable - Testing: {}", statements.join(QString()).toStdString());
        if (!database.executeUpdates(statements)) {
            spdlog::error("Unable to create result set. Error: {}.\r\nFailed query was: {}",
                          errorText(database.lastError()).toStdString(), statements.join(QString()).toStdString());
            return fail();
        }
        // The mapping is applied in this copy; after it the rows stand under the new column names.
        const QString copy = queryForCopyDataFromTableNamed(oldTable->name(), newTable, mappedColumns);
        if (!database.executeUpdate(copy)) {
            spdlog::error("Unable to copy result set. Error: {}.\r\nFailed query was: {}",
                          errorText(database.lastError()).toStdString(), copy.toStdString());
            return fail();
        }
        oldSequence = sequenceOfTable(database, oldTable->name());
        if (!database.executeUpdate(vtFormat("DROP TABLE %@", oldTable->nameForQuery()))) {
            spdlog::error("Failed to drop existing table.");
            return fail();
        }
    }

    // From here on the model has the final name, which the CREATE statement, the indexes and the
    // copy back use.
    if (oldTable)
        newTable.setName(oldTable->name());
    QStringList triggers;
    QStringList indexes;
    const QStringList statements = createStatements(newTable, false, false, &triggers, &indexes);
    if (!database.executeUpdates(statements)) {
        spdlog::error("Unable to create result set. Error: {}.\r\nFailed query was: {}",
                      errorText(database.lastError()).toStdString(), statements.join(QString()).toStdString());
        return fail();
    }

    if (oldTableExists) {
        // Both tables were made from the same model, so the column names agree and no mapping is
        // needed. Passing the first mapping again would look for old names that are gone.
        const QString copy = queryForCopyDataFromTableNamed(uniqueName, newTable, nullptr);
        if (!database.executeUpdate(copy)) {
            spdlog::error("Unable to copy result set with queries: {}. Error: {}.", copy.toStdString(),
                          errorText(database.lastError()).toStdString());
            return fail();
        }
        if (!database.executeUpdate(vtFormat("DROP TABLE %@", SQLiteTable::escapeTableNamed(uniqueName)))) {
            spdlog::error("Failed to drop temp table.");
            return fail();
        }
        // Dropping the table forgot its counter; without it AUTOINCREMENT would hand out
        // the numbers of deleted rows again.
        const bool keepsCounter = hasAutoIncrement(newTable);
        if (oldSequence && keepsCounter && !keepSequence(database, newTable.name(), *oldSequence)) {
            spdlog::error("Failed to keep the AUTOINCREMENT counter.");
            return fail();
        }
    }

    // Created after both copies, so no trigger fires for rows that are merely moved.
    if (!database.executeUpdates(triggers)) {
        spdlog::error("Unable to apply trigger queries: {}. Error: {}.", triggers.join(QString()).toStdString(),
                      errorText(database.lastError()).toStdString());
        return fail();
    }
    // Built over the rows already in place. A unique index that the rows do not satisfy fails
    // here, and the whole rebuild is rolled back.
    if (!database.executeUpdates(indexes)) {
        spdlog::error("Unable to apply indexes queries: {}. Error: {}.", indexes.join(QString()).toStdString(),
                      errorText(database.lastError()).toStdString());
        return fail();
    }

    // With enforcement off the drop did not cascade, so the edit itself may have broken
    // a key (a renamed or retyped parent column): such a rebuild is undone.
    if (foreignKeys.changed() && !foreignKeysHold(database, error)) {
        savepoint.rollback();
        return false;
    }

    spdlog::info("UpdateTable - Finished with success!");
    if (!savepoint.release()) {
        VTError::assign(error, savepoint.error());
        savepoint.rollback();
        return false;
    }
    return true;
}

bool SQLTableManager::doesTableColumnContainNulls(const SQLiteTableColumn& column, SQLiteConnection& database)
{
    const std::shared_ptr<SQLiteTable> table = column.parentTable();
    VT_ASSERT(table != nullptr, "Table is not available.");
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
        vtFormat("SELECT COUNT(*) FROM %@ WHERE %@ IS NULL", table->nameForQuery(), column.nameForQuery()));
    // A query that fails answers false, just as a column without nulls does.
    return cursor && cursor->next() && cursor->value(0).toLongLong() > 0;
}

bool SQLTableManager::isColumnNameValid(const QString& name)
{
    Q_UNUSED(name);
    return true;
}

// A random UUID, used as the temporary table name of a rebuild. It holds hyphens and may start
// with a digit, so SQL text has to quote it.
QString SQLTableManager::uniqueName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

namespace {

// Fills a change that is switched on from the start; executeTableRename leaves out those whose
// shouldApply has been turned off. `target` matters there as well: for a table that is not a view,
// the triggers are loaded again and the AUTOINCREMENT counter is carried over.
std::shared_ptr<SQLiteChange> renameChange(const SQLiteTable& tableToRename, const QString& newTableName,
                                           const std::shared_ptr<SQLObject>& target, const QString& before,
                                           const QString& after, const QString& description)
{
    auto change = std::make_shared<SQLiteChange>();
    change->setPreviousTableName(tableToRename.name());
    change->setTargetTableName(newTableName);
    change->setOrigionalSQL(before);
    change->setUpdatedSQL(after);
    change->setTarget(target);
    change->setShouldApply(true);
    change->setChangeDescription(description);
    return change;
}

} // namespace

// executeTableRename relies on this order, as it runs the changes as listed. Before a foreign-key
// rebuild it reads the table's triggers from the database, so the trigger changes have to be done
// by then.
QList<std::shared_ptr<SQLiteChange>> SQLTableManager::changesForTableRename(
    const SQLiteTable& table, const QString& newName, const QList<std::shared_ptr<SQLiteTable>>& allTables)
{
    const std::shared_ptr<SQLiteTable> tableToRename = table.copyTable();
    QList<std::shared_ptr<SQLiteChange>> changes;
    changesForViews(changes, newName, *tableToRename, allTables);
    changesForTriggers(changes, newName, *tableToRename, allTables);
    changesForForeignKey(changes, newName, *tableToRename, allTables);
    return changes;
}

// An object can give two changes: one when a view's text names the renamed table, and one from
// changeForTable, which is asked for tables and views alike.
void SQLTableManager::changesForViews(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                      const SQLiteTable& tableToRename,
                                      const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    for (const std::shared_ptr<SQLiteTable>& object : tables) {
        if (object->isView()) {
            const QString updated = object->changesForTableNameForView(tableToRename.name(), newTableName);
            if (updated != object->origionalSQL()) {
                changes << renameChange(tableToRename, newTableName, object, object->origionalSQL(), updated,
                                        QStringLiteral("Altering view."));
            }
        }
        if (std::shared_ptr<SQLiteChange> change = object->changeForTable(tableToRename.name(), newTableName))
            changes << change;
    }
}

void SQLTableManager::changesForTriggers(QList<std::shared_ptr<SQLiteChange>>& changes, const QString& newTableName,
                                         const SQLiteTable& tableToRename,
                                         const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    const QString quotedName = SQLiteTable::escapeTableNamed(newTableName);
    for (const std::shared_ptr<SQLiteTable>& table : tables) {
        // Triggers of the other tables are looked at too, since a trigger's body can name tables
        // besides the one it stands on.
        for (const std::shared_ptr<SQLiteTableTrigger>& trigger : table->triggers()) {
            const std::optional<QString> updated = trigger->changesForTableRename(tableToRename.name(), quotedName);
            if (!updated || *updated == trigger->creationQuery())
                continue;
            changes << renameChange(tableToRename, newTableName, trigger, trigger->creationQuery(), *updated,
                                    QStringLiteral("Altering trigger."));
        }
    }
}

// Finds the tables whose foreign keys point at the renamed table and describes each as a rebuild
// from a changed copy. The loaded models are not altered, and views are passed over because they
// have no keys.
void SQLTableManager::changesForForeignKey(QList<std::shared_ptr<SQLiteChange>>& changes,
                                           const QString& newTableName, const SQLiteTable& tableToRename,
                                           const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    for (const std::shared_ptr<SQLiteTable>& table : tables) {
        if (table->isView())
            continue;
        // Written from the model rather than taken from the stored text, so that `before` and
        // `after` come from the same writer and do not differ by mere layout.
        const QString before = createTableQueryForTable(*table->copyTable(), true, true);
        QList<std::shared_ptr<SQLiteTable>> standIns;
        bool repointed = false;
        const std::shared_ptr<SQLiteTable> copy =
            table->copyForRename(tableToRename.name(), newTableName, &standIns, &repointed);
        if (!repointed)
            continue;
        const QString after = createTableQueryForTable(*copy, true, true);
        if (after == before)
            continue;
        const std::shared_ptr<SQLiteChange> change =
            renameChange(tableToRename, newTableName, copy, before, after, QStringLiteral("Altering foreign key."));
        // The tables that copyForRename made for the copy are handed to the change, because the
        // list holding them ends with this iteration.
        for (const auto& standIn : standIns)
            change->retain(standIn);
        changes << change;
    }
}

namespace {

// A table that a change rebuilds from its model (not a view, not a trigger).
std::shared_ptr<SQLiteTable> rebuiltTable(const SQLiteChange& change)
{
    const auto table = std::dynamic_pointer_cast<SQLiteTable>(change.target());
    return table && !table->isView() ? table : nullptr;
}

// Stops at the first failure and does not undo the statements before it; that is left to the
// caller's savepoint. An empty list succeeds.
bool runStatements(SQLiteConnection& database, const QStringList& statements, VTError* error)
{
    for (const QString& statement : statements) {
        spdlog::info("Executing query: {}", statement.toStdString());
        if (!database.executeUpdate(statement)) {
            VTError::assign(error, database.lastError());
            return false;
        }
    }
    return true;
}

// Whether a foreign key references `table` (compared as SQLite compares names).
bool referencesTable(const SQLiteTableForeignKey& key, const QString& table)
{
    const std::shared_ptr<SQLiteTable> target = key.targetTable();
    return SQLTableReferenceRewriter::sameName(target ? target->name() : key.targetTableName(), table);
}

} // namespace

// Renames the table first and then applies the changes that are switched on, in list order and in
// one savepoint, so that a failure undoes them together. It refuses before that when a rebuild
// would lose clauses, when a view's definition cannot be read, or when a transaction is open while
// foreign keys are enforced.
bool SQLTableManager::executeTableRename(const SQLiteTable& table, const QString& newName,
                                         const QList<std::shared_ptr<SQLiteChange>>& changes,
                                         SQLiteConnection& database, VTError* error)
{
    initialize();
    QStringList unsupported;
    for (const std::shared_ptr<SQLiteChange>& change : changes) {
        const std::shared_ptr<SQLiteTable> target = change->shouldApply() ? rebuiltTable(*change) : nullptr;
        for (const QString& clause : target ? target->clausesOutsideModel() : QStringList()) {
            if (!unsupported.contains(clause))
                unsupported << clause;
        }
    }
    if (!unsupported.isEmpty()) {
        VTError::assign(error, unsupportedClausesError(unsupported));
        return false;
    }
    const QStringList renameStatements = table.generateRenameTable(newName);
    if (renameStatements.isEmpty()) {
        VTError::assign(error, VTError(RebuildErrorDomain, UnreadableViewErrorCode,
                                       vtFormat("The view %@ cannot be renamed because its definition cannot be read.",
                                                table.name())));
        return false;
    }

    PragmaSwitch foreignKeys(database, "foreign_keys");
    if (!switchForeignKeysOff(foreignKeys, database, error))
        return false;
    // With legacy_alter_table on, ALTER TABLE ... RENAME renames the table, its indexes
    // and the ON clause of its own triggers only: views, trigger bodies and other tables
    // are left to the changes the user confirmed, and SQLite does not refuse the rename
    // of a table back to a name that a view uses.
    PragmaSwitch legacyAlterTable(database, "legacy_alter_table");
    if (!legacyAlterTable.set(true, error))
        return false;
    SQLiteSavepoint savepoint(database, RenameTableSavePointName);
    if (!savepoint.isActive()) {
        VTError::assign(error, savepoint.error());
        return false;
    }
    // Does not set `error`, so each path has to fill it before coming here: the log line reads it,
    // and the caller gets it.
    const auto fail = [&]() {
        spdlog::error("Rename failed: {}", error ? error->localizedDescription().toStdString() : std::string());
        savepoint.rollback();
        return false;
    };

    if (!runStatements(database, renameStatements, error))
        return fail();
    for (const std::shared_ptr<SQLiteChange>& change : changes) {
        if (!change->shouldApply())
            continue;
        const std::shared_ptr<SQLiteTable> target = rebuiltTable(*change);
        QString name;
        std::optional<qint64> sequence;
        if (target) {
            // Dropping the table drops its triggers: they are made again as they stand
            // now, after the renames and the trigger changes that came before.
            name = target->name();
            if (!loadTriggersForTable(*target, database)) {
                VTError::assign(error, database.lastError());
                return fail();
            }
            sequence = sequenceOfTable(database, name);
        }
        if (!runStatements(database, change->queriesForChange(), error))
            return fail();
        if (target && sequence && hasAutoIncrement(*target) && !keepSequence(database, name, *sequence)) {
            VTError::assign(error, database.lastError());
            return fail();
        }
    }
    if (foreignKeys.changed() && !foreignKeysHold(database, error))
        return fail();
    if (!savepoint.release()) {
        VTError::assign(error, savepoint.error());
        savepoint.rollback();
        return false;
    }
    spdlog::info("Rename was successful");
    return true;
}

// Plans the drop without running it: the table's own drop first, then a rebuild of the other
// tables that have a key into it, and last an ANALYZE to renew the planner's statistics. The keys
// into the dropped table go, while the columns that held them stay. executeSchemaEditPlan carries
// it out.
SQLTableManager::SchemaEditPlan SQLTableManager::queriesForTableDrop(const SQLiteTable& table,
                                                                     const QList<std::shared_ptr<SQLiteTable>>& allTables)
{
    SchemaEditPlan plan;
    plan.statements << table.generateDrop();
    for (const std::shared_ptr<SQLiteTable>& other : allTables) {
        // The dropped table itself goes: a rebuild would make it again.
        if (other->isView() || SQLTableReferenceRewriter::sameName(other->name(), table.name()))
            continue;
        const std::shared_ptr<SQLiteTable> copy = other->copyTable();
        QList<std::shared_ptr<SQLiteTableForeignKey>> kept;
        for (const std::shared_ptr<SQLiteTableForeignKey>& key : copy->foreignKeys()) {
            if (!referencesTable(*key, table.name()))
                kept << key;
        }
        if (kept.size() == copy->foreignKeys().size())
            continue;
        copy->setForeignKeys(kept);
        spdlog::info("Test: {}", createTableQueryForTable(*copy, false, false).toStdString());
        plan.rebuilds << TableRebuild{other, copy};
    }
    plan.finalStatements << QStringLiteral("ANALYZE");
    return plan;
}

// Plans just the loss of foreign keys into the column; the column itself is taken out by
// executeColumnRemoval. A column without a parent table gives an empty plan.
SQLTableManager::SchemaEditPlan
SQLTableManager::queriesForRemoveColumn(const SQLiteTableColumn& column,
                                        const QList<std::shared_ptr<SQLiteTable>>& allTables)
{
    SchemaEditPlan plan;
    const std::shared_ptr<SQLiteTable> parent = column.parentTable();
    if (!parent)
        return plan;
    for (const std::shared_ptr<SQLiteTable>& table : allTables) {
        if (table->isView())
            continue;
        const std::shared_ptr<SQLiteTable> copy = table->copyTable();
        QList<std::shared_ptr<SQLiteTableForeignKey>> kept;
        for (const std::shared_ptr<SQLiteTableForeignKey>& key : copy->foreignKeys()) {
            // Only keys into the column's own table: a same-named column elsewhere is
            // another column.
            const QStringList targets = key->targetColumns();
            // A key written as REFERENCES parent, without columns, has an empty target list and
            // means the parent's primary key, so it is affected when the column is part of that
            // key. Names are compared without regard to case, as SQLite does.
            const bool targetsColumn = referencesTable(*key, parent->name())
                && (targets.contains(column.name(), Qt::CaseInsensitive)
                    || (targets.isEmpty() && column.isPrimaryKey()));
            if (!targetsColumn)
                kept << key;
        }
        if (kept.size() == copy->foreignKeys().size())
            continue;
        copy->setForeignKeys(kept);
        plan.rebuilds << TableRebuild{table, copy};
    }
    if (!plan.rebuilds.isEmpty())
        plan.finalStatements << QStringLiteral("ANALYZE");
    return plan;
}

// Runs a plan in a fixed order: statements, rebuilds, final statements, key check. Enforcement is
// off for the whole run, since between two rebuilds a key may point at a table or column that is
// already gone.
bool SQLTableManager::executeSchemaEditPlan(const SchemaEditPlan& plan, SQLiteConnection& database, VTError* error)
{
    initialize();
    PragmaSwitch foreignKeys(database, "foreign_keys");
    if (!switchForeignKeysOff(foreignKeys, database, error))
        return false;
    SQLiteSavepoint savepoint(database, SchemaEditSavePointName);
    if (!savepoint.isActive()) {
        VTError::assign(error, savepoint.error());
        return false;
    }
    if (!runStatements(database, plan.statements, error))
        return false;
    for (const TableRebuild& rebuild : plan.rebuilds) {
        // The plan stays as it was: the rebuild names the definition it is given.
        const std::shared_ptr<SQLiteTable> definition = rebuild.newDefinition->copyTable();
        // updateTable needs a name that is not in use, and it renames the model it is given to the
        // old table's name.
        definition->setName(uniqueName());
        // Opens a savepoint of its own inside this one. No mapping is passed, as the columns that
        // remain keep their names.
        if (!updateTable(rebuild.table.get(), *definition, database, nullptr, error))
            return false;
    }
    if (!runStatements(database, plan.finalStatements, error))
        return false;
    // One check after the last rebuild covers the plan; a check in between could report keys that
    // a later rebuild removes.
    if (foreignKeys.changed() && !foreignKeysHold(database, error))
        return false;
    if (!savepoint.release()) {
        VTError::assign(error, savepoint.error());
        return false;
    }
    return true;
}

// The plan is made from the models in `allTables`, so they have to match the database: a table
// missing there keeps its key into the dropped table, and the key check may then refuse the drop.
bool SQLTableManager::executeTableDrop(const SQLiteTable& table, const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                       SQLiteConnection& database, VTError* error)
{
    return executeSchemaEditPlan(queriesForTableDrop(table, allTables), database, error);
}

// Removes a column by rebuilding its table, after the rebuilds that take out foreign keys into it.
// The copy of the rows lists the columns of the new definition, so the removed column is simply
// not selected. The column must belong to a table.
bool SQLTableManager::executeColumnRemoval(const SQLiteTableColumn& column,
                                           const QList<std::shared_ptr<SQLiteTable>>& allTables,
                                           SQLiteConnection& database, VTError* error)
{
    const std::shared_ptr<SQLiteTable> table = column.parentTable();
    VT_ASSERT(table != nullptr, "Table is not available.");
    // Looked up by name, because `column` may be another object than the one in the table. The
    // position is then used on the copy, which has the same column order.
    const qsizetype position = table->columns().indexOf(table->getColumnByName(column.name()));
    VT_ASSERT(position >= 0, "The column is not in its table.");

    SchemaEditPlan plan = queriesForRemoveColumn(column, allTables);
    // A table whose keys reference its own column loses those keys in the same rebuild
    // that removes the column.
    std::shared_ptr<SQLiteTable> definition;
    // Taken out of the plan so that the table is rebuilt once. A second rebuild from the loaded
    // model would bring the removed keys back.
    for (qsizetype i = 0; i < plan.rebuilds.size(); ++i) {
        if (SQLTableReferenceRewriter::sameName(plan.rebuilds.at(i).table->name(), table->name())) {
            definition = plan.rebuilds.takeAt(i).newDefinition;
            break;
        }
    }
    if (!definition)
        definition = table->copyTable();
    definition->removeColumnAtIndex(position);
    // Goes last: the tables that pointed at the column have lost those keys by then.
    plan.rebuilds << TableRebuild{table, definition};
    return executeSchemaEditPlan(plan, database, error);
}
