#include "MySQLColumnTypes.h"
#include "MySQLExporter.h"

#include "MySQLNames.h"
#include "SQLTableIndexColumn.h"
#include "SQLiteLexer.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"
#include "SQLiteUTF8Check.h"

#include <QRegularExpression>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <vector>

namespace {

enum class Family { Integer, Decimal, Real, Characters, Text, Blob, Date, DateTime, Time, Year, Bit };

struct KnownType
{
    Family family;
    // Integer types: the width in bytes; text and blob types: the most bytes a value holds.
    qint64 size;
};

// The type names MySQL knows, as the declared type's words read in lower case with single
// blanks. A name that is not here is no MySQL type. JSON is left out: MySQL refuses text
// that is no JSON and writes the rest again in its own form.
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
        {"tinyblob", {Family::Blob, 255}},
        {"blob", {Family::Blob, 65535}},
        {"mediumblob", {Family::Blob, 16777215}},
        {"long varbinary", {Family::Blob, 16777215}},
        {"longblob", {Family::Blob, 4294967295LL}},
        {"date", {Family::Date, 0}},
        {"time", {Family::Time, 0}},
        {"datetime", {Family::DateTime, 0}},
        {"timestamp", {Family::DateTime, 0}},
        {"year", {Family::Year, 0}},
        {"bit", {Family::Bit, 0}},
    };
    return types;
}

const KnownType* knownType(const SQLiteTableColumn& column)
{
    const auto known = knownTypes().constFind(column.dataType().simplified().toLower());
    return known == knownTypes().cend() ? nullptr : &*known;
}

// The longest value a VARCHAR holds in utf8mb4, MySQL's limit of a row's 65,535 bytes
// shared by four bytes a character.
constexpr qint64 LongestVarchar = 16383;
// Integers a double holds exactly.
constexpr qint64 ExactInDouble = qint64(1) << 53;
// The most bytes of one key, and what a character of utf8mb4 counts in it.
constexpr qint64 LongestKey = 3072;
constexpr qint64 BytesPerCharacter = 4;
// What a DECIMAL(65,30) takes in a key, the most of any number.
constexpr qint64 DecimalKeyBytes = 32;

bool isPlainSize(const QString& size)
{
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[0-9 ,+-]+")));
    return plain.match(size).hasMatch();
}

// The number of a size of one number; 0 when there is none.
qint64 sizeNumber(const std::optional<QString>& length)
{
    if (!length || !isPlainSize(*length))
        return 0;
    bool isNumber = false;
    const qint64 size = length->trimmed().toLongLong(&isNumber);
    return isNumber ? size : 0;
}

struct DecimalSize
{
    int digits = 0;
    int scale = 0;
};

// The precision and scale of a DECIMAL size MySQL takes; none for another size.
std::optional<DecimalSize> decimalSize(const std::optional<QString>& length)
{
    if (!length || !isPlainSize(*length))
        return std::nullopt;
    const QStringList parts = length->split(QLatin1Char(','));
    if (parts.size() > 2)
        return std::nullopt;
    bool digitsRead = false;
    bool scaleRead = true;
    DecimalSize size;
    size.digits = parts.at(0).trimmed().toInt(&digitsRead);
    if (parts.size() == 2)
        size.scale = parts.at(1).trimmed().toInt(&scaleRead);
    if (!digitsRead || !scaleRead || size.digits < 1 || size.digits > 65 || size.scale < 0 || size.scale > 30
        || size.scale > size.digits)
        return std::nullopt;
    return size;
}

// The SQL condition that the value `v`, not NULL, is one the type declared for `column`
// does not hold exactly; empty when the counts of each storage class tell it.
QString misfitCondition(const SQLiteTableColumn& column, const QString& v)
{
    const KnownType* known = knownType(column);
    if (!known)
        return {};
    const auto textOf = [&v](const QString& function) {
        return QStringLiteral("typeof(%1) <> 'text' OR %1 IS NOT %2(%1, '+0 days')").arg(v, function);
    };
    switch (known->family) {
    case Family::Decimal: {
        const std::optional<DecimalSize> size = decimalSize(column.dataTypeLength());
        if (!size)
            return {};
        // Digits before the point beyond its precision less its scale; after the point, any
        // beyond its scale, which MySQL would round away.
        return QStringLiteral("typeof(%1) IN ('integer', 'real') AND (%1 >= 1e%2 OR %1 <= -1e%2 "
                              "OR (typeof(%1) = 'real' AND %1 <> round(%1, %3)))")
            .arg(v, QString::number(size->digits - size->scale), QString::number(size->scale));
    }
    // Only the text SQLite's own functions write again unchanged: a day that exists, no
    // fraction of a second MySQL would round.
    case Family::Date:
        return textOf(QStringLiteral("date"));
    case Family::DateTime:
        return textOf(QStringLiteral("datetime"));
    case Family::Time:
        return textOf(QStringLiteral("time"));
    case Family::Year:
        return QStringLiteral("typeof(%1) <> 'integer' OR %1 < 1901 OR %1 > 2155").arg(v);
    case Family::Bit: {
        const qint64 bits = column.dataTypeLength() ? sizeNumber(column.dataTypeLength()) : 1;
        if (bits < 1 || bits > 64)
            return QStringLiteral("1");
        const QString below = bits < 63 ? QStringLiteral(" OR %1 >= %2").arg(v, QString::number(qint64(1) << bits)) : QString();
        return QStringLiteral("typeof(%1) <> 'integer' OR %1 < 0%2").arg(v, below);
    }
    default:
        return {};
    }
}

