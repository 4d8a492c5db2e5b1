#include "MySQLNames.h"

#include "SQLiteTable.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"

#include <QCryptographicHash>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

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
    if (characters.size() > LongestName || name.endsWith(QLatin1Char(' ')))
        return false;
    if (isIndex && name.compare(QLatin1String("PRIMARY"), Qt::CaseInsensitive) == 0)
        return false;
    return std::none_of(characters.cbegin(), characters.cend(), [](uint c) { return isRefused(char32_t(c)); });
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
        map(names.m_indexes[table->name().toLower()], indexNames, true);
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
