/*
 * Builds the names a MySQL dump uses in place of SQLite's and answers lookups for them. forTables
 * starts from an empty object and fills it in a fixed order: table names, each table's columns and
 * indexes, foreign-key constraints, then the columns of referenced tables outside the list. Two
 * keys run through all of it: a name is stored and found under its sqliteKey, while its mysqlKey
 * decides whether two written names would collide. isAccepted decides whether a name can stay, and
 * shortened makes the replacement, retried with a higher attempt number until it is free.
 */
#include "MySQLNames.h"

#include "SQLiteTable.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"

#include <QCryptographicHash>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// The reserved words of MySQL 5.7 to 8.4 and of MariaDB 10.11, as the servers read them
// where a name stands; sorted.
const char* const ReservedWords[] = {
        "ACCESSIBLE", "ADD", "ALL", "ALTER", "ANALYSE", "ANALYZE", "AND", "AS", "ASC", "ASENSITIVE", "BEFORE",
        "BETWEEN", "BIGINT", "BINARY", "BLOB", "BOTH", "BY", "CALL", "CASCADE", "CASE", "CHANGE", "CHAR", "CHARACTER",
        "CHECK", "COLLATE", "COLUMN", "CONDITION", "CONSTRAINT", "CONTINUE", "CONVERT", "CREATE", "CROSS", "CUBE",
        "CUME_DIST", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR",
        "DATABASE", "DATABASES", "DAY_HOUR", "DAY_MICROSECOND", "DAY_MINUTE", "DAY_SECOND", "DEC", "DECIMAL",
        "DECLARE", "DEFAULT", "DELAYED", "DELETE", "DELETE_DOMAIN_ID", "DENSE_RANK", "DESC", "DESCRIBE",
        "DES_KEY_FILE", "DETERMINISTIC", "DISTINCT", "DISTINCTROW", "DIV", "DOUBLE", "DO_DOMAIN_IDS", "DROP", "DUAL",
        "EACH", "ELSE", "ELSEIF", "EMPTY", "ENCLOSED", "ESCAPED", "EXCEPT", "EXISTS", "EXIT", "EXPLAIN", "FALSE",
        "FETCH", "FIRST_VALUE", "FLOAT", "FLOAT4", "FLOAT8", "FOR", "FORCE", "FOREIGN", "FROM", "FULLTEXT",
        "FUNCTION", "GENERATED", "GET", "GRANT", "GROUP", "GROUPING", "GROUPS", "HAVING", "HIGH_PRIORITY",
        "HOUR_MICROSECOND", "HOUR_MINUTE", "HOUR_SECOND", "IF", "IGNORE", "IGNORE_DOMAIN_IDS", "IN", "INDEX",
        "INFILE", "INNER", "INOUT", "INSENSITIVE", "INSERT", "INT", "INT1", "INT2", "INT3", "INT4", "INT8", "INTEGER",
        "INTERSECT", "INTERVAL", "INTO", "IO_AFTER_GTIDS", "IO_BEFORE_GTIDS", "IS", "ITERATE", "JOIN", "JSON_TABLE",
        "KEY", "KEYS", "KILL", "LAG", "LAST_VALUE", "LATERAL", "LEAD", "LEADING", "LEAVE", "LEFT", "LIKE", "LIMIT",
        "LINEAR", "LINES", "LOAD", "LOCALTIME", "LOCALTIMESTAMP", "LOCK", "LONG", "LONGBLOB", "LONGTEXT", "LOOP",
        "LOW_PRIORITY", "MANUAL", "MASTER_BIND", "MASTER_DEMOTE_TO_REPLICA", "MASTER_DEMOTE_TO_SLAVE",
        "MASTER_SSL_VERIFY_SERVER_CERT", "MATCH", "MAXVALUE", "MEDIUMBLOB", "MEDIUMINT", "MEDIUMTEXT", "MIDDLEINT",
        "MINUTE_MICROSECOND", "MINUTE_SECOND", "MOD", "MODIFIES", "NATURAL", "NOT", "NO_WRITE_TO_BINLOG", "NTH_VALUE",
        "NTILE", "NULL", "NUMERIC", "OF", "OFFSET", "ON", "OPTIMIZE", "OPTIMIZER_COSTS", "OPTION", "OPTIONALLY", "OR",
        "ORDER", "OUT", "OUTER", "OUTFILE", "OVER", "PAGE_CHECKSUM", "PARALLEL", "PARSE_GCOL_EXPR", "PARSE_VCOL_EXPR",
        "PARTITION", "PERCENT_RANK", "PORTION", "PRECISION", "PRIMARY", "PROCEDURE", "PURGE", "QUALIFY", "RANGE",
        "RANK", "READ", "READS", "READ_WRITE", "REAL", "RECURSIVE", "REDOFILE", "REFERENCES", "REF_SYSTEM_ID",
        "REGEXP", "RELEASE", "RENAME", "REPEAT", "REPLACE", "REQUIRE", "RESIGNAL", "RESTRICT", "RETURN", "RETURNING",
        "REVOKE", "RIGHT", "RLIKE", "ROW", "ROWS", "ROW_NUMBER", "SCHEMA", "SCHEMAS", "SECOND_MICROSECOND", "SELECT",
        "SENSITIVE", "SEPARATOR", "SET", "SHOW", "SIGNAL", "SMALLINT", "SPATIAL", "SPECIFIC", "SQL", "SQLEXCEPTION",
        "SQLSTATE", "SQLWARNING", "SQL_BIG_RESULT", "SQL_CACHE", "SQL_CALC_FOUND_ROWS", "SQL_SMALL_RESULT", "SSL",
        "STARTING", "STATS_AUTO_RECALC", "STATS_PERSISTENT", "STATS_SAMPLE_PAGES", "STORED", "STRAIGHT_JOIN",
        "SYSTEM", "TABLE", "TABLESAMPLE", "TERMINATED", "THEN", "TINYBLOB", "TINYINT", "TINYTEXT", "TO", "TRAILING",
        "TRIGGER", "TRUE", "UNDO", "UNION", "UNIQUE", "UNLOCK", "UNSIGNED", "UPDATE", "USAGE", "USE", "USING",
        "UTC_DATE", "UTC_TIME", "UTC_TIMESTAMP", "VALUES", "VARBINARY", "VARCHAR", "VARCHARACTER", "VARYING",
        "VIRTUAL", "WHEN", "WHERE", "WHILE", "WINDOW", "WITH", "WRITE", "XOR", "YEAR_MONTH", "ZEROFILL",
};