// What one pass reads of the values `v` of a column, in the order of Values; the texts
// that are not plain only where `plain` asks (a GLOB of every text is not cheap).
QStringList aggregates(const QString& v, const QString& misfit, bool plain)
{
    return {QStringLiteral("count(CASE WHEN typeof(%1) = 'integer' THEN 1 END)").arg(v),
            QStringLiteral("count(CASE WHEN typeof(%1) = 'real' THEN 1 END)").arg(v),
            QStringLiteral("count(CASE WHEN typeof(%1) = 'text' THEN 1 END)").arg(v),
            QStringLiteral("count(CASE WHEN typeof(%1) = 'blob' THEN 1 END)").arg(v),
            QStringLiteral("min(CASE WHEN typeof(%1) = 'integer' THEN %1 END)").arg(v),
            QStringLiteral("max(CASE WHEN typeof(%1) = 'integer' THEN %1 END)").arg(v),
            QStringLiteral("max(CASE WHEN typeof(%1) = 'real' AND %1 <> 0 THEN abs(%1) END)").arg(v),
            QStringLiteral("min(CASE WHEN typeof(%1) = 'real' AND %1 <> 0 THEN abs(%1) END)").arg(v),
            // length() of a text stops at its first NUL.
            QStringLiteral("max(CASE WHEN typeof(%1) = 'text' THEN length(replace(%1, char(0), ' ')) "
                           "ELSE length(%1) END)")
                .arg(v),
            QStringLiteral("max(length(CAST(%1 AS BLOB)))").arg(v),
            misfit.isEmpty() ? QStringLiteral("0")
                             : QStringLiteral("count(CASE WHEN %1 IS NOT NULL AND (%2) THEN 1 END)").arg(v, misfit),
            QStringLiteral("count(*) - count(%1)").arg(v),
            // GLOB stops at a NUL, which is no plain character either.
            plain ? QStringLiteral("count(CASE WHEN typeof(%1) = 'text' AND (%1 GLOB '*[^' || char(9, 10, 11, 12, 13) || "
                                   "' -~]*' OR instr(%1, char(0)) > 0) THEN 1 END)")
                        .arg(v)
                  : QStringLiteral("0"),
            QStringLiteral("count(CASE WHEN typeof(%1) = 'text' AND NOT %2(%1) THEN 1 END)").arg(v, SQLiteUTF8Check::FunctionName)};
}
constexpr int AggregateCount = 14;

// The collation SQLite gives `column` of `table`, without COLLATE; a view's column has
// only the model's.
QString declaredCollation(const SQLiteTable& table, const SQLiteTableColumn& column, SQLiteConnection& database)
{
    if (SQLiteConnection::ColumnMetadata metadata; database.columnMetadata(QString(), table.name(), column.name(), &metadata))
        return metadata.collation;
    static const QRegularExpression keyword(QStringLiteral(R"(^\s*COLLATE\s+)"), QRegularExpression::CaseInsensitiveOption);
    return SQLiteTable::unescapeTableNamed(QString(column.collation()).remove(keyword).trimmed());
}

// Whether MySQL may compare `column` ignoring case: it is declared NOCASE, or it
// references another column, which may be.
bool mayIgnoreCase(const SQLiteTable& table, const SQLiteTableColumn& column, SQLiteConnection& database)
{
    const QList<std::shared_ptr<SQLiteTableForeignKey>> keys = table.foreignKeys();
    return declaredCollation(table, column, database).compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0
        || std::any_of(keys.cbegin(), keys.cend(),
                       [&](const auto& key) {
                           const QStringList local = key->localColumns();
                           return std::any_of(local.cbegin(), local.cend(), [&](const QString& name) {
                               return SQLiteLexer::sameText(name, column.name());
                           });
                       });
}

MySQLColumnTypes::Values valuesAt(const SQLiteResultCursor& cursor, int at)
{
    const auto integer = [&cursor](int index) { return cursor.value(index).toLongLong(); };
    MySQLColumnTypes::Values values;
    values.integers = integer(at);
    values.reals = integer(at + 1);
    values.texts = integer(at + 2);
    values.blobs = integer(at + 3);
    values.smallestInteger = integer(at + 4);
    values.largestInteger = integer(at + 5);
    values.largestReal = cursor.value(at + 6).toDouble();
    values.smallestReal = cursor.value(at + 7).toDouble();
    values.longestText = integer(at + 8);
    values.longestBytes = integer(at + 9);
    values.misfits = integer(at + 10);
    values.nulls = integer(at + 11);
    values.unplainTexts = integer(at + 12);
    values.undecodedTexts = integer(at + 13);
    return values;
}

