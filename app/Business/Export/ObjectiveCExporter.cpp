/*
 * Generates Objective-C source for a table by filling the placeholders of two templates, and can
 * separately describe the table in JSON to a PHP script. Generation reads a template, fills in the
 * date and user, then the class, property and method texts, and writes the result through a
 * QSaveFile. The header is finished before the implementation is begun, so a failure in the second
 * step leaves the first file in place. The static helpers that build the pieces rely on one column
 * order: the SELECT list and the index-based assignments both follow table.columns().
 */
#include "ObjectiveCExporter.h"

#include "CSVWriter.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableIndex.h"
#include "SQLiteTableExporter.h"
#include "SQLTableIndexColumn.h"
#include "VTExportFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QSaveFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUuid>

#include <spdlog/spdlog.h>

#include <pwd.h>
#include <unistd.h>

namespace {

const QString LineBreak = QStringLiteral("\r\n");

QString currentUser()
{
    // getpwuid points into static storage, so the name is copied into a QString at once. It
    // returns null when the user has no passwd entry, and the USER variable is used then.
    if (const passwd* entry = getpwuid(getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// `text` inside a C string literal.
QString cStringContent(const QString& text)
{
    QString escaped;
    // One pass over the input, so that the backslashes added here are not escaped again: a"b
    // becomes a\"b, and a single backslash becomes two.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '"': escaped += QLatin1String("\\\""); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

// Builds the selector from the columns in list order: class Person with columns id and name gives
// "+ (Person*) getById: (NSString*) id andByName: (NSString*) name". The caller appends the
// semicolon or the body, so a declaration and its definition share the same text.
QString finderDeclaration(const QString& returnClass, const QStringList& columnNames)
{
    QStringList parts;
    for (const QString& name : columnNames)
        parts << QStringLiteral("%1: (NSString*) %2").arg(ObjectiveCExporter::memberName(name), name);
    return QStringLiteral("+ (%1*) getBy").arg(returnClass) + parts.join(QStringLiteral(" andBy"));
}

QStringList primaryKeyNames(const SQLiteTable& table)
{
    QStringList names;
    for (const auto& column : table.primaryKeys())
        names << column->name();
    return names;
}

// Sets `text` only on success; on failure it keeps its value and the error names the path.
bool readTemplate(const QString& path, QString* text, VTError* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VTError::assign(error, VTError(VTExportFile::ErrorDomain, 0,
                                       QStringLiteral("The template \"%1\" could not be read.").arg(path)));
        return false;
    }
    *text = QString::fromUtf8(file.readAll());
    return true;
}

} // namespace

QString ObjectiveCExporter::classForTable(const SQLiteTable& table)
{
    return memberName(table.name());
}

QString ObjectiveCExporter::memberName(const QString& columnName)
{
    if (columnName.isEmpty())
        return columnName;
    return columnName.left(1).toUpper() + columnName.mid(1);
}

QString ObjectiveCExporter::selectEverythingForTable(const SQLiteTable& table)
{
    QStringList columns;
    for (const auto& column : table.columns())
        columns << column->nameForQuery();
    return QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table.nameForQuery());
}

// The names go into the clause as given, so a caller must pass them already quoted for SQL, as
// methodBodies does with nameForQuery().
QString ObjectiveCExporter::clauseForColumnNames(const QStringList& columnNames)
{
    QStringList parts;
    for (qsizetype i = 0; i < columnNames.size(); ++i)
        parts << QStringLiteral("%1 = :cl%2").arg(columnNames.at(i)).arg(i);
    return parts.join(QStringLiteral(" AND "));
}

QString ObjectiveCExporter::replaceGenericEntries(const QString& text)
{
    QString replaced = text;
    replaced.replace(QLatin1String("{DATE}"), QLocale().toString(QDate::currentDate(), QStringLiteral("MMM d, yyyy")));
    replaced.replace(QLatin1String("{CURRENTUSER}"), currentUser());
    return replaced;
}

QStringList ObjectiveCExporter::methodHeaders(const SQLiteTable& table)
{
    const QString className = classForTable(table);
    QStringList headers{QStringLiteral("+ (NSArray*) getAll;")};
    const QStringList keys = primaryKeyNames(table);
    if (!keys.isEmpty())
        headers << finderDeclaration(className, keys) + QLatin1Char(';');
    for (const auto& index : table.indexes()) {
        QStringList names;
        for (const auto& column : index->indexColumns())
            names << column->name();
        // A lookup by all columns of a unique index finds at most one row, so that finder returns
        // the class itself; other indexes return an NSArray.
        headers << finderDeclaration(index->unique() ? className : QStringLiteral("NSArray"), names) + QLatin1Char(';');
    }
    return headers;
}

QString ObjectiveCExporter::methodBodies(const SQLiteTable& table)
{
    const QStringList keys = primaryKeyNames(table);
    // Without a key there would be nothing to put after WHERE; the empty result makes
    // {METHOD_BODIES} vanish from the implementation.
    if (keys.isEmpty())
        return {};
    // The same keys in a second form: the plain names serve the method's selector, these the SQL
    // text.
    QStringList keysForQuery;
    for (const auto& column : table.primaryKeys())
        keysForQuery << column->nameForQuery();
    const QString className = classForTable(table);
    const QString query = selectEverythingForTable(table) + QStringLiteral(" WHERE ") + clauseForColumnNames(keysForQuery);
    // The query is escaped because it lands inside an @"..." literal, which a double quote from a
    // quoted name would end early.
    return finderDeclaration(className, keys) + QStringLiteral("\r{\r\n")
           + QStringLiteral("\tNSString * query = @\"%1\";\r\n").arg(cStringContent(query))
           + QStringLiteral("\tSQLiteResultCursor * resultSet = [database executeQuery: query];\r\n")
           + QStringLiteral("\treturn [%1 entitiesFromResultSet: resultSet];\r\n").arg(className) + QLatin1Char('}');
}

bool ObjectiveCExporter::writeFile(const QString& path, const QString& text, VTError* error) const
{
    std::unique_ptr<QSaveFile> file = VTExportFile::open(path, error);
    if (!file)
        return false;
    QByteArray bytes;
    switch (m_encoding) {
    // Both encodings take the Latin-1 path, so characters that Latin-1 lacks do not survive in the
    // file.
    case CSVWriter::ASCIIStringEncoding:
    case CSVWriter::ISOLatin1StringEncoding:
        bytes = text.toLatin1();
        break;
    case CSVWriter::UnicodeStringEncoding: {
        // The byte order mark lets a reader tell which byte order the UTF-16 text has.
        QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
        bytes = encoder.encode(text);
        break;
    }
    // UTF-8 also serves every encoding number without a case above.
    default:
        bytes = text.toUtf8();
        break;
    }
    // A short write counts as a failure too. The commit below is reached only once all bytes have
    // been accepted, since a QSaveFile leaves its target alone until then.
    if (file->write(bytes) != bytes.size())
        return VTExportFile::fail(*file, VTExportFile::writeError(*file), error);
    return VTExportFile::commit(*file, error);
}

bool ObjectiveCExporter::genereateHeaderForTable(const SQLiteTable& table, QStringList* written, VTError* error) const
{
    const QString className = classForTable(table);
    // The class name names the files: one component inside the chosen folder.
    const QString base = QDir(m_rootURL).filePath(SQLiteTableExporter::fileNameComponent(className));

    QString header;
    if (!readTemplate(HeaderTemplate, &header, error))
        return false;
    QStringList properties;
    QStringList names;
    for (const auto& column : table.columns()) {
        properties << QStringLiteral("@property(nonatomic, retain) NSString * %1;").arg(column->name());
        names << column->name();
    }
    // The general entries are filled before any text of the table goes in, so a column that
    // happens to be named {DATE} keeps its name. {CLASS} likewise comes before the properties.
    header = replaceGenericEntries(header);
    header.replace(QLatin1String("{CLASS}"), className);
    header.replace(QLatin1String("{PROPERTIES}"), properties.join(LineBreak));
    header.replace(QLatin1String("{METHOD_HEADERS}"), methodHeaders(table).join(LineBreak));
    if (!writeFile(base + QStringLiteral(".h"), header, error))
        return false;
    // Recorded as soon as the header is written, so `written` may hold the .h path even when the
    // call later returns false.
    if (written)
        written->append(base + QStringLiteral(".h"));

    QString implementation;
    if (!readTemplate(ImplementationTemplate, &implementation, error))
        return false;
    QStringList assignments;
    // The index must match the column's place in the SELECT of selectEverythingForTable, which
    // walks the same table.columns(). With columns id and name, id reads index 0 and name index 1.
    for (qsizetype i = 0; i < names.size(); ++i)
        assignments << QStringLiteral("\t\tself.%1 = [resultSet objectForColumnIndex: %2];").arg(names.at(i)).arg(i);
    implementation = replaceGenericEntries(implementation);
    implementation.replace(QLatin1String("{CLASS}"), className);
    implementation.replace(QLatin1String("{SYNTHESIZE}"), QStringLiteral("@synthesize %1;").arg(names.join(QLatin1Char(','))));
    implementation.replace(QLatin1String("{METHOD_BODIES}"), methodBodies(table));
    implementation.replace(QLatin1String("{INIT_WITH_RESULTSET_BODY}"), assignments.join(LineBreak));
    if (!writeFile(base + QStringLiteral(".m"), implementation, error))
        return false;
    if (written)
        written->append(base + QStringLiteral(".m"));
    return true;
}

bool ObjectiveCExporter::exportTable(const SQLiteTable& table, int timeoutMs) const
{
    if (!QFileInfo(PHPProgram).isExecutable() || !QFile::exists(GeneratorScript))
        return false;
    // The script and its input live in a private folder that goes when the run ends.
    QTemporaryDir folder;
    if (!folder.isValid())
        return false;
    const QString script = folder.filePath(QStringLiteral("Generator.php"));
    const QString input = folder.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json"));
    // GeneratorScript is a Qt resource path, which only Qt can open, so PHP needs a real copy on
    // disk.
    if (!QFile::copy(GeneratorScript, script))
        return false;
    QJsonArray columns;
    for (const auto& column : table.columns())
        columns.append(QJsonObject{{"name", column->name()}, {"type", column->dataType()}});
    QJsonObject description{{"table", table.name()}, {"class", classForTable(table)}, {"columns", columns},
                            {"outputFolder", m_rootURL}};
    QFile inputFile(input);
    if (!inputFile.open(QIODevice::WriteOnly) || inputFile.write(QJsonDocument(description).toJson()) < 0)
        return false;
    // Closing flushes the buffered JSON, which must be on disk before PHP opens the file.
    inputFile.close();

    QProcess php;
    // The script's error output goes straight to the application's own, so only standard output is
    // left to be read below.
    php.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    php.start(PHPProgram, {script, QStringLiteral("inputFile=%1").arg(input)});
    if (!php.waitForFinished(timeoutMs)) {
        // Kills the process and waits up to a second for it to end, before the QProcess and the
        // folder holding its script are destroyed.
        php.kill();
        php.waitForFinished(1000);
        spdlog::error("The code generator script did not finish in time.");
        return false;
    }
    spdlog::info("Test: {}", php.readAllStandardOutput().toStdString());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return php.exitStatus() == QProcess::NormalExit && php.exitCode() == 0;
}