// Works on whole code points: toUcs4 joins a surrogate pair into one value above 0xFFFF, so such a
// character is refused once, not as two halves.
bool isRefused(char32_t c)
{
    return c == 0 || c > 0xFFFF;
}

// What MySQL takes for a blank at the end of a name.
bool isBlank(QChar c)
{
    // The range from \t to \r takes in tab, LF, VT, FF and CR, which are consecutive code points.
    return c == QLatin1Char(' ') || (c.unicode() >= '\t' && c.unicode() <= '\r');
}

bool endsInBlank(const QString& name)
{
    return !name.isEmpty() && isBlank(name.back());
}

// The standard client reads a dump by lines and drops the CR of a CR LF, inside a quoted
// name too: such a name would load as another.
bool holdsCRLF(const QString& name)
{
    return name.contains(QLatin1String("\r\n"));
}

// `name` shortened and marked by the hash of `name` and, from the second attempt on, the
// attempt's number.
QString shortened(const QString& name, int attempt)
{
    // The first attempt hashes the name alone, the second the name followed by "#2", so each retry
    // gives another mark while the readable head stays the same.
    QByteArray hashed = name.toUtf8();
    if (attempt > 1)
        hashed += '#' + QByteArray::number(attempt);
    // The mark is 9 characters, "_" and 8 hex digits, which leaves 55 of the 64 for the head.
    const QString mark =
        QLatin1Char('_') + QString::fromLatin1(QCryptographicHash::hash(hashed, QCryptographicHash::Sha1).toHex().left(8));
    QString head;
    qsizetype characters = 0;
    // Counting code points keeps the limit in characters as isAccepted counts them, and lets a
    // character beyond U+FFFF become one "_" instead of two.
    const QList<uint> all = name.toUcs4();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const auto c = char32_t(all.at(i));
        if (characters == MySQLNames::LongestName - mark.size())
            break;
        // Only a CR directly before an LF is replaced: "a\r\nb" gets the head "a_\nb", while a CR
        // standing alone is kept. What reaches the other branch is at most 0xFFFF, so the cast to
        // char16_t loses nothing.
        if (isRefused(c) || (c == '\r' && i + 1 < all.size() && all.at(i + 1) == '\n'))
            head += QLatin1Char('_');
        else
            head += QChar(char16_t(c));
        ++characters;
    }
    while (endsInBlank(head))
        head.chop(1);
    // The head may be empty, as for an empty name; the mark alone is then the result, so it is
    // never empty and never ends in a blank.
    return head + mark;
}

} // namespace

