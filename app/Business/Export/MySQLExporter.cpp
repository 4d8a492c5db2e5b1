/*
 * Writes SQLite tables as a MySQL dump: DROP, CREATE TABLE, CREATE INDEX and INSERT statements. An
 * export settles column types first and names second, then writes each table's statements in that
 * order between a preamble and an epilogue. Types, names and rows meet by column position, so the
 * type lists must keep the table's column order. What MySQL cannot keep becomes a notice, which is
 * logged and also handed to a caller that passes a list. SQLite is queried again while the text is
 * built, for counters, for values that would collide in a key, and for the rows.
 */
#include "MySQLExporter.h"

#include "MySQLColumnTypes.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableForeignKey.h"
#include "SQLiteTableIndex.h"
#include "SQLTableIndexColumn.h"
#include "VTExportFile.h"

#include <QBuffer>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The pattern is anchored, so the whole word has to match: order_id passes, while order-id, 2nd
// and an empty string do not.
bool isPlainWord(const QString& word)
{
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    return plain.match(word).hasMatch();
}

QString joinedEscapedNames(const QStringList& names)
{
    QStringList escaped;
    for (const QString& name : names)
        escaped << MySQLExporter::escapeName(name);
    return escaped.join(QLatin1Char(','));
}

// The key's own actions, in the order MySQL reads them: MATCH, ON DELETE, ON UPDATE. SET
// DEFAULT is left out: InnoDB refuses it (MySQL) or drops it (MariaDB); so is SET NULL
// where a column of the key is NOT NULL (`notNull`), which MySQL refuses. The key then
// refuses the change, as SQLite does where it cannot set NULL; `dropped` gets what SQLite
// would do instead.
QString keyActions(const QString& clause, bool notNull, QStringList* dropped)
{
    // The keywords may be in any case and parted by any white space. The captured action is
    // therefore simplified and upper-cased before it is compared, so that "set   null" is
    // recognised as SET NULL.
    static const QRegularExpression action(
        QStringLiteral(R"(\bON\s+(DELETE|UPDATE)\s+(SET\s+NULL|SET\s+DEFAULT|CASCADE|RESTRICT|NO\s+ACTION)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression match(QStringLiteral(R"(\bMATCH\s+(FULL|PARTIAL|SIMPLE)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList parts;
    if (const QRegularExpressionMatch found = match.match(clause); found.hasMatch())
        parts << QStringLiteral("MATCH ") + found.captured(1).toUpper();
    // One search per event puts DELETE before UPDATE whatever the clause's own order: "ON UPDATE
    // CASCADE ON DELETE RESTRICT" comes out as "ON DELETE RESTRICT ON UPDATE CASCADE".
    for (const QString& event : {QStringLiteral("DELETE"), QStringLiteral("UPDATE")}) {
        QRegularExpressionMatchIterator found = action.globalMatch(clause);
        while (found.hasNext()) {
            const QRegularExpressionMatch one = found.next();
            if (one.captured(1).compare(event, Qt::CaseInsensitive) != 0)
                continue;
            const QString what = one.captured(2).simplified().toUpper();
            const QString written = QStringLiteral("ON %1 %2").arg(event, what);
            // The phrases put in dropped complete the sentence "refuses to change a referenced row
            // where SQLite would ..." built in createStatementForTable, so their wording has to go
            // on from there.
            if (what == QLatin1String("SET DEFAULT"))
                *dropped << QStringLiteral("set the default (%1), which MySQL does not do").arg(written);
            else if (what == QLatin1String("SET NULL") && notNull)
                *dropped << QStringLiteral("set NULL (%1), which MySQL does not take on a NOT NULL column").arg(written);
            else
                parts << written;
            break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString MySQLExporter::escapeName(const QString& name)
{
    // A backtick inside a name is doubled, as MySQL reads it within backticks: a`b becomes `a``b`.
    // Without this the name would end at its own backtick.
    QString escaped = name;
    escaped.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

QString MySQLExporter::nameWhereNeeded(const QString& name)
{
    // A plain word that MySQL reserves is quoted too, since it would otherwise be read as a
    // keyword.
    return isPlainWord(name) && !MySQLNames::isReservedWord(name) ? name : escapeName(name);
}

QString MySQLExporter::columnCSVForTable(const SQLiteTable& table)
{
    return joinedEscapedNames(table.columnNames());
}

bool MySQLExporter::isTextAffinity(const QString& typeWord)
{
    return typeWord.contains(QLatin1String("char"), Qt::CaseInsensitive);
}

// Gives the SQL text of one value by the type the QVariant holds, not by the column's type. An
// invalid or null variant is NULL, and any type without a case of its own is written as quoted
// text.
QString MySQLExporter::literal(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return value.toString();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // MySQL has no literal for an infinity: the largest finite value stands in.
        if (std::isinf(number))
            return number > 0 ? QStringLiteral("1.7976931348623157e308") : QStringLiteral("-1.7976931348623157e308");
        // Seventeen significant digits are enough for any double to read back as the same double.
        // 0.1 is written as 0.10000000000000001.
        return QString::number(number, 'g', 17);
    }
    case QMetaType::QByteArray:
        // Hexadecimal takes two digits a byte, which literalPieces relies on when it sizes its
        // pieces. An empty blob gives X''.
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(value.toByteArray().toHex()));
    default:
        break;
    }
    const QString text = value.toString();
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('\'');
    // The backslash escapes are read as escapes only while the session's SQL mode leaves out
    // NO_BACKSLASH_ESCAPES. A character becomes at most two here, a bound literalPieces counts on,
    // so a longer escape would need a smaller step there.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': quoted += QLatin1String("\\\\"); break;
        case '\'': quoted += QLatin1String("\\'"); break;
        case 0: quoted += QLatin1String("\\0"); break;
        case '\n': quoted += QLatin1String("\\n"); break;
        case '\r': quoted += QLatin1String("\\r"); break;
        case 0x1A: quoted += QLatin1String("\\Z"); break;
        default: quoted += c; break;
        }
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

// Types and names are settled for this table alone. A foreign key to another table therefore finds
// no types for its target, and is written without comparing the column types of both sides.
QString MySQLExporter::createStatementForTable(const SQLiteTable& table, SQLiteConnection& database)
{
    const MySQLColumnTypes types = MySQLColumnTypes::forTables({&table}, database);
    return createStatementForTable(table, types, MySQLNames::forTables({&table}, types), database);
}

// Reads the last id SQLite recorded for the table. There is none when the query fails, as it does
// without a sqlite_sequence table, when the table has no row in it, or when the stored value is
// not an integer.
std::optional<qint64> MySQLExporter::autoIncrementCounter(const SQLiteTable& table, SQLiteConnection& database)
{
    // sqlite_sequence exists once a table with AUTOINCREMENT does; its name is the table's
    // as created, compared as SQLite compares names.
    auto cursor = database.executeQuery(
        QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?1 COLLATE NOCASE AND typeof(seq) = 'integer'"),
        QVariantList{table.name()});
    if (!cursor || !cursor->next())
        return std::nullopt;
    return cursor->value(0).toLongLong();
}

std::optional<qint64> MySQLExporter::nextAutoIncrement(const SQLiteTable& table, SQLiteConnection& database)
{
    // A counter of 41 gives 42. The largest 64-bit integer is turned away before one is added,
    // because the sum would overflow.
    const std::optional<qint64> last = autoIncrementCounter(table, database);
    // A counter at its end gives no next id; one below 1 leaves MySQL's own.
    if (!last || *last < 1 || *last == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return *last + 1;
}

// Builds the CREATE TABLE from its column definitions, primary key, UNIQUE constraints and foreign
// keys, in that order, and then one CREATE INDEX per index. The primary key has to be settled
// before the foreign keys, whose actions depend on which columns it makes NOT NULL. Notices are
// gathered on the way, logged at the end and appended to the caller's list, which keeps what it
// held.
QString MySQLExporter::createStatementForTable(const SQLiteTable& table, const MySQLColumnTypes& allTypes,
                                               const MySQLNames& names, SQLiteConnection& database,
                                               QStringList* notices)
{
    using Kind = MySQLColumnTypes::Kind;
    QStringList told;
    const QString tableName = escapeTableName(names.table(table.name()));
    const QList<MySQLColumnTypes::Type> types = allTypes.typesOf(table);
    const auto written = [&](const QString& column) { return escapeColumnName(names.column(table.name(), column)); };
    const auto writtenWhereNeeded = [&](const QString& column) {
        return nameWhereNeeded(names.column(table.name(), column));
    };
    QString text = QStringLiteral("CREATE TABLE %1 (\r\n").arg(tableName);
    QStringList definitions;
    bool autoIncrement = false;
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const SQLiteTableColumn& column = *columns.at(i);
        QString definition = QStringLiteral("  ") + written(column.name());
        const MySQLColumnTypes::Type type = types.value(i);
        // A table that is not among those the types were read for has an empty list. Its columns
        // are then written by name without a type, where type is a default-constructed one.
        if (i < types.size()) {
            definition += QLatin1Char(' ') + type.text;
            if (type.isText())
                definition += MySQLColumnTypes::collationClause(type.collation);
        }
        if (!column.allowsNulls())
            definition += QStringLiteral(" NOT NULL");
        // The current time goes before a literal default. A default that is present but holds an
        // invalid variant is an explicit NULL: literal turns it into DEFAULT NULL, while an empty
        // optional writes no clause.
        if (type.defaultsToNow) {
            definition += QStringLiteral(" DEFAULT CURRENT_TIMESTAMP");
        } else if (type.defaultValue) {
            // MySQL takes a default of a TEXT or BLOB only as an expression.
            const bool expression = type.kind == Kind::Text || type.kind == Kind::Blob;
            definition += QString(expression ? QStringLiteral(" DEFAULT (%1)") : QStringLiteral(" DEFAULT %1"))
                              .arg(literal(*type.defaultValue));
        }
        // Only an integer column can be AUTO_INCREMENT here, even where SQLite numbers the rows.
        // The flag is read after the closing parenthesis, where the table's counter is written.
        if (allTypes.numbersRows(table, i) && type.kind == Kind::Integer) {
            definition += QStringLiteral(" AUTO_INCREMENT");
            autoIncrement = true;
        }
        definitions << definition;
    }
    text += definitions.join(QStringLiteral(",\r\n"));

    // A unique key MySQL keys by a prefix refuses values SQLite takes; where values held
    // now would meet in it, it is a plain key.
    const auto uniqueKey = [&](const QString& what, const QStringList& keyColumns,
                               const std::function<QString(const QString&)>& writtenName, bool* unique) {
        // The key's parts are returned in every case, and the caller picks the keyword by what it
        // finds in unique. There are two reasons to give up uniqueness: values of different
        // storage classes that become the same bytes, and long values that are alike within their
        // prefixes.
        const MySQLColumnTypes::Key key = MySQLColumnTypes::keyOn(table, types, keyColumns, writtenName);
        *unique = true;
        // Texts, blobs and numbers SQLite tells apart are bytes alike in MySQL's column.
        const bool mixed = std::any_of(keyColumns.cbegin(), keyColumns.cend(), [&](const QString& name) {
            return allTypes.mixesStorageClasses(table, MySQLColumnTypes::columnNamed(table, name));
        });
        // valuesMeet may read the whole table, so it is asked only where the columns mix storage
        // classes, or further down where a value is longer than its prefix.
        if (mixed && valuesMeet(table, types, keyColumns, key, database)) {
            *unique = false;
            told << QStringLiteral("“%1”: %2 holds values of different types that MySQL stores alike (a text, a blob "
                                   "or a number of the same bytes); it is written as a plain key, and MySQL does not "
                                   "refuse repeated values.")
                        .arg(table.name(), what);
        }
        if (key.prefixes.isEmpty())
            return key.parts;
        QStringList cut;
        for (const auto& [column, length] : key.prefixes) {
            const bool text = types.value(MySQLColumnTypes::columnNamed(table, column)).isText();
            const QString unit = text ? QStringLiteral("character") : QStringLiteral("byte");
            cut << QStringLiteral("the first %1 %2 of “%3”")
                       .arg(length)
                       .arg(length == 1 ? unit : unit + QLatin1Char('s'), column);
        }
        // The key is already a plain one because of mixed values, so the prefix refuses nothing
        // and only its length is told.
        if (!*unique) {
            told << QStringLiteral("“%1”: MySQL keys %2 by %3 only.").arg(table.name(), what, cut.join(QStringLiteral(", ")));
        } else if (key.cutsValues && valuesMeet(table, types, keyColumns, key, database)) {
            *unique = false;
            told << QStringLiteral("“%1”: %2 holds values longer than a MySQL key takes (%3) that begin alike; it is "
                                   "written as a plain key, and MySQL does not refuse repeated values.")
                        .arg(table.name(), what, cut.join(QStringLiteral(", ")));
        } else {
            // The key stays unique because no rows held now meet in it. With a prefix of 768
            // characters, a later row that differs from another only at character 769 is refused
            // by MySQL though SQLite would take it.
            told << QStringLiteral("“%1”: MySQL keys %2 by %3 only, and refuses values SQLite takes that differ after them.")
                        .arg(table.name(), what, cut.join(QStringLiteral(", ")));
        }
        return key.parts;
    };

    QStringList keys;
    for (const std::shared_ptr<SQLiteTableColumn>& column : table.primaryKeys())
        keys << column->name();
    QSet<QString> inPrimaryKey;
    // A primary key with NULL in one of its columns is skipped here. It is listed among the UNIQUE
    // constraints instead and written by the loop below.
    if (!keys.isEmpty() && allTypes.writesPrimaryKey(table)) {
        bool unique = true;
        const QStringList parts = uniqueKey(QStringLiteral("its primary key"), keys, written, &unique);
        // Only a key written as PRIMARY KEY makes its columns NOT NULL in MySQL. The columns of
        // one demoted to a plain key stay out of inPrimaryKey and go by their own declaration.
        if (unique) {
            text += QStringLiteral(",\r\n  PRIMARY KEY (%1)").arg(parts.join(QLatin1Char(',')));
            for (const QString& key : keys)
                inPrimaryKey.insert(MySQLNames::sqliteKey(key));
        } else {
            // An INTEGER PRIMARY KEY has no index in SQLite and so no name, and the key is then
            // written without one. The blank after a name comes with the name, as the format has
            // none before the parenthesis.
            const QString name = allTypes.primaryKeyName(table);
            text += QStringLiteral(",\r\n  KEY %1(%2)")
                        .arg(name.isEmpty() ? QString() : nameWhereNeeded(names.index(table.name(), name)) + QLatin1Char(' '),
                             parts.join(QLatin1Char(',')));
        }
    }
    for (const MySQLColumnTypes::UniqueConstraint& constraint : allTypes.uniqueConstraintsOf(table)) {
        bool unique = true;
        const QStringList parts = uniqueKey(QStringLiteral("the UNIQUE constraint “%1”").arg(constraint.name),
                                            constraint.columns, written, &unique);
        text += QStringLiteral(",\r\n  %1KEY %2 (%3)")
                    .arg(unique ? QStringLiteral("UNIQUE ") : QString(),
                         nameWhereNeeded(names.index(table.name(), constraint.name)), parts.join(QLatin1Char(',')));
    }

    // Whether a column is NOT NULL in MySQL, which a key cannot set to NULL.
    const auto notNull = [&](const QString& name) {
        // The set holds names folded by sqliteKey, so a name has to be folded the same way to be
        // found. A name that matches no column counts as nullable unless the primary key holds it.
        const qsizetype at = MySQLColumnTypes::columnNamed(table, name);
        return inPrimaryKey.contains(MySQLNames::sqliteKey(name)) || (at >= 0 && !columns.at(at)->allowsNulls());
    };
    QStringList foreignKeys;
    const QList<std::shared_ptr<SQLiteTableForeignKey>> tableKeys = table.foreignKeys();
    // The key's position also picks its constraint name, so keys left out below still use up their
    // number and the names of the others do not move.
    for (qsizetype k = 0; k < tableKeys.size(); ++k) {
        const SQLiteTableForeignKey& key = *tableKeys.at(k);
        const std::shared_ptr<SQLiteTable> target = key.targetTable();
        // Where the referenced table cannot be found, the name the key was declared with stands
        // in, and the checks that need the table's own columns are skipped.
        const QString targetName = target ? target->name() : key.targetTableName();
        const auto leftOut = [&](const QString& why) {
            told << QStringLiteral("“%1”: its foreign key to “%2” is left out: %3.").arg(table.name(), targetName, why);
        };
        const QStringList referenced = MySQLColumnTypes::referencedColumns(key, database);
        // A key on a table without a key of its own names nothing MySQL can reference.
        if (referenced.isEmpty()) {
            leftOut(QStringLiteral("it names no columns and “%1” has no primary key").arg(targetName));
            continue;
        }
        const QList<MySQLColumnTypes::Type> targetTypes = allTypes.typesOfTableNamed(targetName);
        // MySQL keys both sides whole: a text or blob longer than a key takes cannot be one.
        const auto tooLong = [](const QList<MySQLColumnTypes::Type>& typesOfTable, const SQLiteTable& owner,
                                const QStringList& keyColumns) {
            const bool unsized = std::any_of(keyColumns.cbegin(), keyColumns.cend(), [&](const QString& name) {
                const qsizetype at = MySQLColumnTypes::columnNamed(owner, name);
                return at >= 0 && at < typesOfTable.size()
                    && (typesOfTable.at(at).kind == Kind::Text || typesOfTable.at(at).kind == Kind::Blob);
            });
            // Sized columns too long together for a key take a prefix, which a foreign key cannot.
            return unsized
                || !MySQLColumnTypes::keyOn(owner, typesOfTable, keyColumns, [](const QString& name) { return name; })
                        .prefixes.isEmpty();
        };
        const QStringList localColumns = key.localColumns();
        if (tooLong(types, table, localColumns) || (target && tooLong(targetTypes, *target, referenced))) {
            leftOut(QStringLiteral("it joins values longer than a MySQL key takes (3,072 bytes)"));
            continue;
        }
        // MySQL joins columns of one type only.
        QString mismatch;
        // The columns are compared in pairs up to the shorter of the two lists, stopping at the
        // first pair that cannot be joined. A referenced table outside the export has no types, so
        // no pair of it is compared and no mismatch is found.
        for (qsizetype i = 0; target && i < std::min(localColumns.size(), referenced.size()) && mismatch.isEmpty(); ++i) {
            const qsizetype from = MySQLColumnTypes::columnNamed(table, localColumns.at(i));
            const qsizetype to = MySQLColumnTypes::columnNamed(*target, referenced.at(i));
            QString reason;
            if (from >= 0 && to >= 0 && from < types.size() && to < targetTypes.size()
                && !MySQLColumnTypes::joinable(types.at(from), targetTypes.at(to), &reason))
                mismatch = QStringLiteral("MySQL cannot join “%1” to “%2”.“%3”: %4")
                               .arg(localColumns.at(i), targetName, referenced.at(i), reason);
        }
        if (!mismatch.isEmpty()) {
            leftOut(mismatch);
            continue;
        }
        QStringList dropped;
        QString clause = QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)")
                             .arg(escapeName(names.foreignKey(table.name(), k)),
                                  joinedEscapedNames(names.columns(table.name(), localColumns)),
                                  escapeTableName(names.table(targetName)),
                                  joinedEscapedNames(names.columns(targetName, referenced)));
        // SET NULL would clear all columns of the key at once, so a single NOT NULL column is
        // enough to rule it out.
        const bool anyNotNull = std::any_of(localColumns.cbegin(), localColumns.cend(), notNull);
        const QString actions = keyActions(key.extraData(), anyNotNull, &dropped);
        if (!actions.isEmpty())
            clause += QLatin1Char(' ') + actions;
        for (const QString& action : std::as_const(dropped))
            told << QStringLiteral("“%1”: its foreign key to “%2” refuses to change a referenced row where SQLite would "
                                   "%3.")
                        .arg(table.name(), targetName, action);
        foreignKeys << clause;
    }
    if (!foreignKeys.isEmpty())
        text += QStringLiteral(",\r\n  ") + foreignKeys.join(QLatin1Char(','));
    // SQLite's text is UTF-8 and compares byte for byte, whatever the server's defaults are.
    text += QStringLiteral("\r\n) DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin");
    // An AUTOINCREMENT table never gives out an id again, also those of its last rows once
    // deleted: its counter goes on from SQLite's, where MySQL's would start after the
    // largest id it holds.
    if (autoIncrement) {
        // Three outcomes: a counter of 41 writes AUTO_INCREMENT=42, one below 1 or at its end
        // writes nothing and is told, and a table without a counter, such as one with a plain
        // INTEGER PRIMARY KEY, writes nothing and needs no notice.
        if (const std::optional<qint64> next = nextAutoIncrement(table, database)) {
            text += QStringLiteral(" AUTO_INCREMENT=%1").arg(*next);
        } else if (const std::optional<qint64> last = autoIncrementCounter(table, database); last && *last < 1) {
            told << QStringLiteral("“%1”: SQLite's counter of its ids is %2, below 1, which MySQL's cannot be; MySQL "
                                   "numbers new rows after the largest id, as SQLite then does.")
                        .arg(table.name(), QString::number(*last));
        } else if (last) {
            told << QStringLiteral("“%1”: SQLite's counter of its ids is at its end (%2), so SQLite numbers no more "
                                   "rows; MySQL numbers new rows after the largest id.")
                        .arg(table.name(), QString::number(*last));
        }
    }
    text += QStringLiteral(";\r\n");
    for (const std::shared_ptr<SQLiteTableIndex>& index : table.indexes()) {
        // Keys that are expressions have no MySQL form: an index of nothing else is left
        // out, and one with others, like a partial index, is no unique index of all rows.
        QStringList indexColumns;
        QStringList orders;
        for (const std::shared_ptr<SQLTableIndexColumn>& column : index->indexColumns()) {
            indexColumns << column->name();
            // The entry is added even when it is empty, which keeps orders in step with
            // indexColumns. The loop that appends the sort words reads both by the same position.
            orders << (isPlainWord(column->sortMode()) ? column->sortMode() : QString());
        }
        // Such an index is UNIQUE in SQLite but covers only some rows or has expressions among its
        // keys. A unique index on the remaining columns would refuse rows that SQLite takes.
        const bool refusesRepeats = index->unique() && !index->identifiesRows();
        if (refusesRepeats)
            told << QStringLiteral("“%1”: the unique index “%2” is %3, which MySQL has not; %4, and MySQL does not refuse "
                                   "repeated values.")
                        .arg(table.name(), index->indexName(),
                             index->isPartial() ? QStringLiteral("on some rows only") : QStringLiteral("on expressions"),
                             indexColumns.isEmpty() ? QStringLiteral("it is left out")
                                                    : QStringLiteral("it is written as a plain index"));
        if (indexColumns.isEmpty())
            continue;
        // The variable is read to choose the branch before uniqueKey may set it to false through
        // the pointer. The keyword below therefore follows the result of the check, not the
        // index's declaration.
        bool unique = index->identifiesRows();
        QStringList parts =
            unique ? uniqueKey(QStringLiteral("the unique index “%1”").arg(index->indexName()), indexColumns,
                               writtenWhereNeeded, &unique)
                   : MySQLColumnTypes::keyParts(table, types, indexColumns, writtenWhereNeeded);
        // The sort word comes after the whole part, since MySQL expects it behind a prefix length,
        // as in name(10) DESC.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (!orders.at(i).isEmpty())
                parts[i] += QLatin1Char(' ') + orders.at(i);
        }
        text += QStringLiteral("\r\nCREATE %1INDEX %2 ON %3 (%4);")
                    .arg(unique ? QStringLiteral("UNIQUE ") : QString(),
                         nameWhereNeeded(names.index(table.name(), index->indexName())), tableName,
                         parts.join(QStringLiteral(", ")));
    }
    for (const QString& notice : std::as_const(told))
        spdlog::warn("{}", notice.toStdString());
    if (notices)
        *notices << told;
    return text + CRLF;
}

// Tells whether two rows held now would be equal in the key as MySQL stores, cuts and compares it.
// SQLite does the work by grouping the rows on the same expressions: with a prefix of 3, 'abcd'
// and 'abce' both become 'abc' and meet. A query that fails counts as a meeting, so an unread
// table gets a plain key and not a unique one that might stop the load.
bool MySQLExporter::valuesMeet(const SQLiteTable& table, const QList<MySQLColumnTypes::Type>& types,
                               const QStringList& keyColumns, const MySQLColumnTypes::Key& key,
                               SQLiteConnection& database)
{
    using Collation = MySQLColumnTypes::Collation;
    QStringList present;
    QStringList grouped;
    for (const QString& name : keyColumns) {
        const qsizetype at = MySQLColumnTypes::columnNamed(table, name);
        const MySQLColumnTypes::Type type = types.value(at);
        const QString column = SQLiteTable::escapeTableNamed(name);
        // Rows with NULL in any key column are left out, because a unique key in MySQL takes
        // repeated NULLs.
        present << column + QStringLiteral(" IS NOT NULL");
        // In a text or bytes column the value is cast before it is grouped. Without the cast
        // SQLite would keep the text 'a' apart from the blob X'61', although MySQL stores both as
        // the same byte.
        QString value = column;
        const auto prefix = std::find_if(key.prefixes.cbegin(), key.prefixes.cend(),
                                         [&](const auto& part) { return part.first == name; });
        // MySQL keeps the bytes of a text, a blob or a number alike in a column of text or
        // of bytes.
        if (type.isString())
            value = QStringLiteral("CAST(%1 AS %2)").arg(column, type.isText() ? QStringLiteral("TEXT") : QStringLiteral("BLOB"));
        // The cut comes after the cast so that substr counts characters in a text and bytes in a
        // blob, the units MySQL's prefix lengths have in such columns.
        if (prefix != key.prefixes.cend())
            value = QStringLiteral("substr(%1, 1, %2)").arg(value, QString::number(prefix->second));
        // As MySQL compares them.
        if (type.isText())
            value += type.collation == Collation::NoCase ? QStringLiteral(" COLLATE NOCASE")
                : type.collation == Collation::RTrim     ? QStringLiteral(" COLLATE RTRIM")
                                                         : QStringLiteral(" COLLATE BINARY");
        grouped << value;
    }
    // One group of two rows is enough for the answer, so the query stops at the first. Where no
    // rows meet, the whole table is grouped.
    auto cursor = database.executeQuery(QStringLiteral("SELECT 1 FROM %1 WHERE %2 GROUP BY %3 HAVING count(*) > 1 LIMIT 1")
                                            .arg(table.nameForQuery(), present.join(QStringLiteral(" AND ")),
                                                 grouped.join(QStringLiteral(", "))));
    // Unread, they may.
    return !cursor || cursor->next() || cursor->stepError().isSet();
}

// Writes one INSERT per row, preceded by SET statements where the row is too long for one
// statement. It returns false only when out does not take a statement whole. Rows left out and
// values changed are told in notices, which may be null.
bool MySQLExporter::writeInserts(const SQLiteTable& table, const MySQLNames& names,
                                 const QList<MySQLColumnTypes::Type>& types, SQLiteConnection& database,
                                 QIODevice& out, QStringList* notices)
{
    // The names are matched with the columns of SELECT * by position, so columnNames has to come
    // in the same order.
    const QString prefix = QStringLiteral("INSERT INTO %1 (%2)")
                               .arg(escapeTableName(names.table(table.name())),
                                    joinedEscapedNames(names.columns(table.name(), table.columnNames())));
    auto cursor = database.executeQuery(QStringLiteral("SELECT * FROM %1").arg(table.nameForQuery()));
    if (!cursor)
        return true;
    bool first = true;
    QStringList values;
    QList<qint64> infinities(cursor->columnCount(), 0);
    QList<qint64> negativeZeros(cursor->columnCount(), 0);
    QStringList told;
    qint64 row = 0;
    const auto write = [&](const QString& statement) {
        // The line break goes before every statement but the first, so the last one ends without a
        // break. The caller adds what follows.
        const QByteArray line = ((first ? QString() : CRLF) + statement).toUtf8();
        first = false;
        return out.write(line) == line.size();
    };
    const QStringList columnNames = table.columnNames();
    while (cursor->next()) {
        ++row;
        values.clear();
        QList<QVariant> held;
        qsizetype largest = -1;
        qint64 largestBytes = 0;
        for (int i = 0; i < cursor->columnCount(); ++i) {
            QVariant value = cursor->value(i);
            // The flag is taken before the value may be replaced by its text. A negative zero in a
            // text or bytes column becomes the text -0 and keeps its sign, so it is counted only
            // where it is written as a number.
            const bool real = value.typeId() == QMetaType::Double;
            if (real && std::isinf(value.toDouble()))
                ++infinities[i];
            // A REAL in a column of text or bytes is the shortest text that reads back as
            // it, not the text MySQL would make of the number.
            if (real && std::isfinite(value.toDouble()) && types.value(i).isString())
                value = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
            else if (real && value.toDouble() == 0 && std::signbit(value.toDouble()))
                ++negativeZeros[i];
            const qint64 bytes = storedBytes(value);
            if (bytes > largestBytes) {
                largestBytes = bytes;
                largest = i;
            }
            values << literal(value);
            held << value;
        }
        // MySQL builds no value longer than its packet, in one statement or in pieces.
        if (largestBytes > PacketBytes) {
            // The row number counts the rows left out as well, so it is the row's position in the
            // query's result.
            told << QStringLiteral("“%1”: row %2 (in SQLite's order) is left out: its value of “%3” holds %4 bytes, more "
                                   "than MySQL takes in one value at its default settings (max_allowed_packet, %5 "
                                   "bytes).")
                        .arg(table.name(), QString::number(row), columnNames.value(largest), QString::number(largestBytes),
                             QString::number(PacketBytes));
            continue;
        }
        // A row longer than a statement may be comes in pieces: its longest values are built
        // in variables of the session, a statement a piece, until the INSERT that names
        // them is short enough.
        qint64 units = prefix.size() + 16;
        // The 16 added to the prefix covers " VALUES (", ");" and the line break before the
        // statement, 13 characters together. The 1 added to each value is its comma.
        for (const QString& literalText : std::as_const(values))
            units += literalText.size() + 1;
        QList<qint64> lengths;
        qint64 total = 0;
        // Measured only where the UTF-16 units (three bytes at most each) may be too many.
        if (units * 3 > StatementBytes) {
            // Now the exact bytes are counted. For a row that is surely short enough, total stays
            // 0 and lengths stays empty, and the loop below does not run.
            total = prefix.toUtf8().size() + 16;
            for (const QString& literalText : std::as_const(values)) {
                lengths << literalText.toUtf8().size() + 1;
                total += lengths.constLast();
            }
        }
        QStringList variables;
        while (total > StatementBytes) {
            // The longest literal is moved out first, which keeps the number of variables low. Its
            // column position makes the variable's name unique within the row.
            const qsizetype i = std::max_element(lengths.cbegin(), lengths.cend()) - lengths.cbegin();
            const QString variable = QStringLiteral("@tabulo_value_%1").arg(i);
            // The entry is no longer than the variable's name with its comma, so replacing it
            // would gain nothing and the loop could go on for ever. The row is then written as it
            // stands.
            if (lengths.at(i) <= variable.size() + 1)
                break;
            // The pieces are cut from the value and not from its literal, so no escape is split.
            // Half a statement for each leaves room for the SET and CONCAT around it.
            const QStringList pieces = literalPieces(held.at(i), StatementBytes / 2);
            for (qsizetype p = 0; p < pieces.size(); ++p) {
                // The first piece assigns the variable and so replaces anything it held. The later
                // ones append to it, which makes their order the order of the value.
                const QString set = p == 0 ? QStringLiteral("SET %1 = %2;").arg(variable, pieces.at(p))
                                           : QStringLiteral("SET %1 = CONCAT(%1, %2);").arg(variable, pieces.at(p));
                if (!write(set))
                    return false;
            }
            values[i] = variable;
            variables << variable;
            // Keeps total equal to the sum for the row as it now reads. A literal of 1,000 bytes
            // counts 1,001 with its comma; replaced by @tabulo_value_0, 15 characters long, it
            // counts 16, and total falls by 985.
            total -= lengths.at(i) - variable.size() - 1;
            lengths[i] = variable.size() + 1;
        }
        if (!write(QStringLiteral("%1 VALUES (%2);").arg(prefix, values.join(QLatin1Char(',')))))
            return false;
        // The variables are emptied once the INSERT has used them, so that a long value does not
        // stay in the session's memory for the rest of the load.
        for (const QString& variable : std::as_const(variables)) {
            if (!write(QStringLiteral("SET %1 = NULL;").arg(variable)))
                return false;
        }
    }
    const auto valuesOf = [](qint64 count) {
        return count == 1 ? QStringLiteral("a value") : QStringLiteral("%1 values").arg(count);
    };
    // Changed values are counted over the whole table and told once per column, so a column with
    // many of them gives one notice.
    for (qsizetype i = 0; i < infinities.size(); ++i) {
        if (infinities.at(i) > 0)
            told << QStringLiteral("“%1”: MySQL has no infinity; %2 of “%3” %4 written as the largest finite number of "
                                   "its sign (1.7976931348623157e308).")
                        .arg(table.name(), valuesOf(infinities.at(i)), columnNames.value(i),
                             infinities.at(i) == 1 ? QStringLiteral("is") : QStringLiteral("are"));
        if (negativeZeros.at(i) > 0)
            told << QStringLiteral("“%1”: MySQL keeps no negative zero; %2 of “%3” %4 written as 0.")
                        .arg(table.name(), valuesOf(negativeZeros.at(i)), columnNames.value(i),
                             negativeZeros.at(i) == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    }
    for (const QString& notice : std::as_const(told)) {
        spdlog::warn("{}", notice.toStdString());
        if (notices)
            *notices << notice;
    }
    return true;
}

// Gives a size meant for comparison with PacketBytes, not always an exact one: a text that cannot
// exceed the limit returns its UTF-16 units. Those are at most a third of the limit, so a value
// over it is still found as the largest. Numbers and NULL count as 0.
qint64 MySQLExporter::storedBytes(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return value.toByteArray().size();
    case QMetaType::QString: {
        const QString text = value.toString();
        // At most three bytes a UTF-16 unit; counted only where that could matter.
        return qint64(text.size()) * 3 <= PacketBytes ? text.size() : text.toUtf8().size();
    }
    default:
        return 0;
    }
}

// Cuts a value into literals of about mostBytes each that, joined in order, give the value again.
// Texts and blobs are split, and anything else is one piece. An empty text or blob still gives one
// piece, so the caller has something to assign.
QStringList MySQLExporter::literalPieces(const QVariant& value, qint64 mostBytes)
{
    QStringList pieces;
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        // A blob byte is two hexadecimal digits. With mostBytes at 1,000 the step is 492 bytes,
        // whose literal is 984 digits and the three characters of X'', 987 in all.
        const qsizetype step = qsizetype(std::max<qint64>(1, mostBytes / 2 - 8));
        for (qsizetype at = 0; at < bytes.size() || pieces.isEmpty(); at += step)
            pieces << literal(bytes.mid(at, step));
        return pieces;
    }
    if (value.typeId() != QMetaType::QString)
        return {literal(value)};
    // A UTF-16 unit is at most three bytes of UTF-8, and escaped at most two characters.
    const QString text = value.toString();
    // With mostBytes at 1,000 the step is 158 units, at most 948 bytes by this bound, and two
    // quotes. The step is at least 2 because a step of 1 could be cut to 0 at a surrogate pair,
    // and the loop would never move on.
    const qsizetype step = qsizetype(std::max<qint64>(2, mostBytes / 6 - 8));
    for (qsizetype at = 0; at < text.size() || pieces.isEmpty();) {
        qsizetype length = std::min(step, text.size() - at);
        // A piece never parts the two halves of a character.
        if (at + length < text.size() && text.at(at + length - 1).isHighSurrogate())
            --length;
        pieces << literal(text.mid(at, length));
        // Moves by the length really taken, which may be one less than the step. With a step of 4,
        // three letters and a character of two units come as a piece of 3 and a piece of 2, and
        // the pair stays whole.
        at += length;
    }
    return pieces;
}

// Without column types every column counts as one that is neither text nor bytes, so a REAL is
// written as a number throughout. Notices go to the log only.
QString MySQLExporter::createInsertsForTable(const SQLiteTable& table, SQLiteConnection& database)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeInserts(table, MySQLNames::forTables({&table}, {}), {}, database, buffer, nullptr);
    return QString::fromUtf8(bytes);
}

