#include "SQLiteSchemaReader.h"

#include "NSStringVeltrano.h"
#include "SQLiteCodeText.h"
#include "SQLiteSchemaFacts.h"
#include "SQLiteConnection.h"
#include "SQLiteRegex.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSchemaCatalog.h"
#include "SQLiteLexer.h"
#include "SQLiteTableDefinitionParser.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"
#include "SQLiteTableTrigger.h"
#include "VTAssert.h"
#include "VTFormat.h"
#include "VTLogHelper.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QStringMatcher>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <span>
#include <system_error>
#include <thread>

namespace {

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

// Names that begin with "sqlite_" are SQLite's own; the underscore is escaped so that a
// user table such as "sqlitedata" is listed. Each row carries its schema.
const QString TableListingQuery = QStringLiteral(
    "SELECT name, type, sql, 'main' FROM sqlite_master WHERE type IN ('table','view') "
    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "UNION ALL "
    "SELECT name, type, sql, 'temp' FROM sqlite_temp_master WHERE type IN ('table','view') "
    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
    "ORDER BY 2 ASC, 1 ASC");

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

QString schemaTable(const QString& schema)
{
    return schema == QLatin1String("temp") ? QStringLiteral("sqlite_temp_master") : QStringLiteral("sqlite_master");
}

VTError tableReadError(const QString& tableName, const QString& what, const QString& reason)
{
    return VTError(SQLiteSchemaReader::ParseErrorDomain, SQLiteSchemaReader::UnreadableTableErrorCode,
                   vtFormat("Unable to read the %@ of %@: %@", what, tableName, reason));
}

QRegularExpression codePattern(const char* pattern)
{
    QRegularExpression expression(QString::fromLatin1(pattern), SQLiteRegex::patternOptions());
    VT_ASSERT(expression.isValid(), expression.errorString());
    return expression;
}

// The clauses of a table's CREATE text that the model has no place for.
QStringList clausesOutsideModel(const SQLiteCodeText& codeText, const QList<SQLiteSchemaFacts::Column>& columns)
{
    static const QRegularExpression check = codePattern(R"(\bCHECK\s*\()");
    static const QRegularExpression generated = codePattern(R"(\bGENERATED\s+ALWAYS\b)");
    static const QRegularExpression strict = codePattern(R"(\bSTRICT\b)");
    static const QRegularExpression onConflict = codePattern(R"(\bON\s+CONFLICT\b)");
    static const QRegularExpression deferrable = codePattern(R"(\bDEFERRABLE\b)");
    const QString& code = codeText.textWithoutIdentifiers();
    QStringList clauses;
    if (check.match(code).hasMatch())
        clauses << QStringLiteral("CHECK");
    const bool hasGeneratedColumn =
        std::any_of(columns.begin(), columns.end(), [](const auto& column) { return column.isGenerated; });
    if (hasGeneratedColumn || generated.match(code).hasMatch())
        clauses << QStringLiteral("GENERATED");
    // Table options stand after the parenthesis that closes the column list.
    const qsizetype close = code.lastIndexOf(QLatin1Char(')'));
    if (close >= 0 && strict.match(code, close).hasMatch())
        clauses << QStringLiteral("STRICT");
    if (onConflict.match(code).hasMatch())
        clauses << QStringLiteral("ON CONFLICT");
    if (deferrable.match(code).hasMatch())
        clauses << QStringLiteral("DEFERRABLE");
    return clauses;
}

// The UNIQUE constraints of a table's CREATE text, read with the SQL tokenizer: a
// constraint on a column's definition marks the column; each gives a group, in the
// text's order.
void readUniqueConstraints(const QString& sql, QList<SQLiteSchemaFacts::Column>& columns,
                           QList<SQLiteSchemaFacts::UniqueGroup>* groups)
{
    const auto position = [&columns](const QString& name) -> qsizetype {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (SQLiteLexer::sameText(columns.at(i).name, name))
                return i;
        }
        return -1;
    };
    for (const SQLiteTableDefinitionParser::UniqueConstraint& constraint :
         SQLiteTableDefinitionParser::uniqueConstraints(sql)) {
        SQLiteSchemaFacts::UniqueGroup group;
        for (const auto& [name, order] : constraint.columns) {
            const qsizetype column = position(name);
            if (column < 0)
                continue;
            if (constraint.onColumn)
                columns[column].isIndividuallyUnique = true;
            group.append({column, order});
        }
        if (!group.isEmpty())
            groups->append(group);
    }
}