bool MySQLNames::isAccepted(const QString& name, bool isIndex)
{
    const QList<uint> characters = name.toUcs4();
    if (characters.isEmpty() || characters.size() > LongestName || endsInBlank(name) || holdsCRLF(name))
        return false;
    // As MySQL compares names: "prİmary" is PRIMARY too.
    if (isIndex && mysqlKey(name) == QLatin1String("primary"))
        return false;
    return std::none_of(characters.cbegin(), characters.cend(), [](uint c) { return isRefused(char32_t(c)); });
}

// The binary search needs ReservedWords in byte order of upper-case ASCII, where digits come
// before letters and "_" after them: INT8 before INTEGER, READS before READ_WRITE. A word added
// out of that order could be missed, or hide others.
bool MySQLNames::isReservedWord(const QString& word)
{
    if (word.startsWith(QLatin1Char('_')))
        return true;
    const QByteArray upper = word.toUpper().toUtf8();
    return std::binary_search(std::cbegin(ReservedWords), std::cend(ReservedWords), std::string_view(upper.constData(), upper.size()),
                              [](std::string_view a, std::string_view b) { return a < b; });
}

// Deliberately not toLower: that would also lower É and merge it with é, two names SQLite keeps
// apart, so that one of them would lose its entry in the map.
QString MySQLNames::sqliteKey(const QString& name)
{
    QString key = name;
    for (QChar& c : key) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(char16_t(c.unicode() + ('a' - 'A')));
    }
    return key;
}

QString MySQLNames::mysqlKey(const QString& name)
{
    QString key;
    key.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        // MySQL lowers İ to i, as Unicode's simple mapping does; Qt keeps it, its lower
        // case being two characters.
        const char32_t lower = c == 0x130 ? U'i' : QChar::toLower(c);
        // Folding after lowering joins letters that lowering leaves apart: Σ and σ lower to σ but
        // ς stays ς, and folding makes all three σ.
        const char32_t folded = QChar::toCaseFolded(lower);
        key += QString::fromUcs4(&folded, 1);
    }
    return key;
}

