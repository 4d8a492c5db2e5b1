#include "MySQLColumnTypes.h"

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableForeignKey.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

enum class Family { Integer, Decimal, Real, Characters, Text, Blob, Other };

struct KnownType
{
    Family family;
    // Integer types: the width in bytes; text and blob types: the most bytes a value holds.
    qint64 size;
};

// The type names MySQL knows, as the declared type's words read in lower case with single
// blanks. A name that is not here is no MySQL type.
const QHash<QString, KnownType>& knownTypes()
{
    static const QHash<QString, KnownType> types{
        {"tinyint", {Family::Integer, 1}},
        {"int1", {Family::Integer, 1}},
        {"bool", {Family::Integer, 1}},
        {"boolean", {Family::Integer, 1}},
        {"smallint", {Family::Integer, 2}},
        {"int2", {Family::Integer, 2}},
        {"mediumint", {Family::Integer, 3}},
        {"middleint", {Family::Integer, 3}},
        {"int3", {Family::Integer, 3}},
        {"int", {Family::Integer, 4}},
        {"integer", {Family::Integer, 4}},
        {"int4", {Family::Integer, 4}},
        {"bigint", {Family::Integer, 8}},
        {"int8", {Family::Integer, 8}},
        {"decimal", {Family::Decimal, 0}},
        {"dec", {Family::Decimal, 0}},
        {"numeric", {Family::Decimal, 0}},
        {"fixed", {Family::Decimal, 0}},
        {"float", {Family::Real, 0}},
        {"float4", {Family::Real, 0}},
        {"float8", {Family::Real, 0}},
        {"double", {Family::Real, 0}},
        {"double precision", {Family::Real, 0}},
        {"real", {Family::Real, 0}},
        {"char", {Family::Characters, 0}},
        {"character", {Family::Characters, 0}},
        {"nchar", {Family::Characters, 0}},
        {"national char", {Family::Characters, 0}},
        {"national character", {Family::Characters, 0}},
        {"varchar", {Family::Characters, 0}},
        {"char varying", {Family::Characters, 0}},
        {"character varying", {Family::Characters, 0}},
        {"nvarchar", {Family::Characters, 0}},
        {"national varchar", {Family::Characters, 0}},
        {"national char varying", {Family::Characters, 0}},
        {"national character varying", {Family::Characters, 0}},
        {"tinytext", {Family::Text, 255}},
        {"text", {Family::Text, 65535}},
        {"mediumtext", {Family::Text, 16777215}},
        {"long", {Family::Text, 16777215}},
        {"long varchar", {Family::Text, 16777215}},
        {"longtext", {Family::Text, 4294967295LL}},
        {"json", {Family::Text, 4294967295LL}},
        {"tinyblob", {Family::Blob, 255}},
        {"blob", {Family::Blob, 65535}},
        {"mediumblob", {Family::Blob, 16777215}},
        {"long varbinary", {Family::Blob, 16777215}},
        {"longblob", {Family::Blob, 4294967295LL}},
        {"date", {Family::Other, 0}},
        {"time", {Family::Other, 0}},
        {"datetime", {Family::Other, 0}},
        {"timestamp", {Family::Other, 0}},
        {"year", {Family::Other, 0}},
        {"bit", {Family::Other, 0}},
    };
    return types;
}

// The longest value a VARCHAR holds in utf8mb4, MySQL's limit of a row's 65,535 bytes
// shared by four bytes a character.
constexpr qint64 LongestVarchar = 16383;
constexpr qint64 LongestChar = 255;
// Integers a double holds exactly.
constexpr qint64 ExactInDouble = qint64(1) << 53;

bool isPlainSize(const QString& size)
{
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[0-9 ,+-]+")));
    return plain.match(size).hasMatch();
}

bool fitsInteger(const MySQLColumnTypes::Values& values, int bytes)
{
    if (values.integers == 0 || bytes >= 8)
        return true;
    const qint64 largest = (qint64(1) << (8 * bytes - 1)) - 1;
    return values.smallestInteger >= -largest - 1 && values.largestInteger <= largest;
}