// The collation name of a column's COLLATE clause ("COLLATE NOCASE" gives NOCASE),
// BINARY when it has none.
QString collationName(const SQLiteSchemaFacts::Column& column)
{
    static const QRegularExpression collate = codePattern(R"(^\s*COLLATE\s+)");
    if (column.collation.isEmpty())
        return QStringLiteral("BINARY");
    QString name = column.collation;
    name.remove(collate);
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("BINARY") : name;
}

// What the listing says of one table or view.
struct TableDescription
{
    QString name;
    QString type;
    QString sql;
    QString schema;
    // The model, with its name and text, when it is made ahead of the reading.
    std::shared_ptr<SQLiteTable> table;
};

// Has `catalog` read the schemas on a thread of its own, and waits for it. The allocator
// gives each thread a heap of its own: the catalog's passing rows, tens of thousands in a
// large schema, are then not made among the models that stay (the tables made before,
// the texts the reading below keeps), whose every page would stay in use once the rows
// around them are freed. Reads on the calling thread when no thread can be started.
void loadCatalog(SQLiteSchemaCatalog& catalog, SQLiteConnection& database, qsizetype expectedObjects)
{
    try {
        std::thread reading([&catalog, &database, expectedObjects] { catalog.load(database, expectedObjects); });
        reading.join();
    } catch (const std::system_error& failure) {
        spdlog::info("Reading the schema catalog here: no thread: {}", failure.what());
        catalog.load(database, expectedObjects);
    }
}

// The model of the table with its name and stored text.
std::shared_ptr<SQLiteTable> makeTable(const TableDescription& description)
{
    auto table = std::make_shared<SQLiteTable>();
    // A name of its own: the one read shares its memory with the listing's passing rows.
    table->setName(QString(description.name.constData(), description.name.size()));
    table->setOrigionalSQL(description.sql);
    return table;
}

TableDescription tableDescription(const QVariantMap& description)
{
    return {description.value(TableNameKey).toString(), description.value(TableTypeKey).toString(),
            description.value(SqlKey).toString(), description.value(SchemaKey, QStringLiteral("main")).toString(),
            nullptr};
}

// What the pragmas say of one column.
struct ColumnDescription
{
    QString name;
    std::optional<QString> defaultValue;
    // Lower case.
    QString type;
    // The column's place in the PRIMARY KEY clause, from 1; 0 when it is no key.
    qint64 primaryKey = 0;
    bool notNull = false;
    bool generated = false;
};

// The type splits of one load: a schema repeats a few declared types many times, so a
// short list searched from the front beats both the pattern and a hash.
struct TypeSplit
{
    QString declared;
    QString type;
    std::optional<QString> size;
};
using TypeSplits = QList<TypeSplit>;
constexpr qsizetype KeptTypeSplits = 16;

// Words whose absence from a table's text spares the table work, found ignoring case.
struct Words
{
    QStringMatcher unique{QStringLiteral("unique"), Qt::CaseInsensitive};
    QStringMatcher collate{QStringLiteral("collate"), Qt::CaseInsensitive};
    QStringMatcher autoIncrement{QStringLiteral("autoincrement"), Qt::CaseInsensitive};
};

const Words& words()
{
    static const Words matchers;
    return matchers;
}

bool mentions(const QString& text, const QStringMatcher& word)
{
    return word.indexIn(text) >= 0;
}