// Works in two passes: the first settles every name that can stay, the second makes replacements
// for the rest. A replacement therefore cannot take the name of an acceptable one listed later.
// With é before É, é stays, and É is refused with é as its twin and becomes "É_" and its hash.
void MySQLNames::map(Space& space, const QStringList& names, bool areIndexes, const QString& table, const QString& what)
{
    // Each refused name, with the name MySQL would take it for where it is one that stays.
    QList<std::pair<QString, QString>> refused;
    // From mysqlKey to the name as written, for this call only; space.taken holds the same keys
    // but not the spelling the notice quotes.
    QHash<QString, QString> staying;
    QSet<QString> refusedKeys;
    for (const QString& name : names) {
        const QString key = sqliteKey(name);
        // A name may be listed more than once, as a table is when foreign keys reference it,
        // perhaps in another ASCII case. The first spelling counts, and the repeats cause neither
        // a second mapping nor a notice.
        if (space.names.contains(key) || refusedKeys.contains(key))
            continue;
        // Null when no staying name has this key. A staying name is never empty, so null is a
        // clear sign of no twin.
        const QString twin = staying.value(mysqlKey(name));
        if (isAccepted(name, areIndexes) && twin.isNull() && !space.taken.contains(mysqlKey(name))) {
            space.names.insert(key, name);
            space.taken.insert(mysqlKey(name));
            staying.insert(mysqlKey(name), name);
        } else {
            refused.append({name, twin});
            refusedKeys.insert(key);
        }
    }
    for (const auto& [name, twin] : std::as_const(refused)) {
        QString mapped;
        // The isEmpty test gets the first attempt made; after that the loop goes on only while the
        // made name collides with one already taken.
        for (int attempt = 1; mapped.isEmpty() || space.taken.contains(mysqlKey(mapped)); ++attempt)
            mapped = shortened(name, attempt);
        space.names.insert(sqliteKey(name), mapped);
        space.taken.insert(mysqlKey(mapped));
        spdlog::info("MySQL takes no name \"{}\": the dump names it \"{}\".", name.toStdString(), mapped.toStdString());
        // The renaming is logged even when no notice is asked for.
        if (what.isEmpty())
            continue;
        // Only the first reason that fits is told, so a name both too long and holding a NUL is
        // reported as too long. The last branch relies on the ones before it covering every other
        // test of isAccepted: a rule added there without a branch here would be reported as a bad
        // character.
        QString why;
        if (!twin.isNull())
            why = QStringLiteral("MySQL takes it for “%1”, which differs from it in letter case only").arg(twin);
        else if (name.isEmpty())
            why = QStringLiteral("MySQL takes no empty name");
        else if (name.toUcs4().size() > LongestName)
            why = QStringLiteral("MySQL takes no name longer than %1 characters").arg(LongestName);
        else if (endsInBlank(name))
            why = QStringLiteral("MySQL takes no name that ends in a blank, a tab or a line break");
        else if (holdsCRLF(name))
            why = QStringLiteral("MySQL's standard client drops the CR of a CR LF in a name as it loads a dump");
        else if (areIndexes && mysqlKey(name) == QLatin1String("primary"))
            why = QStringLiteral("MySQL keeps the name PRIMARY for primary keys");
        else if (isAccepted(name, areIndexes))
            why = QStringLiteral("MySQL takes it for a name written before it");
        else
            why = QStringLiteral("MySQL takes no name holding a NUL character or a character beyond U+FFFF");
        // The arguments go in with one arg call, so a "%1" or "%2" inside a name is left as text;
        // chained calls would replace it. For the same reason the table's name is filled into a
        // string of its own before the two are joined.
        if (table.isNull())
            m_notices << QStringLiteral("“%1”: the table is named “%2” in the dump: %3.").arg(name, mapped, why);
        else
            m_notices << QStringLiteral("“%1”: ").arg(table) + what.arg(name, mapped, why);
    }
}

QString MySQLNames::lookUp(const Space& space, const QString& name)
{
    return space.names.value(sqliteKey(name), name);
}

