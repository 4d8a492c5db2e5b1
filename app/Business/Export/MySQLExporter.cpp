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
#include <QRegularExpression>
#include <QSaveFile>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace {

const QString CRLF = QStringLiteral("\r\n");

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
// DEFAULT is left out: InnoDB refuses it (MySQL) or drops it (MariaDB), so the key has the
// default action either way.
QString keyActions(const QString& clause)
{
    static const QRegularExpression action(
        QStringLiteral(R"(\bON\s+(DELETE|UPDATE)\s+(SET\s+NULL|CASCADE|RESTRICT|NO\s+ACTION)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression match(QStringLiteral(R"(\bMATCH\s+(FULL|PARTIAL|SIMPLE)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList parts;
    if (const QRegularExpressionMatch found = match.match(clause); found.hasMatch())
        parts << QStringLiteral("MATCH ") + found.captured(1).toUpper();
    for (const QString& event : {QStringLiteral("DELETE"), QStringLiteral("UPDATE")}) {
        QRegularExpressionMatchIterator found = action.globalMatch(clause);
        while (found.hasNext()) {
            const QRegularExpressionMatch one = found.next();
            if (one.captured(1).compare(event, Qt::CaseInsensitive) == 0) {
                parts << QStringLiteral("ON %1 %2").arg(event, one.captured(2).simplified().toUpper());
                break;
            }
        }
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString MySQLExporter::escapeName(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

QString MySQLExporter::nameWhereNeeded(const QString& name)
{
    return isPlainWord(name) && !SQLiteTable::isKeyword(name) ? name : escapeName(name);
}

QString MySQLExporter::columnCSVForTable(const SQLiteTable& table)
{
    return joinedEscapedNames(table.columnNames());
}

bool MySQLExporter::isTextAffinity(const QString& typeWord)
{
    return typeWord.contains(QLatin1String("char"), Qt::CaseInsensitive);
}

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
        return QString::number(number, 'g', 17);
    }
    case QMetaType::QByteArray:
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(value.toByteArray().toHex()));
    default:
        break;
    }
    const QString text = value.toString();
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('\'');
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

QString MySQLExporter::createStatementForTable(const SQLiteTable& table, SQLiteConnection& database)
{
    const MySQLColumnTypes types = MySQLColumnTypes::forTables({&table}, database);
    return createStatementForTable(table, types, MySQLNames::forTables({&table}, types), database);
}

QString MySQLExporter::createStatementForTable(const SQLiteTable& table, const MySQLColumnTypes& allTypes,
                                               const MySQLNames& names, SQLiteConnection& database)
{
    using Kind = MySQLColumnTypes::Kind;
    const QString tableName = escapeTableName(names.table(table.name()));
    const QList<MySQLColumnTypes::Type> types = allTypes.typesOf(table);
    const auto written = [&](const QString& column) { return escapeColumnName(names.column(table.name(), column)); };
    const auto writtenWhereNeeded = [&](const QString& column) {
        return nameWhereNeeded(names.column(table.name(), column));
    };
    QString text = QStringLiteral("CREATE TABLE %1 (\r\n").arg(tableName);
    QStringList definitions;
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const SQLiteTableColumn& column = *columns.at(i);
        QString definition = QStringLiteral("  ") + written(column.name());
        const MySQLColumnTypes::Type type = types.value(i);
        if (i < types.size()) {
            definition += QLatin1Char(' ') + type.text;
            if (type.isText())
                definition += TextCollation;
        }
        if (!column.allowsNulls())
            definition += QStringLiteral(" NOT NULL");
        if (type.defaultsToNow) {
            definition += QStringLiteral(" DEFAULT CURRENT_TIMESTAMP");
        } else if (type.defaultValue) {
            // MySQL takes a default of a TEXT or BLOB only as an expression.
            const bool expression = type.kind == Kind::Text || type.kind == Kind::Blob;
            definition += QString(expression ? QStringLiteral(" DEFAULT (%1)") : QStringLiteral(" DEFAULT %1"))
                              .arg(literal(*type.defaultValue));
        }
        if (column.autoIncrement())
            definition += QStringLiteral(" AUTO_INCREMENT");
        definitions << definition;
    }
    text += definitions.join(QStringLiteral(",\r\n"));
    QStringList keys;
    for (const std::shared_ptr<SQLiteTableColumn>& column : table.primaryKeys())
        keys << column->name();
    if (!keys.isEmpty())
        text += QStringLiteral(",\r\n  PRIMARY KEY (%1)")
                    .arg(MySQLColumnTypes::keyParts(table, types, keys, written).join(QLatin1Char(',')));
    for (const MySQLColumnTypes::UniqueConstraint& constraint : allTypes.uniqueConstraintsOf(table)) {
        text += QStringLiteral(",\r\n  UNIQUE KEY %1 (%2)")
                    .arg(nameWhereNeeded(names.index(table.name(), constraint.name)),
                         MySQLColumnTypes::keyParts(table, types, constraint.columns, written).join(QLatin1Char(',')));
    }
    QStringList foreignKeys;
    for (const std::shared_ptr<SQLiteTableForeignKey>& key : table.foreignKeys()) {
        const QStringList referenced = MySQLColumnTypes::referencedColumns(*key, database);
        // A key on a table without a key of its own names nothing MySQL can reference.
        if (referenced.isEmpty()) {
            spdlog::warn("The foreign key of {} to {} names no columns and that table has no primary key; left out.",
                         table.name().toStdString(), key->targetTableName().toStdString());
            continue;
        }
        const std::shared_ptr<SQLiteTable> target = key->targetTable();
        const QString targetName = target ? target->name() : key->targetTableName();
        // MySQL keys both sides whole: a text or blob longer than a key takes cannot be one.
        const auto tooLong = [](const QList<MySQLColumnTypes::Type>& typesOfTable, const SQLiteTable& owner,
                                const QStringList& keyColumns) {
            return std::any_of(keyColumns.cbegin(), keyColumns.cend(), [&](const QString& name) {
                const qsizetype at = MySQLColumnTypes::columnNamed(owner, name);
                return at >= 0 && at < typesOfTable.size()
                    && (typesOfTable.at(at).kind == Kind::Text || typesOfTable.at(at).kind == Kind::Blob);
            });
        };
        if (tooLong(types, table, key->localColumns())
            || (target && tooLong(allTypes.typesOfTableNamed(targetName), *target, referenced))) {
            spdlog::warn("The foreign key of {} to {} is on values longer than a MySQL key takes; left out.",
                         table.name().toStdString(), targetName.toStdString());
            continue;
        }
        QString clause = QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)")
                             .arg(joinedEscapedNames(names.columns(table.name(), key->localColumns())),
                                  escapeTableName(names.table(targetName)),
                                  joinedEscapedNames(names.columns(targetName, referenced)));
        const QString actions = keyActions(key->extraData());
        if (!actions.isEmpty())
            clause += QLatin1Char(' ') + actions;
        foreignKeys << clause;
    }
    if (!foreignKeys.isEmpty())
        text += QStringLiteral(",\r\n  ") + foreignKeys.join(QLatin1Char(','));
    // SQLite's text is UTF-8 and compares byte for byte, whatever the server's defaults are.
    text += QStringLiteral("\r\n) DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;\r\n");
    for (const std::shared_ptr<SQLiteTableIndex>& index : table.indexes()) {
        // Keys that are expressions have no MySQL form: an index of nothing else is left
        // out, and one with others, like a partial index, is no unique index of all rows.
        QStringList indexColumns;
        QStringList orders;
        for (const std::shared_ptr<SQLTableIndexColumn>& column : index->indexColumns()) {
            indexColumns << column->name();
            orders << (isPlainWord(column->sortMode()) ? column->sortMode() : QString());
        }
        if (indexColumns.isEmpty())
            continue;
        QStringList parts = MySQLColumnTypes::keyParts(table, types, indexColumns, writtenWhereNeeded);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (!orders.at(i).isEmpty())
                parts[i] += QLatin1Char(' ') + orders.at(i);
        }
        text += QStringLiteral("\r\nCREATE %1INDEX %2 ON %3 (%4);")
                    .arg(index->identifiesRows() ? QStringLiteral("UNIQUE ") : QString(),
                         nameWhereNeeded(names.index(table.name(), index->indexName())), tableName,
                         parts.join(QStringLiteral(", ")));
    }
    return text + CRLF;
}