// A declared type split into name and size, from the splits of this load when given.
std::pair<QString, std::optional<QString>> splitType(const QString& type, const QString& columnName,
                                                     TypeSplits* typeSplits)
{
    if (typeSplits) {
        for (const TypeSplit& known : std::as_const(*typeSplits)) {
            if (known.declared == type)
                return {known.type, known.size};
        }
    }
    std::pair<QString, std::optional<QString>> split;
    // A type the split cannot parse keeps its whole text: one unusual type must not make
    // the table, let alone the database, unreadable.
    if (!SQLiteSchemaReader::splitDeclaredType(type, &split.first, &split.second))
        spdlog::info("Keeping the declared type {} of column {} whole.", type.toStdString(), columnName.toStdString());
    if (typeSplits && typeSplits->size() < KeptTypeSplits)
        typeSplits->append({type, split.first, split.second});
    return split;
}

// The column without its UNIQUE mark, which needs the table's text.
SQLiteSchemaFacts::Column columnFact(const ColumnDescription& description, TypeSplits* typeSplits)
{
    SQLiteSchemaFacts::Column column;
    column.name = description.name;
    column.defaultValue = description.defaultValue;
    if (!description.type.isEmpty()) {
        const auto [dataType, size] = splitType(description.type, description.name, typeSplits);
        column.dataType = dataType;
        column.dataTypeLength = size;
    }
    column.primaryKeyPosition = int(std::clamp<qint64>(description.primaryKey, 0, std::numeric_limits<int>::max()));
    column.allowsNulls = !description.notNull;
    column.isGenerated = description.generated;
    return column;
}

