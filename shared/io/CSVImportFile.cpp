#include "CSVImportFile.h"

#include "MachTimer.h"
#include "VTCSVSeperatorDetector.h"
#include "VTCSVStreamReader.h"
#include "VTLogHelper.h"
#include "VTTextPosition.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUuid>

namespace {

constexpr qint64 ChunkSize = 256 * 1024;

VTError encodingError(const QString& path, const QString& encodingName)
{
    return VTError(CSVImportFile::ErrorDomain, CSVImportFile::InapplicableEncoding,
                   QStringLiteral("The file \"%1\" couldn't be opened using text encoding %2.")
                       .arg(QFileInfo(path).fileName(), encodingName));
}

VTError fileError(const QFileDevice& file, CSVImportFile::ErrorCode code)
{
    return VTError(CSVImportFile::ErrorDomain, code,
                   QStringLiteral("The file \"%1\" couldn't be read or written: %2")
                       .arg(QFileInfo(file.fileName()).fileName(), file.errorString()));
}

// The copy of the user's file could not be written: the user's file is named (the copy's
// name means nothing to them), with the system's reason.
VTError copyError(const QString& path, const QString& reason)
{
    return VTError(CSVImportFile::ErrorDomain, CSVImportFile::CopyFailed,
                   QStringLiteral("The file \"%1\" couldn't be copied to the temporary folder: %2")
                       .arg(QFileInfo(path).fileName(), reason));
}

// Turns chunks of the source into UTF-8 chunks of the copy; NO when the bytes are not
// text of the encoding.
using Transcoder = std::function<bool(QByteArrayView chunk, bool last, QByteArray& utf8)>;

// UTF-8 that is valid goes to the copy as it is, without a round trip through UTF-16;
// what the decoder would drop (a leading byte-order mark) is dropped as well.
Transcoder utf8Transcoder()
{
    auto held = std::make_shared<QByteArray>(); // a character the previous chunk cut
    auto first = std::make_shared<bool>(true);
    return [held, first](QByteArrayView chunk, bool last, QByteArray& utf8) -> bool {
        if (last) {
            // A character cut by the end of the text is an error too.
            utf8.clear();
            return held->isEmpty();
        }
        utf8 = *held;
        utf8.append(chunk);
        if (*first) {
            *first = false;
            if (utf8.startsWith("\xEF\xBB\xBF"))
                utf8.remove(0, 3);
        }
        const qsizetype cut = VTCSVStreamReader::incompleteUTF8Tail(utf8);
        *held = utf8.right(cut);
        utf8.chop(cut);
        return utf8.isValidUtf8();
    };
}

Transcoder decoderTranscoder(QStringConverter::Encoding encoding)
{
    if (encoding == QStringConverter::Utf8)
        return utf8Transcoder();
    auto decoder = std::make_shared<QStringDecoder>(encoding);
    return [decoder](QByteArrayView chunk, bool last, QByteArray& utf8) -> bool {
        if (last) {
            utf8.clear();
            return true;
        }
        const QString text = decoder->decode(chunk);
        utf8 = text.toUtf8();
        return !decoder->hasError();
    };
}

Transcoder asciiTranscoder()
{
    return [](QByteArrayView chunk, bool, QByteArray& utf8) {
        for (const char c : chunk) {
            if (uchar(c) >= 0x80)
                return false;
        }
        utf8 = chunk.toByteArray();
        return true;
    };
}

// Writes all of `bytes`. A write that takes only part of them (the disk filled up, the
// file reached its size limit) is followed by another, which fails with the reason.
bool writeAll(QFileDevice& file, const QByteArray& bytes)
{
    for (qsizetype written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

// NO with `error` set: either the source or the copy failed (then `ioFailed`), or the
// bytes are not of the encoding.
bool transcode(const QString& path, const QString& copyPath, const Transcoder& transcoder, const QString& encodingName,
               VTError* error)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        VTError::assign(error, fileError(source, CSVImportFile::UnreadableFile));
        return false;
    }
    QSaveFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly)) {
        VTError::assign(error, copyError(path, copy.errorString()));
        return false;
    }
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray bytes(ChunkSize, Qt::Uninitialized);
    QByteArray utf8;
    for (;;) {
        const qint64 got = source.read(bytes.data(), ChunkSize);
        if (got < 0) {
            copy.cancelWriting();
            VTError::assign(error, fileError(source, CSVImportFile::UnreadableFile));
            return false;
        }
        const bool last = got == 0;
        if (!transcoder(QByteArrayView(bytes.constData(), got), last, utf8)) {
            copy.cancelWriting();
            VTError::assign(error, encodingError(path, encodingName));
            return false;
        }
        if (!writeAll(copy, utf8)) {
            // The reason goes with the cancelling, which puts its own in its place.
            const QString reason = copy.errorString();
            copy.cancelWriting();
            VTError::assign(error, copyError(path, reason));
            return false;
        }
        if (last)
            break;
    }
    if (!copy.commit()) {
        VTError::assign(error, copyError(path, copy.errorString()));
        return false;
    }
    return true;
}