MySQLNames MySQLNames::forTables(const QList<const SQLiteTable*>& tables, const MySQLColumnTypes& types)
{
    MySQLNames names;
    QStringList tableNames;
    for (const SQLiteTable* table : tables)
        tableNames << table->name();
    // Referenced tables come after the listed ones, so where two names collide in MySQL the listed
    // table keeps its name.
    for (const SQLiteTable* table : tables) {
        for (const std::shared_ptr<SQLiteTableForeignKey>& key : table->foreignKeys())
            tableNames << key->targetTableName();
    }
    // The last argument is no template here: it only has to be non-empty for notices to be
    // written, and the null table name selects the wording for tables.
    names.map(names.m_tables, tableNames, false, {}, QStringLiteral("table"));
    for (const SQLiteTable* table : tables) {
        names.map(names.m_columns[sqliteKey(table->name())], table->columnNames(), false, table->name(),
                  QStringLiteral("the column “%1” is named “%2” in the dump: %3."));
        // Indexes, UNIQUE constraints and the primary key's name go through one call because they
        // share one namespace per table; separate spaces could give two of them the same name.
        QStringList indexNames;
        for (const std::shared_ptr<SQLiteTableIndex>& index : table->indexes())
            indexNames << index->indexName();
        for (const MySQLColumnTypes::UniqueConstraint& constraint : types.uniqueConstraintsOf(*table))
            indexNames << constraint.name;
        if (const QString primaryKey = types.primaryKeyName(*table); !primaryKey.isEmpty())
            indexNames << primaryKey;
        names.map(names.m_indexes[sqliteKey(table->name())], indexNames, true, table->name(),
                  QStringLiteral("the index “%1” is named “%2” in the dump: %3."));
    }
    // Foreign-key constraints, after every index name is known.
    QSet<QString> constraints;
    for (const SQLiteTable* table : tables) {
        const QString key = sqliteKey(table->name());
        // value returns a copy, which the const reference keeps alive to the end of the loop body.
        const Space& indexes = names.m_indexes.value(key);
        QStringList& keys = names.m_foreignKeys[key];
        const qsizetype count = table->foreignKeys().size();
        for (qsizetype i = 0; i < count; ++i) {
            // Built from the table's MySQL name, not its SQLite one. With a table name of 57
            // characters, "_ibfk_1" makes exactly 64 and stays, while the tenth key's "_ibfk_10"
            // makes 65 and is shortened.
            const QString wanted = names.table(table->name()) + QStringLiteral("_ibfk_") + QString::number(i + 1);
            // Checks constraint names across the whole dump but index names of this table only. An
            // index already named "t_ibfk_1" on table t makes its first foreign key take a
            // shortened name.
            const auto free = [&](const QString& name) {
                return !constraints.contains(mysqlKey(name)) && !indexes.taken.contains(mysqlKey(name));
            };
            QString name = wanted;
            for (int attempt = 1; !isAccepted(name, true) || !free(name); ++attempt)
                name = shortened(wanted, attempt);
            constraints.insert(mysqlKey(name));
            // Appended in the order of the table's keys, so the list position is what foreignKey
            // takes: position 0 holds the name numbered 1.
            keys << name;
        }
    }
    // The columns a key names in a table the dump leaves out.
    for (const SQLiteTable* table : tables) {
        for (const std::shared_ptr<SQLiteTableForeignKey>& key : table->foreignKeys()) {
            const std::shared_ptr<SQLiteTable> target = key->targetTable();
            // The contains test skips tables already mapped above or through an earlier key. The
            // null table and empty wording keep these renamings out of the notices.
            if (target && !names.m_columns.contains(sqliteKey(target->name())))
                names.map(names.m_columns[sqliteKey(target->name())], target->columnNames(), false, {}, {});
        }
    }
    return names;
}

QString MySQLNames::table(const QString& name) const
{
    return lookUp(m_tables, name);
}

QString MySQLNames::column(const QString& table, const QString& name) const
{
    // An unknown table gives an empty Space, so the column's name comes back unchanged; index
    // works the same way.
    return lookUp(m_columns.value(sqliteKey(table)), name);
}

QStringList MySQLNames::columns(const QString& table, const QStringList& names) const
{
    QStringList mapped;
    for (const QString& name : names)
        mapped << column(table, name);
    return mapped;
}

QString MySQLNames::index(const QString& table, const QString& name) const
{
    return lookUp(m_indexes.value(sqliteKey(table)), name);
}

QString MySQLNames::foreignKey(const QString& table, qsizetype position) const
{
    // Unlike the other lookups this has no name to fall back on: an unknown table or a position
    // out of range gives a null string.
    return m_foreignKeys.value(sqliteKey(table)).value(position);
}