// What SQLite's column metadata adds to the pragmas: AUTOINCREMENT and a collation other
// than BINARY. False when SQLite has no metadata for the column.
bool readColumnMetadata(SQLiteConnection& database, const QString& schema, const QString& tableName,
                        SQLiteSchemaFacts::Column* column)
{
    SQLiteConnection::ColumnMetadata metadata;
    if (!database.columnMetadata(schema, tableName, column->name, &metadata))
        return false;
    column->autoIncrement = metadata.autoIncrement;
    if (!metadata.collation.isEmpty() && metadata.collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
        column->collation = QStringLiteral("COLLATE ") + metadata.collation;
    return true;
}

// The index list of a table, with statements of its own.
bool queryIndexList(const SQLiteTable& table, const QString& schema, SQLiteConnection& database,
                    QList<SQLiteSchemaCatalog::IndexRow>* rows, VTError* error)
{
    std::unique_ptr<SQLiteResultCursor> list = database.executeQuery(
        QStringLiteral("SELECT name, \"unique\", partial FROM pragma_index_list(?, ?)"),
        QVariantList{table.name(), schema});
    if (!list) {
        VTError::assign(error, tableReadError(table.name(), QStringLiteral("indexes"),
                                              database.lastErrorMessage()));
        return false;
    }
    while (list->next())
        rows->append({list->value(0).toString(), list->value(1).toLongLong() != 0, list->value(2).toLongLong() != 0});
    if (list->stepError().isSet()) {
        VTError::assign(error, tableReadError(table.name(), QStringLiteral("indexes"),
                                              list->stepError().localizedDescription()));
        return false;
    }
    return true;
}

// One index's stored text and key columns, with statements of its own.
bool queryIndex(const SQLiteTable& table, const QString& name, const QString& schema, SQLiteConnection& database,
                SQLiteSchemaCatalog::Index* index, VTError* error)
{
    if (std::unique_ptr<SQLiteResultCursor> sql = database.executeQuery(
            vtFormat("SELECT sql FROM %@ WHERE type = 'index' AND name = ?", schemaTable(schema)), QVariantList{name});
        sql && sql->next()) {
        index->sql = sql->value(0).toString();
    }
    // The key columns in index order, each with its own direction and collation.
    std::unique_ptr<SQLiteResultCursor> info = database.executeQuery(
        QStringLiteral("SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?, ?) WHERE key = 1 ORDER BY seqno"),
        QVariantList{name, schema});
    if (!info) {
        VTError::assign(error, tableReadError(table.name(), vtFormat("index %@", name), database.lastErrorMessage()));
        return false;
    }
    while (info->next()) {
        index->keyColumns.append({info->value(0).toLongLong(), info->value(1).toString(),
                                  info->value(2).toLongLong() != 0, info->value(3).toString()});
    }
    return true;
}

// The indexes of a table, from the catalog where it read them (`read` is what it read of
// the table, none when it did not cover it).
bool readIndexes(const SQLiteTable& table, const QList<SQLiteSchemaFacts::Column>& columns, const QString& schema,
                 SQLiteConnection& database, const SQLiteSchemaCatalog* catalog,
                 const SQLiteSchemaCatalog::Table* read, QList<SQLiteSchemaFacts::Index>* indexes, VTError* error)
{
    QList<SQLiteSchemaCatalog::IndexRow> rows;
    if (read && read->indexes)
        rows = *read->indexes;
    else if (!queryIndexList(table, schema, database, &rows, error))
        return false;

    for (const SQLiteSchemaCatalog::IndexRow& row : std::as_const(rows)) {
        if (row.name.startsWith(QLatin1String("sqlite_autoindex_")))
            continue;
        SQLiteSchemaFacts::Index index;
        index.name = row.name;
        index.unique = row.unique;
        index.isPartial = row.partial;
        SQLiteSchemaCatalog::Index indexRead;
        if (const SQLiteSchemaCatalog::Index* known = catalog ? catalog->index(schema, row.name) : nullptr)
            indexRead = *known;
        else if (!queryIndex(table, row.name, schema, database, &indexRead, error))
            return false;
        if (!indexRead.sql.isEmpty())
            index.sql = indexRead.sql;
        for (const SQLiteSchemaCatalog::IndexColumnRow& key : std::as_const(indexRead.keyColumns)) {
            if (key.cid < 0) {
                index.hasExpressions = true;
                continue;
            }
            // The first column of exactly that name, as the table's own lookup finds it.
            const auto column = std::find_if(columns.cbegin(), columns.cend(),
                                             [&key](const auto& column) { return column.name == key.name; });
            if (column == columns.cend()) {
                index.hasExpressions = true;
                continue;
            }
            // A collation equal to the column's own is what the index inherits anyway.
            const QString written =
                key.collation.compare(collationName(*column), Qt::CaseInsensitive) == 0 ? QString() : key.collation;
            index.columns.append({column->name, key.descending ? QStringLiteral("DESC") : QString(), written});
        }
        indexes->append(index);
    }
    return true;
}

// The columns of a table, with a statement of its own.
bool queryColumns(const SQLiteTable& table, const QString& schema, SQLiteConnection& database,
                  QList<SQLiteSchemaCatalog::ColumnRow>* rows, VTError* error)
{
    // table_xinfo lists generated columns too; hidden columns of virtual tables stay out.
    std::unique_ptr<SQLiteResultCursor> info = database.executeQuery(
        QStringLiteral("SELECT cid, name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?, ?) "
                       "WHERE hidden <> 1 ORDER BY cid"),
        QVariantList{table.name(), schema});
    if (!info) {
        VTError::assign(error, tableReadError(table.name(), QStringLiteral("columns"), database.lastErrorMessage()));
        return false;
    }
    while (info->next()) {
        const QVariant defaultValue = info->value(4);
        rows->append({info->value(1).toString(), info->value(2).toString(), info->value(3).toLongLong() != 0,
                      defaultValue.isValid() ? QVariant(defaultValue.toString()) : QVariant(),
                      info->value(5).toLongLong(), info->value(6).toLongLong()});
    }
    if (info->stepError().isSet()) {
        VTError::assign(error, tableReadError(table.name(), QStringLiteral("columns"),
                                              info->stepError().localizedDescription()));
        return false;
    }
    return true;
}

QList<std::shared_ptr<SQLiteTableTrigger>> triggersFromRows(const QList<SQLiteSchemaCatalog::TriggerRow>& rows,
                                                             bool temporary = false)
{
    QList<std::shared_ptr<SQLiteTableTrigger>> triggers;
    for (const SQLiteSchemaCatalog::TriggerRow& row : rows) {
        auto trigger = std::make_shared<SQLiteTableTrigger>();
        trigger->setName(row.name);
        trigger->setSql(row.sql);
        trigger->setTemporary(temporary);
        triggers << trigger;
    }
    return triggers;
}

// One table from its description, its pragmas answered by `catalog` where it read them
// (none: every fact with a statement of its own).
// The table's columns go into `facts`.
std::shared_ptr<SQLiteTable> readTable(const TableDescription& description, SQLiteConnection& database,
                                       const SQLiteSchemaCatalog* catalog, TypeSplits* typeSplits,
                                       const std::shared_ptr<SQLiteSchemaFacts>& facts, VTError* error)
{
    SQLiteSchemaReader::initialize();
    const std::shared_ptr<SQLiteTable> table = description.table ? description.table : makeTable(description);
    table->setIsView(description.type == QLatin1String("view"));
    table->setRowCount(0);
    const QString& schema = description.schema;

    // Patterns run over code only and from the column list on, so neither a comment, a
    // string, the table's name nor the words before it are read as a column clause.
    const SQLiteCodeText code = SQLiteCodeText::fromSQL(description.sql);
    const QString regexTarget =
        code.columnListStart() >= 0 ? code.text().mid(code.columnListStart()) : code.text();

    const QRegularExpressionMatch virtualMatch = SQLiteRegex::virtualTableRegex().match(description.sql);
    if (virtualMatch.hasMatch())
        table->setVirtualModDetails(virtualMatch.captured(2));
    table->setWithoutRowId(SQLiteRegex::withoutRowIdRegex().match(code.text()).hasMatch());

    const SQLiteSchemaCatalog::Table* read = catalog ? catalog->table(schema, table->name()) : nullptr;
    QList<SQLiteSchemaCatalog::ColumnRow> queried;
    std::span<const SQLiteSchemaCatalog::ColumnRow> rows;
    if (read) {
        rows = read->columns;
    } else {
        if (!queryColumns(*table, schema, database, &queried, error))
            return nullptr;
        rows = std::span<const SQLiteSchemaCatalog::ColumnRow>(queried.constData(), size_t(queried.size()));
    }

    const MachTimer stopwatch = newStopwatch();
    QList<SQLiteSchemaFacts::Column> columns;
    columns.reserve(qsizetype(rows.size()));
    QList<SQLiteSchemaFacts::UniqueGroup> uniqueGroups;
    for (const SQLiteSchemaCatalog::ColumnRow& row : rows) {
        const ColumnDescription description{
            row.name,
            row.defaultValue.isValid() ? std::optional<QString>(row.defaultValue.toString()) : std::nullopt,
            row.type.toLower(),
            row.pk,
            row.notNull,
            row.hidden >= 2,
        };
        columns << columnFact(description, typeSplits);
    }
    const double seconds = stopwatch.elapsedSeconds();
    if (seconds > SlowColumnsSeconds) {
        VTLogHelper::sharedInstance().logErrorMessage(
            vtFormat("Column load took: %@.", Veltrano::stringFromSeconds(seconds, true)),
            QStringLiteral("com.veltrano.tabulo.slow.processTable"),
            {{QStringLiteral("ColumnCount"), qint64(columns.size())}}, seconds, SlowColumnsSeconds);
    }

    // Only a COLLATE or an AUTOINCREMENT clause gives a column what SQLite's column
    // metadata adds to the pragmas: a table whose code names neither is spared one
    // lookup per column.
    if (!table->isView() && database.isOpen()
        && (mentions(code.text(), words().collate) || mentions(code.text(), words().autoIncrement))) {
        for (SQLiteSchemaFacts::Column& column : columns)
            readColumnMetadata(database, schema, table->name(), &column);
    }
    // Only a text with the word UNIQUE has such constraints to read.
    if (!table->isView() && mentions(regexTarget, words().unique))
        readUniqueConstraints(description.sql, columns, &uniqueGroups);

    if (!table->isView() && virtualMatch.hasMatch() == false)
        table->setClausesOutsideModel(clausesOutsideModel(code, columns));
    QList<SQLiteSchemaFacts::Index> indexes;
    if (!table->isView() && !readIndexes(*table, columns, schema, database, catalog, read, &indexes, error))
        return nullptr;
    table->setFacts(facts, facts->append(columns, uniqueGroups, indexes));
    return table;
}

} // namespace