// The platform's guess: a byte-order mark names the encoding, else the text must be
// UTF-8.
QStringConverter::Encoding guessEncoding(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringConverter::Utf8;
    const QByteArray start = file.read(4);
    return QStringConverter::encodingForData(start).value_or(QStringConverter::Utf8);
}

} // namespace

bool CSVImportFile::writeUTF8Copy(const QString& path, int encoding, const QString& copyPath, VTError* error)
{
    VTLogHelper& log = VTLogHelper::sharedInstance();
    bool written = false;
    switch (encoding) {
    case ASCII:
        log.logMessage("CSVImport is using ASCII");
        written = transcode(path, copyPath, asciiTranscoder(), QStringLiteral("ASCII"), error);
        break;
    case UTF8:
        log.logMessage("CSVImport is using UTF8");
        written = transcode(path, copyPath, decoderTranscoder(QStringConverter::Utf8), QStringLiteral("UTF-8"), error);
        break;
    case UTF16: {
        log.logMessage("CSVImport is using UTF16");
        // Without a mark the text is taken as big-endian, as the platform does.
        const QStringConverter::Encoding guessed = guessEncoding(path);
        const QStringConverter::Encoding utf16 = guessed == QStringConverter::Utf16LE ? guessed : QStringConverter::Utf16BE;
        written = transcode(path, copyPath, decoderTranscoder(utf16), QStringLiteral("UTF-16"), error);
        break;
    }
    default: {
        log.logMessage("Auto Detect encoding. Letting OS check.");
        VTError failure;
        const QStringConverter::Encoding guessed = guessEncoding(path);
        if (transcode(path, copyPath, decoderTranscoder(guessed), QStringLiteral("detected"), &failure)) {
            written = true;
            break;
        }
        if (failure.code() != InapplicableEncoding) {
            VTError::assign(error, failure);
            break;
        }
        log.logMessage("OS Failed to get encoding. (Error: %@). Trying UTF-8.", failure.localizedDescription());
        if (transcode(path, copyPath, decoderTranscoder(QStringConverter::Utf8), QStringLiteral("UTF-8"), &failure)) {
            written = true;
            break;
        }
        log.logMessage("UTF-8 failed. (Error: %@). Trying Ascii.", failure.localizedDescription());
        if (transcode(path, copyPath, asciiTranscoder(), QStringLiteral("ASCII"), &failure)) {
            written = true;
            break;
        }
        log.logMessage("Ascii failed. (Error: %@). Giving up.", failure.localizedDescription());
        VTError::assign(error, failure);
        break;
    }
    }
    if (written)
        log.logMessage("Encoding: %ld", qint64(4));
    return written;
}