// A DEFAULT that is one literal, as SQLite reports it (without its parentheses).
bool isLiteral(const QString& text)
{
    static const QRegularExpression literal(
        QRegularExpression::anchoredPattern(
            QStringLiteral(R"(\s*(NULL|TRUE|FALSE|[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?|0[xX][0-9a-fA-F]{1,16})"
                           R"(|'([^']|'')*'|[xX]'([0-9a-fA-F]{2})*')\s*)")),
        QRegularExpression::CaseInsensitiveOption);
    return literal.match(text).hasMatch();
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

MySQLColumnTypes::Type typed(const QString& text, MySQLColumnTypes::Kind kind, qint64 longest = 0, qint64 capacity = 0)
{
    MySQLColumnTypes::Type type;
    type.text = text;
    type.kind = kind;
    type.longest = longest;
    type.capacity = capacity;
    return type;
}

// A text or blob type of `bytes` bytes at most.
MySQLColumnTypes::Type sizedText(Family family, const QString& text, qint64 bytes, const MySQLColumnTypes::Values& values)
{
    if (family == Family::Text)
        return typed(text, MySQLColumnTypes::Kind::Text, values.longestText, bytes / BytesPerCharacter);
    return typed(text, MySQLColumnTypes::Kind::Blob, values.longestBytes, bytes);
}

// The shortest text or blob type that holds the values.
MySQLColumnTypes::Type longEnough(Family family, const MySQLColumnTypes::Values& values)
{
    const bool text = family == Family::Text;
    const auto [prefix, bytes] = values.longestBytes <= 65535 ? std::pair(QString(), qint64(65535))
        : values.longestBytes <= 16777215                  ? std::pair(QStringLiteral("medium"), qint64(16777215))
                                                           : std::pair(QStringLiteral("long"), qint64(4294967295LL));
    return sizedText(family, prefix + (text ? QStringLiteral("text") : QStringLiteral("blob")), bytes, values);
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
        return sizedText(Family::Text, QStringLiteral("longtext"), 4294967295LL, values);
    return sizedText(Family::Blob, QStringLiteral("longblob"), 4294967295LL, values);
}

// What a column that is not text or bytes takes of a key.
qint64 keyBytes(const MySQLColumnTypes::Type& type)
{
    switch (type.kind) {
    case MySQLColumnTypes::Kind::Integer:
        return type.integerBytes;
    case MySQLColumnTypes::Kind::Decimal:
        return DecimalKeyBytes;
    default:
        return 8;
    }
}

qint64 bytesPerUnit(const MySQLColumnTypes::Type& type)
{
    return type.kind == MySQLColumnTypes::Kind::Characters || type.kind == MySQLColumnTypes::Kind::Text
        ? BytesPerCharacter
        : 1;
}

// How the bytes of one key are shared among its text and blob columns.
struct Allocation
{
    // Per column of the key: its bytes (0 for a column of another kind or no column).
    QList<qint64> bytes;
    // Whether every value held now fits its column's share whole.
    bool holdsValues = true;
    // Per column: whether its values alone ask for more than an even share.
    QList<bool> aboveLevel;
};

// Shares the bytes of a key on `members` (null where a name is no column): first what
// each column's longest value takes, then evenly up to what each column can hold. Where
// the longest values together take more than there is, the shortest are held whole and
// the others share the rest evenly.
Allocation allocate(const QList<const MySQLColumnTypes::Type*>& members)
{
    qint64 fixed = 0;
    QList<qint64> least(members.size(), 0);
    QList<qint64> most(members.size(), 0);
    QList<bool> isString(members.size(), false);
    for (qsizetype i = 0; i < members.size(); ++i) {
        const MySQLColumnTypes::Type* member = members.at(i);
        if (!member)
            continue;
        if (!member->isString()) {
            fixed += keyBytes(*member);
            continue;
        }
        isString[i] = true;
        const qint64 unit = bytesPerUnit(*member);
        least[i] = member->longest * unit;
        most[i] = std::max(least.at(i), member->capacity * unit);
    }
    const qint64 budget = std::max<qint64>(0, LongestKey - fixed);
    qint64 leastTotal = 0;
    for (qsizetype i = 0; i < members.size(); ++i)
        leastTotal += least.at(i);
    Allocation allocation;
    allocation.holdsValues = leastTotal <= budget;
    const auto share = [&](qsizetype i, qint64 level) {
        return allocation.holdsValues ? std::clamp(level, least.at(i), most.at(i)) : std::min(level, least.at(i));
    };
    const auto total = [&](qint64 level) {
        qint64 sum = 0;
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (isString.at(i))
                sum += share(i, level);
        }
        return sum;
    };
    // The highest even level the budget allows.
    qint64 low = 0;
    qint64 high = budget;
    while (low < high) {
        const qint64 middle = (low + high + 1) / 2;
        if (total(middle) <= budget)
            low = middle;
        else
            high = middle - 1;
    }
    allocation.bytes.resize(members.size());
    allocation.aboveLevel.resize(members.size());
    for (qsizetype i = 0; i < members.size(); ++i) {
        allocation.bytes[i] = isString.at(i) ? share(i, low) : 0;
        allocation.aboveLevel[i] = least.at(i) > low;
    }
    return allocation;
}


const SQLiteTable* tableNamed(const QList<const SQLiteTable*>& tables, const QString& name)
{
    for (const SQLiteTable* table : tables) {
        if (SQLiteLexer::sameText(table->name(), name))
            return table;
    }
    return nullptr;
}

// Calls `visit` for each pair of columns a foreign key joins among `tables`: the
// referencing table and its column's position, the referenced table and its column's.
void forEachJoinedPair(const QList<const SQLiteTable*>& tables, SQLiteConnection& database,
                       const std::function<void(const SQLiteTable*, qsizetype, const SQLiteTable*, qsizetype)>& visit)
{
    for (const SQLiteTable* table : tables) {
        for (const std::shared_ptr<SQLiteTableForeignKey>& key : table->foreignKeys()) {
            const SQLiteTable* target = tableNamed(tables, key->targetTableName());
            if (!target)
                continue;
            const QStringList targetColumns = MySQLColumnTypes::referencedColumns(*key, database);
            const QStringList localColumns = key->localColumns();
            for (qsizetype i = 0; i < std::min(localColumns.size(), targetColumns.size()); ++i) {
                const qsizetype local = MySQLColumnTypes::columnNamed(*table, localColumns.at(i));
                const qsizetype referenced = MySQLColumnTypes::columnNamed(*target, targetColumns.at(i));
                if (local >= 0 && referenced >= 0)
                    visit(table, local, target, referenced);
            }
        }
    }
}

} // namespace

bool MySQLColumnTypes::Type::isText() const
{
    return kind == Kind::Characters || kind == Kind::Text;
}

bool MySQLColumnTypes::Type::isString() const
{
    return kind == Kind::Characters || kind == Kind::Binary || kind == Kind::Text || kind == Kind::Blob;
}

MySQLColumnTypes::Values MySQLColumnTypes::Values::undecodedAsBlobs() const
{
    Values asBytes = *this;
    asBytes.texts -= undecodedTexts;
    asBytes.blobs += undecodedTexts;
    asBytes.undecodedTexts = 0;
    return asBytes;
}