// MySQL's widest DECIMAL(65,30) keeps 35 digits before the point and 30 after it: a
// double's 17 digits fit from 1e-13 on.
bool fitsWidestDecimal(const MySQLColumnTypes::Values& values)
{
    return values.reals == 0 || (values.largestReal < 1e35 && values.smallestReal >= 1e-13);
}

MySQLColumnTypes::Type typed(const QString& text, MySQLColumnTypes::Kind kind, qint64 longest = 0)
{
    MySQLColumnTypes::Type type;
    type.text = text;
    type.kind = kind;
    type.longest = longest;
    return type;
}

// The shortest text or blob type that holds `bytes`.
MySQLColumnTypes::Type longEnough(Family family, const MySQLColumnTypes::Values& values)
{
    const bool text = family == Family::Text;
    const QString prefix = values.longestBytes <= 65535 ? QString() : values.longestBytes <= 16777215
        ? QStringLiteral("medium")
        : QStringLiteral("long");
    return typed(prefix + (text ? QStringLiteral("text") : QStringLiteral("blob")),
                 text ? MySQLColumnTypes::Kind::Text : MySQLColumnTypes::Kind::Blob,
                 text ? values.longestText : values.longestBytes);
}

// The type the values alone ask for.
MySQLColumnTypes::Type fromValues(const MySQLColumnTypes::Values& values)
{
    using Kind = MySQLColumnTypes::Kind;
    if (values.texts == 0 && values.blobs == 0) {
        if (values.reals == 0 && values.integers > 0) {
            MySQLColumnTypes::Type type = typed(QStringLiteral("bigint"), Kind::Integer);
            type.integerBytes = 8;
            return type;
        }
        if (values.reals > 0 && (values.integers == 0
                                 || (values.smallestInteger >= -ExactInDouble && values.largestInteger <= ExactInDouble)))
            return typed(QStringLiteral("double"), Kind::Real);
    }
    if (values.blobs == 0 && values.integers == 0 && values.reals == 0)
        return typed(QStringLiteral("longtext"), Kind::Text, values.longestText);
    return typed(QStringLiteral("longblob"), Kind::Blob, values.longestBytes);
}

qint64 integerAt(const SQLiteResultCursor& cursor, int index)
{
    return cursor.value(index).toLongLong();
}

} // namespace

QString MySQLColumnTypes::integerWord(int bytes)
{
    switch (bytes) {
    case 1:
        return QStringLiteral("tinyint");
    case 2:
        return QStringLiteral("smallint");
    case 3:
        return QStringLiteral("mediumint");
    case 4:
        return QStringLiteral("int");
    default:
        return QStringLiteral("bigint");
    }
}

