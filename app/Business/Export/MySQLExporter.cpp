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

// The parts of a key on the columns `names` (in backticks, or only where needed), each
// followed by its entry of `suffixes`. MySQL keys only a prefix of a text or blob, of at
// most 3,072 bytes for the whole key: such a column is keyed by as many characters (bytes
// for a blob) as its longest value has, as far as its share of the 3,072 bytes reaches.
QStringList keyParts(const SQLiteTable& table, const QList<MySQLColumnTypes::Type>& types, const QStringList& names,
                     bool inBackticks, const QStringList& suffixes = {})
{
    constexpr qint64 LongestKey = 3072;
    constexpr qint64 BytesPerCharacter = 4;
    const auto typeOf = [&](const QString& name) -> const MySQLColumnTypes::Type* {
        const qsizetype at = MySQLColumnTypes::columnNamed(table, name);
        return at >= 0 && at < types.size() ? &types.at(at) : nullptr;
    };
    const auto isPrefixed = [](const MySQLColumnTypes::Type* type) {
        return type && (type->kind == MySQLColumnTypes::Kind::Text || type->kind == MySQLColumnTypes::Kind::Blob);
    };
    const qint64 prefixed = std::count_if(names.cbegin(), names.cend(),
                                          [&](const QString& name) { return isPrefixed(typeOf(name)); });
    const qint64 share = LongestKey / std::max<qint64>(1, prefixed);
    QStringList parts;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString part = inBackticks ? MySQLExporter::escapeName(names.at(i)) : MySQLExporter::nameWhereNeeded(names.at(i));
        if (const MySQLColumnTypes::Type* type = typeOf(names.at(i)); isPrefixed(type)) {
            const qint64 most = type->kind == MySQLColumnTypes::Kind::Text ? share / BytesPerCharacter : share;
            part += QStringLiteral("(%1)").arg(std::clamp<qint64>(type->longest, 1, most));
        }
        if (i < suffixes.size() && !suffixes.at(i).isEmpty())
            part += QLatin1Char(' ') + suffixes.at(i);
        parts << part;
    }
    return parts;
}

// The columns a key references: those it names, else the referenced table's primary key.
QStringList referencedColumns(const SQLiteTableForeignKey& key, SQLiteConnection& database)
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
    return createStatementForTable(table, MySQLColumnTypes::forTables({&table}, database).typesOf(table), database);
}

QString MySQLExporter::createStatementForTable(const SQLiteTable& table, const QList<MySQLColumnTypes::Type>& types,
                                               SQLiteConnection& database)
{
    QString text = QStringLiteral("CREATE TABLE %1 (\r\n").arg(escapeTableName(table.name()));
    QStringList definitions;
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const SQLiteTableColumn& column = *columns.at(i);
        QString definition = QStringLiteral("  ") + escapeColumnName(column.name());
        if (i < types.size())
            definition += QLatin1Char(' ') + types.at(i).text;
        if (!column.allowsNulls())
            definition += QStringLiteral(" NOT NULL");
        if (column.autoIncrement())
            definition += QStringLiteral(" AUTO_INCREMENT");
        definitions << definition;
    }
    text += definitions.join(QStringLiteral(",\r\n"));
    QStringList keys;
    for (const std::shared_ptr<SQLiteTableColumn>& column : table.primaryKeys())
        keys << column->name();
    if (!keys.isEmpty())
        text += QStringLiteral(",\r\n  PRIMARY KEY (%1)").arg(keyParts(table, types, keys, true).join(QLatin1Char(',')));
    QStringList foreignKeys;
    for (const std::shared_ptr<SQLiteTableForeignKey>& key : table.foreignKeys()) {
        const QStringList referenced = referencedColumns(*key, database);
        // A key on a table without a key of its own names nothing MySQL can reference.
        if (referenced.isEmpty()) {
            spdlog::warn("The foreign key of {} to {} names no columns and that table has no primary key; left out.",
                         table.name().toStdString(), key->targetTableName().toStdString());
            continue;
        }
        const std::shared_ptr<SQLiteTable> target = key->targetTable();
        QString clause = QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)")
                             .arg(joinedEscapedNames(key->localColumns()),
                                  escapeTableName(target ? target->name() : key->targetTableName()),
                                  joinedEscapedNames(referenced));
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
        QStringList names;
        QStringList orders;
        for (const std::shared_ptr<SQLTableIndexColumn>& column : index->indexColumns()) {
            names << column->name();
            orders << (isPlainWord(column->sortMode()) ? column->sortMode() : QString());
        }
        if (names.isEmpty())
            continue;
        text += QStringLiteral("\r\nCREATE %1INDEX %2 ON %3 (%4);")
                    .arg(index->identifiesRows() ? QStringLiteral("UNIQUE ") : QString(),
                         nameWhereNeeded(index->indexName()), escapeTableName(table.name()),
                         keyParts(table, types, names, false, orders).join(QStringLiteral(", ")));
    }
    return text + CRLF;
}

bool MySQLExporter::writeInserts(const SQLiteTable& table, SQLiteConnection& database, QIODevice& out)
{
    const QString prefix =
        QStringLiteral("INSERT INTO %1 (%2)").arg(escapeTableName(table.name()), columnCSVForTable(table));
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
    writeInserts(table, database, buffer);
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
    MySQLColumnTypes types;
    if (options.includeCreate) {
        QList<const SQLiteTable*> all;
        for (const std::shared_ptr<SQLiteTable>& table : tables)
            all << table.get();
        types = MySQLColumnTypes::forTables(all, database);
    }
    if (anyStatement)
        write(Preamble);
    for (qsizetype i = 0; i < tables.size() && written; ++i) {
        const SQLiteTable& table = *tables.at(i);
        if (i > 0)
            write(CRLF);
        if (options.includeDrop)
            write(QStringLiteral("DROP TABLE IF EXISTS %1;\r\n").arg(escapeTableName(table.name())));
        if (options.includeCreate)
            write(createStatementForTable(table, types.typesOf(table), database));
        if (options.includeInsert && written)
            written = writeInserts(table, database, *file);
    }
    if (anyStatement)
        write(CRLF + Epilogue);
    if (!written)
        return VTExportFile::fail(*file, VTExportFile::writeError(*file), error);
    return VTExportFile::commit(*file, error);
}