MySQLColumnTypes::Values MySQLColumnTypes::Values::with(const Values& other) const
{
    // The smallest magnitude of reals other than zero, 0 standing for none.
    const auto smallest = [](double a, double b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); };
    Values both;
    both.integers = integers + other.integers;
    both.reals = reals + other.reals;
    both.texts = texts + other.texts;
    both.blobs = blobs + other.blobs;
    both.smallestInteger = integers == 0 ? other.smallestInteger
        : other.integers == 0            ? smallestInteger
                                         : std::min(smallestInteger, other.smallestInteger);
    both.largestInteger = integers == 0 ? other.largestInteger
        : other.integers == 0           ? largestInteger
                                        : std::max(largestInteger, other.largestInteger);
    both.largestReal = std::max(largestReal, other.largestReal);
    both.smallestReal = smallest(smallestReal, other.smallestReal);
    both.longestText = std::max(longestText, other.longestText);
    both.longestBytes = std::max(longestBytes, other.longestBytes);
    both.misfits = misfits + other.misfits;
    both.nulls = nulls;
    both.unplainTexts = unplainTexts + other.unplainTexts;
    both.undecodedTexts = undecodedTexts + other.undecodedTexts;
    return both;
}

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
    // MySQL keeps the bytes of a text that is not UTF-8 only in a column of bytes.
    if (values.undecodedTexts > 0)
        return typeFor(column, values.undecodedAsBlobs());
    const QString declared = column.dataType();
    const KnownType* known = knownType(column);
    if (!known)
        return fromValues(values);
    const std::optional<QString>& length = column.dataTypeLength();
    const bool sized = length && isPlainSize(*length);
    const QString asDeclared = sized ? QStringLiteral("%1(%2)").arg(declared, *length) : declared;
    // Whether every value is one of the declared type.
    const bool fits = values.misfits == 0;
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
            return decimalSize(length) && fits ? typed(asDeclared, Kind::Decimal) : fromValues(values);
        // Without a size MySQL keeps no fraction at all.
        return fitsWidestDecimal(values) ? typed(declared + QStringLiteral("(65,30)"), Kind::Decimal)
                                         : fromValues(values);
    case Family::Real:
        if (values.texts > 0 || values.blobs > 0)
            return fromValues(values);
        // A FLOAT of MySQL keeps 4 bytes, and a size rounds to its digits.
        return typed(QStringLiteral("double"), Kind::Real);
    case Family::Characters: {
        if (values.blobs > 0)
            return fromValues(values);
        const qint64 size = sizeNumber(length);
        const qint64 longest = size > 0 ? std::max(size, values.longestText) : std::max<qint64>(256, values.longestText);
        if (longest > LongestVarchar)
            return longEnough(Family::Text, values);
        // MySQL's CHAR drops the trailing blanks of its values.
        return typed(QStringLiteral("varchar(%1)").arg(longest), Kind::Characters, values.longestText, longest);
    }
    case Family::Text:
    case Family::Blob: {
        const bool text = known->family == Family::Text;
        if (text && values.blobs > 0)
            return fromValues(values);
        const qint64 size = sizeNumber(length);
        if (values.longestBytes > known->size || (size > 0 && size < values.longestText))
            return longEnough(known->family, values);
        return sizedText(known->family, asDeclared, known->size, values);
    }
    case Family::Date:
    case Family::Time:
    case Family::Year:
    case Family::Bit:
        return fits ? typed(asDeclared, Kind::Other) : fromValues(values);
    case Family::DateTime:
        if (!fits)
            return fromValues(values);
        // MySQL's TIMESTAMP moves its values with the session's time zone.
        return typed(sized ? QStringLiteral("datetime(%1)").arg(*length) : QStringLiteral("datetime"), Kind::Other);
    }
    return typed(asDeclared, Kind::Other);
}

QList<MySQLColumnTypes::Values> MySQLColumnTypes::valuesOf(const SQLiteTable& table, SQLiteConnection& database)
{
    // The reading counts the texts that are not UTF-8 with the connection's check of them.
    if (!SQLiteUTF8Check::install(database))
        spdlog::error("The check of UTF-8 texts cannot be added to the connection: {}",
                      database.lastErrorMessage().toStdString());
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
    QList<Values> all(columns.size());
    // Eleven results a column; SQLite allows 2,000 in one statement.
    constexpr qsizetype ColumnsAtOnce = 150;
    for (qsizetype first = 0; first < columns.size(); first += ColumnsAtOnce) {
        const qsizetype last = std::min(columns.size(), first + ColumnsAtOnce);
        QStringList results;
        for (qsizetype i = first; i < last; ++i) {
            const QString c = columns.at(i)->nameForQuery();
            results << aggregates(c, misfitCondition(*columns.at(i), c), mayIgnoreCase(table, *columns.at(i), database));
        }
        auto cursor = database.executeQuery(
            QStringLiteral("SELECT %1 FROM %2").arg(results.join(QStringLiteral(", ")), table.nameForQuery()));
        if (!cursor || !cursor->next()) {
            spdlog::error("The values of “{}” cannot be read: {}", table.name().toStdString(),
                          database.lastErrorMessage().toStdString());
            continue;
        }
        for (qsizetype i = first; i < last; ++i)
            all[i] = valuesAt(*cursor, int((i - first) * AggregateCount));
    }
    return all;
}