MySQLColumnTypes::Type MySQLColumnTypes::typeFor(const SQLiteTableColumn& column, const Values& values)
{
    const QString declared = column.dataType();
    const auto known = knownTypes().constFind(declared.simplified().toLower());
    if (known == knownTypes().cend())
        return fromValues(values);
    const std::optional<QString>& length = column.dataTypeLength();
    const bool sized = length && isPlainSize(*length);
    const QString asDeclared = sized ? QStringLiteral("%1(%2)").arg(declared, *length) : declared;
    switch (known->family) {
    case Family::Integer: {
        if (values.reals > 0 || values.texts > 0 || values.blobs > 0)
            return fromValues(values);
        Type type = typed(asDeclared, Kind::Integer);
        type.integerBytes = int(known->size);
        if (!fitsInteger(values, type.integerBytes)) {
            type.text = integerWord(8);
            type.integerBytes = 8;
        }
        return type;
    }
    case Family::Decimal:
        if (values.texts > 0 || values.blobs > 0)
            return fromValues(values);
        if (sized)
            return typed(asDeclared, Kind::Decimal);
        // Without a size MySQL keeps no fraction at all.
        return fitsWidestDecimal(values) ? typed(declared + QStringLiteral("(65,30)"), Kind::Decimal)
                                         : fromValues(values);
    case Family::Real:
        if (values.texts > 0 || values.blobs > 0)
            return fromValues(values);
        return typed(asDeclared, Kind::Real);
    case Family::Characters: {
        if (values.blobs > 0)
            return fromValues(values);
        bool isNumber = false;
        const qint64 size = sized ? length->trimmed().toLongLong(&isNumber) : 0;
        if (sized && !isNumber)
            return typed(asDeclared, Kind::Characters, values.longestText);
        const qint64 longest = sized ? std::max(size, values.longestText) : std::max<qint64>(256, values.longestText);
        if (longest > LongestVarchar)
            return longEnough(Family::Text, values);
        const bool fixed = !declared.contains(QLatin1String("var"), Qt::CaseInsensitive);
        const QString word = fixed && longest > LongestChar ? QStringLiteral("varchar") : declared;
        return typed(QStringLiteral("%1(%2)").arg(word).arg(longest), Kind::Characters, values.longestText);
    }
    case Family::Text:
    case Family::Blob: {
        const bool text = known->family == Family::Text;
        if (text && values.blobs > 0)
            return fromValues(values);
        bool isNumber = false;
        const qint64 size = sized ? length->trimmed().toLongLong(&isNumber) : 0;
        const bool fits = values.longestBytes <= known->size && (!isNumber || size >= values.longestText);
        if (!fits)
            return longEnough(known->family, values);
        return typed(asDeclared, text ? Kind::Text : Kind::Blob, text ? values.longestText : values.longestBytes);
    }
    case Family::Other:
        break;
    }
    return typed(asDeclared, Kind::Other);
}

QList<MySQLColumnTypes::Values> MySQLColumnTypes::valuesOf(const SQLiteTable& table, SQLiteConnection& database)
{
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
    QList<Values> all(columns.size());
    // Ten results a column; SQLite allows 2,000 in one statement.
    constexpr qsizetype ColumnsAtOnce = 150;
    constexpr int Results = 10;
    for (qsizetype first = 0; first < columns.size(); first += ColumnsAtOnce) {
        const qsizetype last = std::min(columns.size(), first + ColumnsAtOnce);
        QStringList results;
        for (qsizetype i = first; i < last; ++i) {
            const QString c = columns.at(i)->nameForQuery();
            results << QStringLiteral("count(CASE WHEN typeof(%1) = 'integer' THEN 1 END)").arg(c)
                    << QStringLiteral("count(CASE WHEN typeof(%1) = 'real' THEN 1 END)").arg(c)
                    << QStringLiteral("count(CASE WHEN typeof(%1) = 'text' THEN 1 END)").arg(c)
                    << QStringLiteral("count(CASE WHEN typeof(%1) = 'blob' THEN 1 END)").arg(c)
                    << QStringLiteral("min(CASE WHEN typeof(%1) = 'integer' THEN %1 END)").arg(c)
                    << QStringLiteral("max(CASE WHEN typeof(%1) = 'integer' THEN %1 END)").arg(c)
                    << QStringLiteral("max(CASE WHEN typeof(%1) = 'real' AND %1 <> 0 THEN abs(%1) END)").arg(c)
                    << QStringLiteral("min(CASE WHEN typeof(%1) = 'real' AND %1 <> 0 THEN abs(%1) END)").arg(c)
                    // length() of a text stops at its first NUL.
                    << QStringLiteral("max(CASE WHEN typeof(%1) = 'text' THEN length(replace(%1, char(0), ' ')) "
                                      "ELSE length(%1) END)")
                           .arg(c)
                    << QStringLiteral("max(length(CAST(%1 AS BLOB)))").arg(c);
        }
        auto cursor = database.executeQuery(
            QStringLiteral("SELECT %1 FROM %2").arg(results.join(QStringLiteral(", ")), table.nameForQuery()));
        if (!cursor || !cursor->next())
            continue;
        for (qsizetype i = first; i < last; ++i) {
            const int at = int((i - first) * Results);
            Values& values = all[i];
            values.integers = integerAt(*cursor, at);
            values.reals = integerAt(*cursor, at + 1);
            values.texts = integerAt(*cursor, at + 2);
            values.blobs = integerAt(*cursor, at + 3);
            values.smallestInteger = integerAt(*cursor, at + 4);
            values.largestInteger = integerAt(*cursor, at + 5);
            values.largestReal = cursor->value(at + 6).toDouble();
            values.smallestReal = cursor->value(at + 7).toDouble();
            values.longestText = integerAt(*cursor, at + 8);
            values.longestBytes = integerAt(*cursor, at + 9);
        }
    }
    return all;
}