void SQLiteSchemaReader::initialize()
{
    quoteSets();
    SQLiteRegex::initialize();
}

const QSet<QChar>& SQLiteSchemaReader::beginQuoteCharacterSet()
{
    initialize();
    return quoteSets().begin;
}

const QSet<QChar>& SQLiteSchemaReader::endQuoteCharacterSet()
{
    initialize();
    return quoteSets().end;
}

bool SQLiteSchemaReader::getDataType(QString* type, std::optional<QString>* size, const QString& declaredType,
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
        if (match.hasCaptured(3))
            *size = match.captured(3).trimmed();
        else
            size->reset();
    }
    return true;
}

bool SQLiteSchemaReader::splitDeclaredType(const QString& declaredType, QString* type, std::optional<QString>* size)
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

void SQLiteSchemaReader::setStopwatchTickSource(MachTimer::TickSource ticks)
{
    QMutexLocker locker(&tickSourceMutex());
    tickSource() = std::move(ticks);
}

QList<std::shared_ptr<SQLiteTable>>
SQLiteSchemaReader::tablesForDatabase(SQLiteConnection* database, QList<std::shared_ptr<SQLiteTable>>* systemTables,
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
    QList<TableDescription> descriptions;
    while (listing->next()) {
        descriptions.append({listing->value(0).toString(), listing->value(1).toString(), listing->value(2).toString(),
                             listing->value(3).toString(), nullptr});
    }
    if (listing->stepError().isSet()) {
        *error = database->lastError();
        return {};
    }
    listing.reset();
    // The models that stay are made here, in one run, before the reading below fills the
    // heap with its passing rows: made among those, they would keep the rows' pages from
    // going back to the system once the rows are gone.
    for (TableDescription& description : descriptions)
        description.table = makeTable(description);

    SQLiteSchemaCatalog catalog;
    loadCatalog(catalog, *database, descriptions.size());

    QStringList failedNames;
    QStringList failures;
    QList<QString> schemas;
    TypeSplits typeSplits;
    const auto facts = std::make_shared<SQLiteSchemaFacts>();
    // The list stays with the document: no room left over from growing.
    tables.reserve(descriptions.size());
    for (const TableDescription& description : std::as_const(descriptions)) {
        const QString& name = description.name;
        const MachTimer stopwatch = newStopwatch();
        VTError tableError;
        std::shared_ptr<SQLiteTable> table =
            readTable(description, *database, &catalog, &typeSplits, facts, &tableError);
        if (!table) {
            spdlog::info("Failed to load a table. {}", tableError.localizedDescription().toStdString());
            failedNames << name;
            failures << tableError.localizedDescription();
            continue;
        }
        tables << table;
        schemas << description.schema;
        const double seconds = stopwatch.elapsedSeconds();
        if (seconds > SlowTableSeconds) {
            VTLogHelper::sharedInstance().logErrorMessage(
                vtFormat("Table %@ took: %@.", name, Veltrano::stringFromSeconds(seconds, true)),
                QStringLiteral("com.veltrano.tabulo.slow.tablesForDatabase"),
                {{QStringLiteral("ColumnCount"), qint64(table->columnCount())},
                 {QStringLiteral("IndexCount"), qint64(table->indexCount())}},
                seconds, SlowTableSeconds);
        }
    }
    facts->finish();

    // A key's target is found among the tables read as SQLite compares names (ignoring
    // the case of ASCII letters only: "é" and "É" are two tables); the first of equal
    // names wins, as a walk of the list would find it. Built for the first key.
    QHash<QString, std::shared_ptr<SQLiteTable>> tablesByName;
    const auto asciiLowered = [](QString name) {
        for (QChar& c : name) {
            if (c.unicode() >= 'A' && c.unicode() <= 'Z')
                c = QChar(char16_t(c.unicode() + ('a' - 'A')));
        }
        return name;
    };
    const auto tableNamed = [&tablesByName, &tables, &asciiLowered](const QString& name) {
        if (tablesByName.isEmpty()) {
            for (const std::shared_ptr<SQLiteTable>& table : std::as_const(tables)) {
                const QString key = asciiLowered(table->name());
                if (!tablesByName.contains(key))
                    tablesByName.insert(key, table);
            }
        }
        return tablesByName.value(asciiLowered(name));
    };
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const std::shared_ptr<SQLiteTable>& table = tables.at(i);
        const QString& schema = schemas.at(i);
        if (!table->isView()) {
            QList<std::shared_ptr<SQLiteTableForeignKey>> keys;
            VTError keyError;
            if (const SQLiteSchemaCatalog::Table* read = catalog.table(schema, table->name());
                read && read->foreignKeys) {
                if (!read->foreignKeys->isEmpty())
                    table->setForeignKeys(SQLiteTableForeignKey::foreignKeysFromList(*read->foreignKeys, tableNamed));
            } else if (SQLiteTableForeignKey::foreignKeysForTable(*table, schema, tables, *database, &keys,
                                                                  &keyError)) {
                table->setForeignKeys(keys);
            } else {
                failedNames << table->name();
                failures << keyError.localizedDescription();
            }
        }
        if (const auto triggers = catalog.triggers(schema, table->name())) {
            if (!triggers->isEmpty())
                table->setTriggers(triggersFromRows(*triggers));
        } else
            loadTriggersForTable(*table, *database, schema);
        // A TEMP trigger made in the Query tab on a table of the file is one of its
        // triggers for the session (unless a temporary table of that name owns it).
        if (schema != QLatin1String("temp") && !catalog.table(QStringLiteral("temp"), table->name())) {
            QList<std::shared_ptr<SQLiteTableTrigger>> temporary;
            if (const auto rows = catalog.triggers(QStringLiteral("temp"), table->name()))
                temporary = triggersFromRows(*rows, true);
            else
                temporary = temporaryTriggersOfTable(*table, *database);
            if (!temporary.isEmpty())
                table->setTriggers(table->triggers() + temporary);
        }
    }

    if (systemTables) {
        bool hasSequence = false;
        if (std::unique_ptr<SQLiteResultCursor> sequence = database->executeQuery(
                QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'"))) {
            hasSequence = sequence->next();
        }
        *systemTables = loadSystemTables(*database, hasSequence);
    }

    if (!failedNames.isEmpty()) {
        *error = VTError(ParseErrorDomain, UnreadableTableErrorCode,
                         vtFormat("Some tables could not be read: %@.\n%@", failedNames.join(QStringLiteral(", ")),
                                  failures.join(QLatin1Char('\n'))),
                         {{QStringLiteral("tableNames"), failedNames}});
    }
    return tables;
}