QList<MySQLColumnTypes::UniqueConstraint> MySQLColumnTypes::readUniqueConstraints(const SQLiteTable& table,
                                                                                   SQLiteConnection& database)
{
    QList<UniqueConstraint> constraints;
    auto cursor = database.executeQuery(
        QStringLiteral("SELECT l.name, i.name FROM pragma_index_list(?) AS l, pragma_index_info(l.name) AS i "
                       "WHERE l.origin = 'u' ORDER BY l.seq DESC, i.seqno"),
        {table.name()});
    while (cursor && cursor->next()) {
        const QString name = cursor->value(0).toString();
        if (constraints.isEmpty() || constraints.constLast().name != name)
            constraints << UniqueConstraint{name, {}};
        constraints.last().columns << cursor->value(1).toString();
    }
    return constraints;
}

QStringList MySQLColumnTypes::referencedColumns(const SQLiteTableForeignKey& key, SQLiteConnection& database)
{
    QStringList columns = key.targetColumns();
    if (!columns.isEmpty())
        return columns;
    if (const std::shared_ptr<SQLiteTable> target = key.targetTable()) {
        for (const std::shared_ptr<SQLiteTableColumn>& column : target->primaryKeys())
            columns << column->name();
    }
    if (columns.isEmpty()) {
        auto cursor = database.executeQuery(
            QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"), {key.targetTableName()});
        while (cursor && cursor->next())
            columns << cursor->value(0).toString();
    }
    return columns;
}

MySQLColumnTypes::Key MySQLColumnTypes::keyOn(const SQLiteTable& table, const QList<Type>& types,
                                               const QStringList& names,
                                               const std::function<QString(const QString&)>& written)
{
    QList<const Type*> members;
    for (const QString& name : names) {
        const qsizetype at = columnNamed(table, name);
        members << (at >= 0 && at < types.size() ? &types.at(at) : nullptr);
    }
    const Allocation allocation = allocate(members);
    Key key;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString part = written(names.at(i));
        if (const Type* type = members.at(i); type && type->isString()) {
            const qint64 most = allocation.bytes.at(i) / bytesPerUnit(*type);
            const bool sized = type->kind == Kind::Characters || type->kind == Kind::Binary;
            if (!sized || type->capacity > most) {
                // MySQL keys a TEXT or BLOB only by a prefix, and one no longer than the column.
                const qint64 prefix = std::clamp<qint64>(type->capacity, 1, std::max<qint64>(1, most));
                part += QStringLiteral("(%1)").arg(prefix);
                key.prefixes.append({names.at(i), prefix});
                key.cutsValues = key.cutsValues || type->longest > prefix;
            }
        }
        key.parts << part;
    }
    return key;
}

bool MySQLColumnTypes::joinable(const Type& local, const Type& referenced, QString* reason)
{
    bool same = local.kind == referenced.kind;
    switch (local.kind) {
    case Kind::Integer:
        same = same && local.integerBytes == referenced.integerBytes;
        break;
    case Kind::Characters:
        if (same && local.collation != referenced.collation) {
            if (reason)
                *reason = QStringLiteral("one compares text ignoring the case of letters or trailing blanks, and the "
                                         "other does not");
            return false;
        }
        break;
    case Kind::Binary:
    case Kind::Real:
        break;
    case Kind::Text:
    case Kind::Blob:
        same = false;
        break;
    case Kind::Decimal:
    case Kind::Other:
        same = same && local.text.compare(referenced.text, Qt::CaseInsensitive) == 0;
        break;
    }
    if (!same && reason)
        *reason = QStringLiteral("their types differ (%1 and %2)").arg(local.text, referenced.text);
    return same;
}

QString MySQLColumnTypes::collationClause(Collation collation)
{
    switch (collation) {
    case Collation::NoCase:
        // Both ignore case but not accents and keep trailing blanks; the older servers,
        // which have no such collation, keep the table's.
        return QStringLiteral(" /*M!101000 COLLATE utf8mb4_uca1400_nopad_as_ci*/ /*!80017 COLLATE utf8mb4_0900_as_ci*/");
    case Collation::RTrim:
        // Pads with blanks, as every server's utf8mb4_bin does.
        return QStringLiteral(" COLLATE utf8mb4_bin");
    case Collation::Binary:
        break;
    }
    return QStringLiteral(" /*M!100202 COLLATE utf8mb4_nopad_bin*/ /*!80017 COLLATE utf8mb4_0900_bin*/");
}

QList<MySQLColumnTypes::Type> MySQLColumnTypes::typesOfTableNamed(const QString& name) const
{
    for (auto it = m_types.cbegin(); it != m_types.cend(); ++it) {
        if (SQLiteLexer::sameText(it.key()->name(), name))
            return it.value();
    }
    return {};
}

bool MySQLColumnTypes::mixesStorageClasses(const SQLiteTable& table, qsizetype column) const
{
    const QList<Type> types = m_types.value(&table);
    const QList<Values> values = m_values.value(&table);
    if (column < 0 || column >= types.size() || column >= values.size() || !types.at(column).isString())
        return false;
    const Values& held = values.at(column);
    const int classes = int(held.integers + held.reals > 0) + int(held.texts > 0) + int(held.blobs > 0);
    return classes > 1;
}

bool MySQLColumnTypes::numbersRows(const SQLiteTable& table, qsizetype column) const
{
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
    if (column < 0 || column >= columns.size())
        return false;
    return columns.at(column)->autoIncrement() || m_rowIds.value(&table, -1) == column;
}