qsizetype MySQLColumnTypes::columnNamed(const SQLiteTable& table, const QString& name)
{
    const QStringList names = table.columnNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

MySQLColumnTypes MySQLColumnTypes::forTables(const QList<const SQLiteTable*>& tables, SQLiteConnection& database)
{
    MySQLColumnTypes types;
    for (const SQLiteTable* table : tables) {
        const QList<std::shared_ptr<SQLiteTableColumn>> columns = table->columns();
        const QList<Values> values = valuesOf(*table, database);
        QList<Type> settled;
        settled.reserve(columns.size());
        for (qsizetype i = 0; i < columns.size(); ++i)
            settled << typeFor(*columns.at(i), values.value(i));
        types.m_types.insert(table, settled);
    }
    types.unifyForeignKeys(tables);
    return types;
}

void MySQLColumnTypes::unifyForeignKeys(const QList<const SQLiteTable*>& tables)
{
    const auto tableNamed = [&tables](const QString& name) -> const SQLiteTable* {
        for (const SQLiteTable* table : tables) {
            if (table->name().compare(name, Qt::CaseInsensitive) == 0)
                return table;
        }
        return nullptr;
    };

    // Groups of integer columns joined by keys, found by union-find.
    QHash<std::pair<const SQLiteTable*, qsizetype>, int> ids;
    std::vector<int> parent;
    const auto idOf = [&](const SQLiteTable* table, qsizetype column) {
        const auto key = std::make_pair(table, column);
        auto found = ids.constFind(key);
        if (found != ids.cend())
            return *found;
        const int id = int(parent.size());
        parent.push_back(id);
        ids.insert(key, id);
        return id;
    };
    const auto root = [&parent](int id) {
        while (parent[size_t(id)] != id)
            id = parent[size_t(id)] = parent[size_t(parent[size_t(id)])];
        return id;
    };
    for (const SQLiteTable* table : tables) {
        for (const std::shared_ptr<SQLiteTableForeignKey>& key : table->foreignKeys()) {
            const SQLiteTable* target = tableNamed(key->targetTableName());
            if (!target)
                continue;
            QStringList targetColumns = key->targetColumns();
            if (targetColumns.isEmpty()) {
                for (const std::shared_ptr<SQLiteTableColumn>& column : target->primaryKeys())
                    targetColumns << column->name();
            }
            const QStringList localColumns = key->localColumns();
            for (qsizetype i = 0; i < std::min(localColumns.size(), targetColumns.size()); ++i) {
                const qsizetype local = columnNamed(*table, localColumns.at(i));
                const qsizetype referenced = columnNamed(*target, targetColumns.at(i));
                if (local < 0 || referenced < 0 || m_types[table].at(local).kind != Kind::Integer
                    || m_types[target].at(referenced).kind != Kind::Integer)
                    continue;
                const int from = root(idOf(table, local));
                const int to = root(idOf(target, referenced));
                parent[size_t(from)] = to;
            }
        }
    }
    QHash<int, int> widest;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        const int bytes = m_types[it.key().first].at(it.key().second).integerBytes;
        int& width = widest[root(it.value())];
        width = std::max(width, bytes);
    }
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        Type& type = m_types[it.key().first][it.key().second];
        const int width = widest.value(root(it.value()));
        if (type.integerBytes < width) {
            type.text = integerWord(width);
            type.integerBytes = width;
        }
    }
}
