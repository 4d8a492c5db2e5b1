#include "MySQLExporter.h"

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

#include <cmath>

namespace {

const QString CRLF = QStringLiteral("\r\n");

bool isPlainWord(const QString& word)
{
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    return plain.match(word).hasMatch();
}

// Type words and sizes come from the file; only plain ones are written.
bool isPlainTypeWord(const QString& word)
{
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_ ]*")));
    return plain.match(word).hasMatch();
}

bool isPlainSize(const QString& size)
{
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[0-9 ,+-]+")));
    return plain.match(size).hasMatch();
}

QString joinedEscapedNames(const QStringList& names)
{
    QStringList escaped;
    for (const QString& name : names)
        escaped << MySQLExporter::escapeName(name);
    return escaped.join(QLatin1Char(','));
}

QString indexColumnList(const SQLiteTableIndex& index)
{
    QStringList parts;
    for (const std::shared_ptr<SQLTableIndexColumn>& column : index.indexColumns()) {
        QString part = MySQLExporter::nameWhereNeeded(column->name());
        if (isPlainWord(column->sortMode()))
            part += QLatin1Char(' ') + column->sortMode();
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

qint64 longestText(const SQLiteTable& table, const SQLiteTableColumn& column, SQLiteConnection& database)
{
    const QString query =
        QStringLiteral("SELECT MAX(LENGTH(%1)) FROM %2").arg(column.nameForQuery(), table.nameForQuery());
    spdlog::info("Max query is: {}", query.toStdString());
    qint64 longest = 0;
    if (auto cursor = database.executeQuery(query)) {
        while (cursor->next())
            longest = cursor->value(0).toLongLong();
    }
    return longest;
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
    QString text = QStringLiteral("CREATE TABLE %1 (\r\n").arg(escapeTableName(table.name()));
    QStringList definitions;
    for (const std::shared_ptr<SQLiteTableColumn>& column : table.columns()) {
        QString definition = QStringLiteral("  ") + escapeColumnName(column->name());
        const QString& type = column->dataType();
        if (!type.isEmpty() && isPlainTypeWord(type)) {
            definition += QLatin1Char(' ') + type;
            if (column->dataTypeLength() && isPlainSize(*column->dataTypeLength()))
                definition += QStringLiteral("(%1)").arg(*column->dataTypeLength());
            else if (isTextAffinity(type))
                definition += QStringLiteral("(%1)").arg(std::max<qint64>(256, longestText(table, *column, database)));
        }
        if (!column->allowsNulls())
            definition += QStringLiteral(" NOT NULL");
        if (column->autoIncrement())
            definition += QStringLiteral(" AUTO_INCREMENT");
        definitions << definition;
    }
    text += definitions.join(QStringLiteral(",\r\n"));
    QStringList keys;
    for (const std::shared_ptr<SQLiteTableColumn>& column : table.primaryKeys())
        keys << column->name();
    if (!keys.isEmpty())
        text += QStringLiteral(",\r\n  PRIMARY KEY (%1)").arg(joinedEscapedNames(keys));
    QStringList foreignKeys;
    for (const std::shared_ptr<SQLiteTableForeignKey>& key : table.foreignKeys()) {
        QString clause = QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)")
                             .arg(joinedEscapedNames(key->localColumns()), escapeTableName(key->targetTableName()),
                                  joinedEscapedNames(key->targetColumns()));
        foreignKeys << clause;
    }
    if (!foreignKeys.isEmpty())
        text += QStringLiteral(",\r\n  ") + foreignKeys.join(QLatin1Char(','));
    text += QStringLiteral("\r\n);\r\n");
    for (const std::shared_ptr<SQLiteTableIndex>& index : table.indexes()) {
        text += QStringLiteral("\r\nCREATE %1INDEX %2 ON %3 (%4);")
                    .arg(index->unique() ? QStringLiteral("UNIQUE ") : QString(), nameWhereNeeded(index->indexName()),
                         escapeTableName(table.name()), indexColumnList(*index));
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
    for (qsizetype i = 0; i < tables.size() && written; ++i) {
        const SQLiteTable& table = *tables.at(i);
        if (i > 0)
            write(CRLF);
        if (options.includeDrop)
            write(QStringLiteral("DROP TABLE IF EXISTS %1;\r\n").arg(escapeTableName(table.name())));
        if (options.includeCreate)
            write(createStatementForTable(table, database));
        if (options.includeInsert && written)
            written = writeInserts(table, database, *file);
    }
    if (!written)
        return VTExportFile::fail(*file, VTExportFile::writeError(*file), error);
    return VTExportFile::commit(*file, error);
}