std::shared_ptr<SQLiteTable> SQLiteSchemaReader::processTable(const QVariantMap& description,
                                                              SQLiteConnection& database, VTError* error)
{
    const auto facts = std::make_shared<SQLiteSchemaFacts>();
    std::shared_ptr<SQLiteTable> table =
        readTable(tableDescription(description), database, nullptr, nullptr, facts, error);
    facts->finish();
    return table;
}

std::shared_ptr<SQLiteTableColumn> SQLiteSchemaReader::processColumns(const QVariantMap& column,
                                                                     const std::shared_ptr<SQLiteTable>& table,
                                                                     VTError* error, const QString& regexTarget,
                                                                     QList<SQLiteTable::UniqueGroup>* uniqueColumns)
{
    const QVariant defaultValue = column.value(QStringLiteral("defaultValue"));
    const QVariant type = column.value(QStringLiteral("type"));
    const ColumnDescription description{
        column.value(QStringLiteral("name")).toString(),
        defaultValue.isValid() && defaultValue.typeId() != QMetaType::Nullptr
            ? std::optional<QString>(defaultValue.toString())
            : std::nullopt,
        type.isValid() ? type.toString() : QString(),
        column.value(QStringLiteral("pk")).toBool() ? 1 : 0,
        column.value(QStringLiteral("notNull")).toBool(),
        column.value(QStringLiteral("generated")).toBool(),
    };
    std::shared_ptr<SQLiteTableColumn> result =
        SQLiteTableColumn::columnWithFacts(columnFact(description, nullptr), table);
    processUniqueColumns(result, *table, error, regexTarget, uniqueColumns);
    return result;
}