// Writes the chosen statements for all tables into one file. The QSaveFile leaves an existing file
// at path untouched until the commit at the end, so a failure on the way does not replace it with
// half a dump. The notices list is set only when the export succeeds, and what it held is
// replaced.
bool MySQLExporter::exportTables(const QList<std::shared_ptr<SQLiteTable>>& tables, const QString& path,
                                 const Options& options, SQLiteConnection& database, VTError* error,
                                 QStringList* notices)
{
    QStringList told;
    std::unique_ptr<QSaveFile> file = VTExportFile::open(path, error);
    if (!file)
        return false;
    bool written = true;
    // Once a write falls short, written stays false and later calls write nothing. The loop over
    // the tables stops on it, and the failure is reported once, after the epilogue.
    auto write = [&](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        written = written && file->write(bytes) == bytes.size();
    };
    const bool anyStatement = options.includeDrop || options.includeCreate || options.includeInsert;
    // The types are looked up by the tables' addresses, so these have to be the same objects the
    // loop below hands to typesOf. The shared pointers in tables keep them alive.
    QList<const SQLiteTable*> all;
    for (const std::shared_ptr<SQLiteTable>& table : tables)
        all << table.get();
    // Without CREATE statements the values are not read and types stays empty. The INSERTs are
    // then written without regard to column types, as in createInsertsForTable.
    MySQLColumnTypes types;
    if (options.includeCreate)
        types = MySQLColumnTypes::forTables(all, database);
    const MySQLNames names = MySQLNames::forTables(all, types);
    for (const QString& notice : types.notices() + names.notices())
        spdlog::warn("{}", notice.toStdString());
    told << types.notices() << names.notices();
    if (anyStatement)
        write(Preamble);
    for (qsizetype i = 0; i < tables.size() && written; ++i) {
        const SQLiteTable& table = *tables.at(i);
        if (i > 0)
            write(CRLF);
        if (options.includeDrop)
            write(QStringLiteral("DROP TABLE IF EXISTS %1;\r\n").arg(escapeTableName(names.table(table.name()))));
        if (options.includeCreate)
            write(createStatementForTable(table, types, names, database, &told));
        // writeInserts writes to the file directly and its result replaces written. The test
        // before it keeps a success here from hiding a failed write of the statements above.
        if (options.includeInsert && written)
            written = writeInserts(table, names, types.typesOf(table), database, *file, &told);
    }
    if (anyStatement)
        write(CRLF + Epilogue);
    if (!written)
        return VTExportFile::fail(*file, VTExportFile::writeError(*file), error);
    if (!VTExportFile::commit(*file, error))
        return false;
    if (notices)
        *notices = told;
    return true;
}