std::optional<QChar> CSVImportFile::separatorForText(const QString& text, const QString& utf8Path, VTError* error)
{
    QChar separator = QLatin1Char(',');
    if (text.compare(QLatin1String("<Auto>"), Qt::CaseInsensitive) == 0) {
        const auto timer = MachTimer::startTimer();
        separator = VTCSVSeperatorDetector(utf8Path).detectSeperator();
        VTLogHelper::sharedInstance().logMessage("Character detection took %0.2f seconds and found: [%c].",
                                                 double(timer->elapsedSeconds()), QString(separator));
    } else if (text.size() == 1) {
        separator = text.front();
    } else if (text.compare(QLatin1String("Tab"), Qt::CaseInsensitive) == 0) {
        separator = QLatin1Char('\t');
    } else if (text.compare(QLatin1String("Semicolon"), Qt::CaseInsensitive) == 0) {
        separator = QLatin1Char(';');
    }
    if (!VTCSVStreamReader::isUsableSeparator(separator)) {
        VTError::assign(error, VTError(ErrorDomain, UnusableSeparator,
                                       QStringLiteral("A double quote or a line break cannot separate fields.")));
        return std::nullopt;
    }
    VTLogHelper::sharedInstance().logMessage("Import seperator: %c", QString(separator));
    return separator;
}

VTError CSVImportFile::namedParseError(const VTError& readerError, qint64 errorOffset, const QString& path,
                                       const QString& copyPath)
{
    if (errorOffset < 0 || readerError.domain() != VTCSVStreamReader::ErrorDomain)
        return readerError;
    QFile copy(copyPath);
    if (!copy.open(QIODevice::ReadOnly))
        return readerError;
    const VTTextPosition place = VTTextPosition::of(copy, errorOffset);
    QString message = readerError.localizedDescription();
    while (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    const QString where = readerError.code() == VTCSVStreamReader::UnterminatedQuote
        ? QStringLiteral("that begins at line %1, column %2").arg(place.line()).arg(place.column())
        : QStringLiteral("at line %1, column %2").arg(place.line()).arg(place.column());
    return VTError(readerError.domain(), readerError.code(),
                   QStringLiteral("\u201C%1\u201D is not valid CSV: %2 %3.").arg(QFileInfo(path).fileName(), message, where),
                   readerError.userInfo());
}

std::optional<QList<QStringList>> CSVImportFile::readRows(const QString& path, int encoding,
                                                          const QString& separatorText,
                                                          const CSVReader::ProgressBlock& progress, VTError* error,
                                                          qint64* copySize)
{
    // The copy holds the user's data: a private folder (0700), removed with the copy
    // when the rows have been read, whatever the outcome.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        VTError::assign(error, VTError(ErrorDomain, CopyFailed, folder.errorString()));
        return std::nullopt;
    }
    const QString copyPath = folder.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!writeUTF8Copy(path, encoding, copyPath, error))
        return std::nullopt;
    const std::optional<QChar> separator = separatorForText(separatorText, copyPath, error);
    if (!separator)
        return std::nullopt;

    QFile copy(copyPath);
    if (!copy.open(QIODevice::ReadOnly)) {
        VTError::assign(error, fileError(copy, UnreadableFile));
        return std::nullopt;
    }
    if (copySize)
        *copySize = copy.size();
    std::optional<QList<QStringList>> rows;
    VTCSVStreamReader reader(&copy, *separator);
    CSVReader collector;
    collector.setReader(&reader);
    collector.setProgressBlock(progress);
    collector.setSuccessBlock([&rows](QList<QStringList> read) { rows = std::move(read); });
    VTError failure;
    collector.setFailureBlock([&failure](const VTError& readFailure) { failure = readFailure; });
    reader.setDelegate(&collector);
    if (!reader.parse())
        VTError::assign(error, namedParseError(failure, reader.errorOffset(), path, copyPath));
    return rows;
}
