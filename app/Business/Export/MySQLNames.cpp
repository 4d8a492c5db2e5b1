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

bool isRefused(char32_t c)
{
    return c == 0 || c > 0xFFFF;
}

// `name` shortened and marked by the hash of `name` and, from the second attempt on, the
// attempt's number.
QString shortened(const QString& name, int attempt)
{
    QByteArray hashed = name.toUtf8();
    if (attempt > 1)
        hashed += '#' + QByteArray::number(attempt);
    const QString mark =
        QLatin1Char('_') + QString::fromLatin1(QCryptographicHash::hash(hashed, QCryptographicHash::Sha1).toHex().left(8));
    QString head;
    qsizetype characters = 0;
    for (const char32_t c : name.toUcs4()) {
        if (characters == MySQLNames::LongestName - mark.size())
            break;
        if (isRefused(c))
            head += QLatin1Char('_');
        else
            head += QChar(char16_t(c));
        ++characters;
    }
    while (head.endsWith(QLatin1Char(' ')))
        head.chop(1);
    return head + mark;
}

} // namespace

bool MySQLNames::isAccepted(const QString& name, bool isIndex)
{
    const QList<uint> characters = name.toUcs4();
    if (characters.isEmpty() || characters.size() > LongestName || name.endsWith(QLatin1Char(' ')))
        return false;
    if (isIndex && name.compare(QLatin1String("PRIMARY"), Qt::CaseInsensitive) == 0)
        return false;
    return std::none_of(characters.cbegin(), characters.cend(), [](uint c) { return isRefused(char32_t(c)); });
}

bool MySQLNames::isReservedWord(const QString& word)
{
    if (word.startsWith(QLatin1Char('_')))
        return true;
    const QByteArray upper = word.toUpper().toUtf8();
    return std::binary_search(std::cbegin(ReservedWords), std::cend(ReservedWords), std::string_view(upper.constData(), upper.size()),
                              [](std::string_view a, std::string_view b) { return a < b; });
}

void MySQLNames::map(Space& space, const QStringList& names, bool areIndexes)
{
    QStringList refused;
    for (const QString& name : names) {
        const QString key = name.toLower();
        if (space.names.contains(key))
            continue;
        if (isAccepted(name, areIndexes)) {
            space.names.insert(key, name);
            space.taken.insert(key);
        } else if (!refused.contains(name, Qt::CaseInsensitive)) {
            refused << name;
        }
    }
    for (const QString& name : refused) {
        QString mapped;
        for (int attempt = 1; mapped.isEmpty() || space.taken.contains(mapped.toLower()); ++attempt)
            mapped = shortened(name, attempt);
        space.names.insert(name.toLower(), mapped);
        space.taken.insert(mapped.toLower());
        spdlog::info("MySQL takes no name \"{}\": the dump names it \"{}\".", name.toStdString(), mapped.toStdString());
    }
}

QString MySQLNames::lookUp(const Space& space, const QString& name)
{
    return space.names.value(name.toLower(), name);
}

MySQLNames MySQLNames::forTables(const QList<const SQLiteTable*>& tables, const MySQLColumnTypes& types)
{
    MySQLNames names;
    QStringList tableNames;
    for (const SQLiteTable* table : tables)
        tableNames << table->name();
    for (const SQLiteTable* table : tables) {
        for (const std::shared_ptr<SQLiteTableForeignKey>& key : table->foreignKeys())
            tableNames << key->targetTableName();
    }
    map(names.m_tables, tableNames, false);
    for (const SQLiteTable* table : tables) {
        map(names.m_columns[table->name().toLower()], table->columnNames(), false);
        QStringList indexNames;
        for (const std::shared_ptr<SQLiteTableIndex>& index : table->indexes())
            indexNames << index->indexName();
        for (const MySQLColumnTypes::UniqueConstraint& constraint : types.uniqueConstraintsOf(*table))
            indexNames << constraint.name;
        if (const QString primaryKey = types.primaryKeyName(*table); !primaryKey.isEmpty())
            indexNames << primaryKey;
        map(names.m_indexes[table->name().toLower()], indexNames, true);
    }
    // Foreign-key constraints, after every index name is known.
    QSet<QString> constraints;
    for (const SQLiteTable* table : tables) {
        const QString key = table->name().toLower();
        const Space& indexes = names.m_indexes.value(key);
        QStringList& keys = names.m_foreignKeys[key];
        const qsizetype count = table->foreignKeys().size();
        for (qsizetype i = 0; i < count; ++i) {
            const QString wanted = names.table(table->name()) + QStringLiteral("_ibfk_") + QString::number(i + 1);
            const auto free = [&](const QString& name) {
                return !constraints.contains(name.toLower()) && !indexes.taken.contains(name.toLower());
            };
            QString name = wanted;
            for (int attempt = 1; !isAccepted(name, true) || !free(name); ++attempt)
                name = shortened(wanted, attempt);
            constraints.insert(name.toLower());
            keys << name;
        }
    }
    // The columns a key names in a table the dump leaves out.
    for (const SQLiteTable* table : tables) {
        for (const std::shared_ptr<SQLiteTableForeignKey>& key : table->foreignKeys()) {
            const std::shared_ptr<SQLiteTable> target = key->targetTable();
            if (target && !names.m_columns.contains(target->name().toLower()))
                map(names.m_columns[target->name().toLower()], target->columnNames(), false);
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
    return lookUp(m_columns.value(table.toLower()), name);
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
    return lookUp(m_indexes.value(table.toLower()), name);
}

QString MySQLNames::foreignKey(const QString& table, qsizetype position) const
{
    return m_foreignKeys.value(table.toLower()).value(position);
}