bool MySQLExporter::writeInserts(const SQLiteTable& table, const MySQLNames& names, SQLiteConnection& database,
                                 QIODevice& out)
{
    const QString prefix = QStringLiteral("INSERT INTO %1 (%2)")
                               .arg(escapeTableName(names.table(table.name())),
                                    joinedEscapedNames(names.columns(table.name(), table.columnNames())));
    auto cursor = database.executeQuery(QStringLiteral("SELECT * FROM %1").arg(table.nameForQuery()));
    if (!cursor)
        return true;
    bool first = true;
    QStringList values;
    while (cursor->next()) {
        values.clear();
        for (int i = 0; i < cursor->columnCount(); ++i)
            values << literal(cursor->value(i));
        const QByteArray line =
            ((first ? QString() : CRLF) + QStringLiteral("%1 VALUES (%2);").arg(prefix, values.join(QLatin1Char(','))))
                .toUtf8();
        first = false;
        if (out.write(line) != line.size())
            return false;
    }
    return true;
}

QString MySQLExporter::createInsertsForTable(const SQLiteTable& table, SQLiteConnection& database)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeInserts(table, MySQLNames::forTables({&table}, {}), database, buffer);
    return QString::fromUtf8(bytes);
}

bool MySQLExporter::exportTables(const QList<std::shared_ptr<SQLiteTable>>& tables, const QString& path,
                                 const Options& options, SQLiteConnection& database, VTError* error)
{
    std::unique_ptr<QSaveFile> file = VTExportFile::open(path, error);
    if (!file)
        return false;
    bool written = true;
    auto write = [&](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        written = written && file->write(bytes) == bytes.size();
    };
    const bool anyStatement = options.includeDrop || options.includeCreate || options.includeInsert;
    QList<const SQLiteTable*> all;
    for (const std::shared_ptr<SQLiteTable>& table : tables)
        all << table.get();
    MySQLColumnTypes types;
    if (options.includeCreate)
        types = MySQLColumnTypes::forTables(all, database);
    const MySQLNames names = MySQLNames::forTables(all, types);
    if (anyStatement)
        write(Preamble);
    for (qsizetype i = 0; i < tables.size() && written; ++i) {
        const SQLiteTable& table = *tables.at(i);
        if (i > 0)
            write(CRLF);
        if (options.includeDrop)
            write(QStringLiteral("DROP TABLE IF EXISTS %1;\r\n").arg(escapeTableName(names.table(table.name()))));
        if (options.includeCreate)
            write(createStatementForTable(table, types, names, database));
        if (options.includeInsert && written)
            written = writeInserts(table, names, database, *file);
    }
    if (anyStatement)
        write(CRLF + Epilogue);
    if (!written)
        return VTExportFile::fail(*file, VTExportFile::writeError(*file), error);
    return VTExportFile::commit(*file, error);
}