qsizetype MySQLColumnTypes::columnNamed(const SQLiteTable& table, const QString& name)
{
    const QStringList names = table.columnNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (SQLiteLexer::sameText(names.at(i), name))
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
        // The id an AUTOINCREMENT table gives out next: its column's type must hold it too.
        const std::optional<qint64> nextId = MySQLExporter::nextAutoIncrement(*table, database);
        QList<Type> settled;
        QList<Values> held;
        settled.reserve(columns.size());
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const SQLiteTableColumn& column = *columns.at(i);
            Values withDefault = values.value(i);
            std::optional<QVariant> defaultValue;
            const std::optional<QString>& text = column.defaultValue();
            const bool now = text && text->trimmed().compare(QLatin1String("CURRENT_TIMESTAMP"), Qt::CaseInsensitive) == 0;
            if (text && !now && isLiteral(*text)) {
                // The default counts as one more value of the column.
                auto cursor = database.executeQuery(
                    QStringLiteral("SELECT %1, v FROM (SELECT %2 AS v)")
                        .arg(aggregates(QStringLiteral("v"), misfitCondition(column, QStringLiteral("v")),
                                        mayIgnoreCase(*table, column, database))
                                 .join(QStringLiteral(", ")),
                             *text));
                if (cursor && cursor->next()) {
                    withDefault = withDefault.with(valuesAt(*cursor, 0));
                    defaultValue = cursor->value(AggregateCount);
                }
            }
            if (column.autoIncrement() && nextId) {
                Values counter;
                counter.integers = 1;
                counter.smallestInteger = counter.largestInteger = *nextId;
                withDefault = withDefault.with(counter);
            }
            const qint64 undecoded = withDefault.undecodedTexts;
            // Counted as blobs from here on, also where keys and foreign keys settle types.
            withDefault = withDefault.undecodedAsBlobs();
            Type type = typeFor(column, withDefault);
            if (undecoded > 0)
                types.m_notices << QStringLiteral("“%1”: %2 of “%3” %4 not UTF-8, which a MySQL text column refuses; the "
                                                  "column holds bytes in MySQL, so that they load whole.")
                                       .arg(table->name(),
                                            undecoded == 1 ? QStringLiteral("a text")
                                                           : QStringLiteral("%1 texts").arg(undecoded),
                                            column.name(), undecoded == 1 ? QStringLiteral("is") : QStringLiteral("are"));
            const bool nullDefault = defaultValue && (!defaultValue->isValid() || defaultValue->isNull());
            if (defaultValue && !column.autoIncrement() && !(nullDefault && !column.allowsNulls()))
                type.defaultValue = defaultValue;
            type.defaultsToNow = now && type.text == QLatin1String("datetime");
            if (text && !type.defaultValue && !type.defaultsToNow && !column.autoIncrement() && !nullDefault) {
                types.m_notices << QStringLiteral("“%1”: the default of “%2” (%3) has no MySQL form in a column of type %4; "
                                                  "it is left out.")
                                       .arg(table->name(), column.name(), text->trimmed(), type.text);
            }
            settled << type;
            held << withDefault;
        }
        types.m_types.insert(table, settled);
        types.m_values.insert(table, held);
        types.m_uniqueConstraints.insert(table, readUniqueConstraints(*table, database));
        types.settleCollations(*table, database);

        // MySQL's primary key holds no NULL: a key that does is written as a UNIQUE one,
        // which lets NULLs repeat as SQLite's key does.
        const QList<std::shared_ptr<SQLiteTableColumn>> primaryKey = table->primaryKeys();
        const bool holdsNull = std::any_of(primaryKey.cbegin(), primaryKey.cend(), [&](const auto& column) {
            return held.value(columnNamed(*table, column->name())).nulls > 0;
        });
        // An INTEGER PRIMARY KEY, which has no index, holds no NULL.
        if (const QString name = primaryKey.isEmpty() ? QString() : primaryKeyIndexName(*table, database); !name.isEmpty())
            types.m_primaryKeyNames.insert(table, name);
        if (holdsNull && types.m_primaryKeyNames.contains(table)) {
            UniqueConstraint key{types.m_primaryKeyNames.value(table), {}};
            for (const std::shared_ptr<SQLiteTableColumn>& column : primaryKey)
                key.columns << column->name();
            types.m_uniqueConstraints[table].prepend(key);
            types.m_nullablePrimaryKeys.insert(table);
            types.m_notices << QStringLiteral("“%1”: its primary key holds NULL, which MySQL's does not; it is written as a "
                                              "UNIQUE key, and its columns take NULL.")
                                   .arg(table->name());
        }
        // A rowid table's only key column without an index of its own is its rowid, which
        // SQLite numbers where a row comes without one and the column has no default.
        if (primaryKey.size() == 1 && !table->withoutRowId() && !types.m_primaryKeyNames.contains(table)) {
            if (!primaryKey.first()->defaultValue())
                types.m_rowIds.insert(table, columnNamed(*table, primaryKey.first()->name()));
        }
    }
    // Kinds and collations first, then integers, so that the keys are fitted with the
    // widths they end with; then the texts and blobs the keys have made VARCHAR and
    // VARBINARY.
    types.matchForeignKeys(tables, database);
    types.unifyForeignKeys(tables, database);
    types.fitKeys(tables, database);
    types.unifyForeignKeys(tables, database);
    return types;
}

QString MySQLColumnTypes::primaryKeyIndexName(const SQLiteTable& table, SQLiteConnection& database)
{
    auto cursor =
        database.executeQuery(QStringLiteral("SELECT name FROM pragma_index_list(?) WHERE origin = 'pk'"), {table.name()});
    return cursor && cursor->next() ? cursor->value(0).toString() : QString();
}