bool SQLiteSchemaReader::processUniqueColumns(const std::shared_ptr<SQLiteTableColumn>& column, const SQLiteTable& table,
                                           VTError* error, const QString& regexTarget,
                                           QList<SQLiteTable::UniqueGroup>* uniqueColumns)
{
    Q_UNUSED(table);
    Q_UNUSED(error);
    // The target is a table's text from its column list on.
    for (const SQLiteTableDefinitionParser::UniqueConstraint& constraint :
         SQLiteTableDefinitionParser::uniqueConstraints(QStringLiteral("CREATE TABLE t ") + regexTarget)) {
        if (!constraint.onColumn || !SQLiteLexer::sameText(constraint.columns.value(0).first, column->name()))
            continue;
        spdlog::info("Column {} is unique.", column->name().toStdString());
        column->setIsIndividuallyUnique(true);
        if (uniqueColumns)
            uniqueColumns->append({SQLiteTable::UniqueEntry{column, std::nullopt}});
        break;
    }
    return true;
}

bool SQLiteSchemaReader::processUniqueAndAutoIncrement(const QList<std::shared_ptr<SQLiteTableColumn>>& columns,
                                                    SQLiteConnection& database, const QString& schema,
                                                    const QString& tableName)
{
    if (!database.isOpen())
        return false;
    for (const std::shared_ptr<SQLiteTableColumn>& column : columns) {
        SQLiteSchemaFacts::Column read;
        read.name = column->name();
        read.collation = column->collation();
        if (!readColumnMetadata(database, schema, tableName, &read))
            continue;
        column->setAutoIncrement(read.autoIncrement);
        column->setCollation(read.collation);
    }
    return true;
}

