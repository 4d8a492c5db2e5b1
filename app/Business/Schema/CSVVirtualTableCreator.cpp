/*
 * Turns a CSV file into a virtual table that reads from a private UTF-8 copy, not from the source
 * file. createTable runs the steps in order: it secures the folder, decodes the source, writes the
 * copy, settles the separator and runs the CREATE statement. The separator comes after the copy
 * because automatic detection reads the copy. Once the copy is written, a later failure deletes it
 * again, so only a created table leaves one behind.
 */
#include "CSVVirtualTableCreator.h"

#include "MachTimer.h"
#include "SQLiteConnection.h"
#include "SQLiteTable.h"
#include "VTCSVSeperatorDetector.h"
#include "VTFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUuid>

#include <spdlog/spdlog.h>

namespace {

VTError readError(const QString& path, const QString& encodingName)
{
    return VTError(CSVVirtualTableCreator::ErrorDomain, 261,
                   vtFormat("The file \"%@\" couldn't be opened using text encoding %@.",
                            QFileInfo(path).fileName(), encodingName));
}

std::optional<QString> decode(const QByteArray& bytes, QStringConverter::Encoding encoding)
{
    // Stateless makes an incomplete sequence at the end of the bytes an error; otherwise the
    // decoder would hold it back for a next call. A file that ends in a lone 0xC3 is thus refused
    // as UTF-8.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodeASCII(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) > 127)
            return std::nullopt;
    return QString::fromLatin1(bytes);
}

} // namespace

QString CSVVirtualTableCreator::copiesFolder(VTError* error)
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/CSVTables");
    // mkpath also succeeds when the folder exists, so the owner-only permissions are set again on
    // each call. The empty result tells createTable to stop.
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        VTError::assign(error, VTError(ErrorDomain, 513, vtFormat("The folder %@ cannot be made private.", folder)));
        return {};
    }
    return folder;
}

std::optional<QString> CSVVirtualTableCreator::readText(const QString& path, int encoding, VTError* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        VTError::assign(error, VTError(ErrorDomain, 260, file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    std::optional<QString> text;
    // A named encoding gets one attempt and no fallback. Other values try a byte-order mark first,
    // then go on for as long as `text` is still empty.
    switch (encoding) {
    case ASCII:
        spdlog::info("CSVImport is using ASCII");
        text = decodeASCII(bytes);
        break;
    case UTF8:
        spdlog::info("CSVImport is using UTF8");
        text = decode(bytes, QStringConverter::Utf8);
        break;
    case UTF16:
        spdlog::info("CSVImport is using UTF16");
        text = decode(bytes, QStringConverter::Utf16);
        break;
    default: {
        spdlog::info("Auto Detect encoding. Letting OS check.");
        // Without a mark, or when the marked encoding doesn't decode, `text` stays empty and UTF-8
        // is tried next.
        if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes))
            text = decode(bytes, *marked);
        if (!text) {
            spdlog::info("OS Failed to get encoding. (Error: {}). Trying UTF-8.", "no byte-order mark");
            text = decode(bytes, QStringConverter::Utf8);
        }
        if (!text) {
            spdlog::info("UTF-8 failed. (Error: {}). Trying Ascii.", "invalid UTF-8");
            text = decodeASCII(bytes);
        }
        if (!text)
            spdlog::info("Ascii failed. (Error: {}). Giving up.", "invalid ASCII");
        break;
    }
    }
    if (!text) {
        const char* names[] = {"Unicode (UTF-8)", "Western (ASCII)", "Unicode (UTF-8)", "Unicode (UTF-16)"};
        // A value outside 0 to 3 takes the first name, so a failed detection with -1 reports
        // "Unicode (UTF-8)".
        VTError::assign(error, readError(path, QString::fromLatin1(names[encoding >= 0 && encoding < 4 ? encoding : 0])));
        return std::nullopt;
    }
    // A byte-order mark is no part of the first column's name.
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    return text;
}

std::optional<QChar> CSVVirtualTableCreator::separatorForChoice(const QString& choice, const QString& utf8CopyPath,
                                                                VTError* error)
{
    // The comma stays when no branch below matches: "Tab" gives a tab, but "tab" or "Pipe" gives a
    // comma.
    QChar separator = QLatin1Char(',');
    if (choice.compare(QLatin1String("<Auto>"), Qt::CaseInsensitive) == 0) {
        MachTimer timer;
        timer.start();
        // The detector gets a path and no encoding, hence the UTF-8 copy.
        separator = VTCSVSeperatorDetector(utf8CopyPath).detectSeperator();
        spdlog::info("Character detection took {:.2f} seconds and found: [{}].", timer.elapsedSeconds(),
                     QString(separator).toStdString());
    } else if (choice.size() == 1) {
        separator = choice.at(0);
    } else if (choice == QLatin1String("Tab")) {
        separator = QLatin1Char('\t');
    } else if (choice == QLatin1String("Semicolon")) {
        separator = QLatin1Char(';');
    }
    // This covers detected and chosen characters alike. statement() puts the separator between
    // single quotes as it stands, so a quote would end the argument early. Other codes from 1 to
    // 127 pass: ';' (59) does, '§' (167) does not.
    if (separator == QLatin1Char('\'') || separator.unicode() > 127 || separator.unicode() == 0) {
        VTError::assign(error, VTError(ErrorDomain, 1,
                                       vtFormat("The character %@ cannot separate the fields of a CSV table.",
                                                QString(separator))));
        return std::nullopt;
    }
    spdlog::info("Import seperator: {}", QString(separator).toStdString());
    return separator;
}

QString CSVVirtualTableCreator::statement(const QString& tableName, const QString& copyPath, QChar separator)
{
    // The module takes single-quoted arguments with '' for a quote inside.
    const auto quoted = [](QString text) { return text.replace(QLatin1Char('\''), QLatin1String("''")); };
    // The encoding is fixed because createTable writes the copy as UTF-8, whatever the source
    // used. A path /a/O'X/f goes in as '/a/O''X/f'.
    return vtFormat("CREATE VIRTUAL TABLE %@ USING CSVFILE( '%@', '%@', '%@');", SQLiteTable::escapeTableNamed(tableName),
                    quoted(copyPath), "UTF-8", QString(separator));
}

bool CSVVirtualTableCreator::createTable(SQLiteConnection& database, const Request& request, VTError* error,
                                         QString* copyPath)
{
    const QString folder = copiesFolder(error);
    if (folder.isEmpty())
        return false;
    const std::optional<QString> text = readText(request.sourcePath, request.encoding, error);
    if (!text)
        return false;
    // A fresh UUID gives each import its own copy, even when the same source is imported twice.
    const QString path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSaveFile copy(path);
    // QSaveFile puts the file under its final name only in commit(), so a failure here leaves
    // nothing at `path` to remove.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text->toUtf8()) < 0 || !copy.commit()) {
        VTError::assign(error, VTError(ErrorDomain, 640, copy.errorString()));
        return false;
    }
    // This has to follow commit(), since the file doesn't exist under this name before.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    spdlog::info("Encoding: {}", 4);
    const std::optional<QChar> separator = separatorForChoice(request.separatorChoice, path, error);
    if (!separator) {
        QFile::remove(path);
        return false;
    }
    if (!database.executeUpdate(statement(request.tableName, path, *separator))) {
        // The error is taken from the connection before the copy is removed.
        VTError::assign(error, database.lastError());
        QFile::remove(path);
        return false;
    }
    // Set only on success; a caller that doesn't need the path may pass null.
    if (copyPath)
        *copyPath = path;
    return true;
}