void MySQLColumnTypes::settleCollations(const SQLiteTable& table, SQLiteConnection& database)
{
    // The collation each full unique key compares each of its columns by; partial keys and
    // keys on expressions are no unique keys in MySQL.
    struct UniqueKey
    {
        QString name;
        bool whole = true;
        QList<std::pair<QString, QString>> columns;
    };
    QList<UniqueKey> keys;
    auto cursor = database.executeQuery(
        QStringLiteral("SELECT l.name, l.partial, x.name, x.coll FROM pragma_index_list(?) AS l, "
                       "pragma_index_xinfo(l.name) AS x WHERE l.\"unique\" AND x.key ORDER BY l.seq, x.seqno"),
        {table.name()});
    while (cursor && cursor->next()) {
        const QString name = cursor->value(0).toString();
        if (keys.isEmpty() || keys.constLast().name != name)
            keys.append({name, cursor->value(1).toLongLong() == 0, {}});
        if (cursor->value(2).isNull())
            keys.last().whole = false;
        keys.last().columns.append({cursor->value(2).toString(), cursor->value(3).toString().toUpper()});
    }
    QHash<QString, QSet<QString>>& collations = m_keyCollations[&table];
    for (const UniqueKey& key : std::as_const(keys)) {
        if (!key.whole)
            continue;
        for (const auto& [column, collation] : key.columns)
            collations[MySQLNames::sqliteKey(column)].insert(collation);
    }

    const auto declared = [](const QString& name) {
        if (name.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0)
            return Collation::NoCase;
        if (name.compare(QLatin1String("RTRIM"), Qt::CaseInsensitive) == 0)
            return Collation::RTrim;
        return Collation::Binary;
    };
    const auto ignores = [](Collation collation) {
        return collation == Collation::NoCase ? QStringLiteral("the case of ASCII letters (COLLATE NOCASE)")
                                              : QStringLiteral("trailing blanks (COLLATE RTRIM)");
    };
    QList<Type>& types = m_types[&table];
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
    for (qsizetype i = 0; i < columns.size() && i < types.size(); ++i) {
        Type& type = types[i];
        if (!type.isText())
            continue;
        const Collation wanted = declared(declaredCollation(table, *columns.at(i), database));
        if (wanted != Collation::Binary) {
            if (canCompareAs(table, i, wanted)) {
                type.collation = wanted;
            } else {
                const bool beyondASCII = wanted == Collation::NoCase && m_values.value(&table).value(i).unplainTexts > 0;
                m_notices << QStringLiteral("“%1”: “%2” ignores %3 in SQLite but not in MySQL, because %4.")
                                 .arg(table.name(), columns.at(i)->name(), ignores(wanted),
                                      beyondASCII ? QStringLiteral("it holds text other than printable ASCII")
                                                  : QStringLiteral("a unique key on it compares it otherwise"));
            }
        }
        // A unique key that compares the column otherwise than the column does.
        for (const UniqueKey& key : std::as_const(keys)) {
            if (!key.whole)
                continue;
            for (const auto& [column, collation] : key.columns) {
                const Collation byKey = declared(collation);
                if (SQLiteLexer::sameText(column, columns.at(i)->name()) && byKey != Collation::Binary
                    && byKey != type.collation && wanted == type.collation) {
                    m_notices << QStringLiteral("“%1”: the unique key “%2” ignores %3 in “%4”, and MySQL's does not.")
                                     .arg(table.name(), key.name, ignores(byKey), columns.at(i)->name());
                }
            }
        }
    }
}

bool MySQLColumnTypes::canCompareAs(const SQLiteTable& table, qsizetype column, Collation collation) const
{
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
    if (column < 0 || column >= columns.size())
        return false;
    const QSet<QString> byKeys = m_keyCollations.value(&table).value(MySQLNames::sqliteKey(columns.at(column)->name()));
    const QString name = collation == Collation::NoCase ? QStringLiteral("NOCASE")
        : collation == Collation::RTrim                 ? QStringLiteral("RTRIM")
                                                        : QStringLiteral("BINARY");
    if (std::any_of(byKeys.cbegin(), byKeys.cend(), [&](const QString& byKey) { return byKey != name; }))
        return false;
    // MySQL's collations that ignore case fold more than ASCII letters, and MySQL 8's
    // ignores control characters.
    return collation != Collation::NoCase || m_values.value(&table).value(column).unplainTexts == 0;
}

void MySQLColumnTypes::fitKeys(const QList<const SQLiteTable*>& tables, SQLiteConnection& database)
{
    // The bytes of the tightest key each text or blob column is in, and the columns that
    // stay text or blob: in some key their values take more than an even share.
    QHash<std::pair<const SQLiteTable*, qsizetype>, qint64> limits;
    QSet<std::pair<const SQLiteTable*, qsizetype>> staying;
    const auto inKey = [&](const SQLiteTable* table, const QStringList& names) {
        const QList<Type>& types = m_types[table];
        QList<qsizetype> at;
        QList<const Type*> members;
        for (const QString& name : names) {
            at << columnNamed(*table, name);
            members << (at.constLast() >= 0 && at.constLast() < types.size() ? &types.at(at.constLast()) : nullptr);
        }
        const Allocation allocation = allocate(members);
        for (qsizetype i = 0; i < at.size(); ++i) {
            if (!members.at(i) || !members.at(i)->isString())
                continue;
            const auto key = std::make_pair(table, at.at(i));
            // What the column may grow to when its foreign keys give it one size: its share
            // of this key, not less than it holds.
            if (allocation.holdsValues) {
                const bool sized = members.at(i)->kind == Kind::Characters || members.at(i)->kind == Kind::Binary;
                const qint64 share = std::max(sized ? members.at(i)->capacity : 0,
                                              allocation.bytes.at(i) / bytesPerUnit(*members.at(i)));
                m_keyShares.insert(key, std::min(m_keyShares.value(key, share), share));
            }
            if (members.at(i)->kind != Kind::Text && members.at(i)->kind != Kind::Blob)
                continue;
            if (!allocation.holdsValues || allocation.aboveLevel.at(i))
                staying.insert(key);
            else
                limits.insert(key, std::min(limits.value(key, LongestKey), allocation.bytes.at(i)));
        }
    };
    for (const SQLiteTable* table : tables) {
        QStringList primaryKey;
        for (const std::shared_ptr<SQLiteTableColumn>& column : table->primaryKeys())
            primaryKey << column->name();
        inKey(table, primaryKey);
        for (const UniqueConstraint& constraint : m_uniqueConstraints.value(table))
            inKey(table, constraint.columns);
        for (const std::shared_ptr<SQLiteTableIndex>& index : table->indexes()) {
            if (!index->identifiesRows())
                continue;
            QStringList names;
            for (const std::shared_ptr<SQLTableIndexColumn>& column : index->indexColumns())
                names << column->name();
            inKey(table, names);
        }
        for (const std::shared_ptr<SQLiteTableForeignKey>& key : table->foreignKeys()) {
            inKey(table, key->localColumns());
            if (const SQLiteTable* target = tableNamed(tables, key->targetTableName()))
                inKey(target, referencedColumns(*key, database));
        }
    }
    // In the tables' order, so that the notices are.
    QList<std::pair<const SQLiteTable*, qsizetype>> shortening;
    for (const SQLiteTable* table : tables) {
        for (qsizetype column = 0; column < m_types.value(table).size(); ++column) {
            const auto key = std::make_pair(table, column);
            if (limits.contains(key) && !staying.contains(key))
                shortening << key;
        }
    }
    for (const auto& key : std::as_const(shortening)) {
        Type& type = m_types[key.first][key.second];
        const qint64 most = limits.value(key) / bytesPerUnit(type);
        if (type.longest > most)
            continue;
        const Collation collation = type.collation;
        const bool text = type.kind == Kind::Text;
        if (text)
            type = typed(QStringLiteral("varchar(%1)").arg(most), Kind::Characters, type.longest, most);
        else
            type = typed(QStringLiteral("varbinary(%1)").arg(most), Kind::Binary, type.longest, most);
        type.collation = collation;
        const SQLiteTable& table = *key.first;
        m_notices << QStringLiteral("“%1”: “%2” is written %3 so that MySQL keys it whole; MySQL refuses %4 longer than "
                                    "%5 %6, which SQLite takes.")
                         .arg(table.name(), table.columns().at(key.second)->name(), type.text,
                              text ? QStringLiteral("texts") : QStringLiteral("blobs"), QString::number(most),
                              text ? QStringLiteral("characters") : QStringLiteral("bytes"));
    }
}