QList<std::shared_ptr<SQLiteTable>> SQLiteSchemaReader::loadSystemTables(SQLiteConnection& database, bool hasSequence)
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

QList<std::shared_ptr<SQLiteTableTrigger>> SQLiteSchemaReader::temporaryTriggersOfTable(const SQLiteTable& table,
                                                                                      SQLiteConnection& database)
{
    QList<std::shared_ptr<SQLiteTableTrigger>> triggers;
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
        QStringLiteral("SELECT name, sql FROM temp.sqlite_master WHERE type = 'trigger' AND tbl_name = ? COLLATE NOCASE "
                       "AND sql IS NOT NULL ORDER BY rowid"),
        QVariantList{table.name()});
    if (cursor)
        triggers = SQLiteTableTrigger::triggersFromResultSet(*cursor);
    for (const auto& trigger : std::as_const(triggers))
        trigger->setTemporary(true);
    return triggers;
}

bool SQLiteSchemaReader::loadTriggersForTable(SQLiteTable& table, SQLiteConnection& database, const QString& schema)
{
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(
        vtFormat("SELECT name, sql FROM %@ WHERE type IN ('trigger') AND tbl_name = :targetTable COLLATE NOCASE",
                 schemaTable(schema)),
        QVariantMap{{QStringLiteral("targetTable"), table.name()}});
    if (!cursor) {
        spdlog::error("Unable to run query to determin triggers for table: {}. Error: {}.", table.name().toStdString(),
                      database.lastErrorMessage().toStdString());
        return false;
    }
    table.setTriggers(SQLiteTableTrigger::triggersFromResultSet(*cursor));
    return true;
}