void MySQLColumnTypes::matchForeignKeys(const QList<const SQLiteTable*>& tables, SQLiteConnection& database)
{
    const auto isText = [](const Type& type) { return type.kind == Kind::Characters || type.kind == Kind::Text; };
    // A chain of keys passes a change on: as many rounds as there are keys at most.
    qsizetype rounds = 0;
    for (const SQLiteTable* table : tables)
        rounds += table->foreignKeys().size();
    for (bool changed = true; changed && rounds-- > 0;) {
        changed = false;
        forEachJoinedPair(tables, database, [&](const SQLiteTable* table, qsizetype local, const SQLiteTable* target,
                                                qsizetype referenced) {
            Type& from = m_types[table][local];
            const Type to = m_types[target].at(referenced);
            // MySQL counts only integers up.
            const bool counted = numbersRows(*table, local);
            const Values& values = m_values[table][local];
            const bool plain = values.blobs == 0 && values.reals == 0;
            const auto retype = [&from, &changed](Type type) {
                type.defaultValue = from.defaultValue;
                from = type;
                changed = true;
            };
            if (!counted && isText(to) && !isText(from) && plain) {
                // Integers referencing text: SQLite compares them as text.
                retype(sizedText(Family::Text, QStringLiteral("longtext"), 4294967295LL, values));
            } else if (!counted && to.kind == Kind::Integer && from.kind != Kind::Integer && plain
                       && values.texts == 0) {
                Type integer = typed(integerWord(8), Kind::Integer);
                integer.integerBytes = 8;
                retype(integer);
            }
            if (isText(to) && isText(from) && from.collation != to.collation && canCompareAs(*table, local, to.collation)) {
                from.collation = to.collation;
                changed = true;
            }
        });
    }
}

void MySQLColumnTypes::unifyForeignKeys(const QList<const SQLiteTable*>& tables, SQLiteConnection& database)
{
    // Groups of integer columns, and of text or blob columns, joined by keys, found by
    // union-find.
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
    forEachJoinedPair(tables, database, [&](const SQLiteTable* table, qsizetype local, const SQLiteTable* target,
                                            qsizetype referenced) {
        const Type& from = m_types[table].at(local);
        const Type& to = m_types[target].at(referenced);
        const bool integers = from.kind == Kind::Integer && to.kind == Kind::Integer;
        const bool texts = from.kind == Kind::Characters && to.kind == Kind::Characters;
        const bool bytes = from.kind == Kind::Binary && to.kind == Kind::Binary;
        if (integers || texts || bytes)
            parent[size_t(root(idOf(table, local)))] = root(idOf(target, referenced));
    });
    // The widest integer, the longest size of a group.
    QHash<int, qint64> widest;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        const Type& type = m_types[it.key().first].at(it.key().second);
        qint64& width = widest[root(it.value())];
        width = std::max(width, type.kind == Kind::Integer ? qint64(type.integerBytes) : type.capacity);
    }
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        Type& type = m_types[it.key().first][it.key().second];
        const qint64 width = widest.value(root(it.value()));
        if (type.kind == Kind::Integer && type.integerBytes < width) {
            type.text = integerWord(int(width));
            type.integerBytes = int(width);
        } else if (type.kind != Kind::Integer) {
            // Never beyond what the column's keys have room for: MySQL joins strings of
            // different sizes too.
            const qint64 size = m_keyShares.contains(it.key()) ? std::min(width, m_keyShares.value(it.key())) : width;
            if (type.capacity >= size)
                continue;
            type.text = QStringLiteral("%1(%2)")
                            .arg(type.kind == Kind::Characters ? QStringLiteral("varchar") : QStringLiteral("varbinary"))
                            .arg(size);
            type.capacity = size;
        }
    }
}
