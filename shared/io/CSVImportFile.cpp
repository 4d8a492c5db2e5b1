#include "CSVImportFile.h"

#include "MachTimer.h"
#include "VTCSVSeperatorDetector.h"
#include "VTCSVStreamReader.h"
#include "VTImportLimits.h"
#include "VTLogHelper.h"
#include "VTTextPosition.h"

#include <QFile>
#include <QSaveFile>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr qint64 ChunkSize = 256 * 1024;

const QByteArray ReplacementCharacter = QByteArrayLiteral("\xEF\xBF\xBD");

// An encoding a file is read in: its name in messages and its decoder (Latin-1 stands
// for ASCII, which takes only its lower half).
struct TextEncoding
{
    QString name;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    bool ascii = false;

    static TextEncoding of(QStringConverter::Encoding encoding)
    {
        return {QString::fromLatin1(QStringConverter::nameForEncoding(encoding)), encoding, false};
    }
    static TextEncoding asciiEncoding() { return {QStringLiteral("ASCII"), QStringConverter::Latin1, true}; }
};

// The first byte of a file that does not fit an encoding: its offset, where it stands as
// a person counts (the line and column of the text before it) and the bytes of the
// character it spoils.
struct Misfit
{
    qint64 offset = -1;
    VTTextPosition place;
    QByteArray bytes;
};

// Of `data`, a piece of text in `encoding` that starts with a whole character: the
// index of the first byte that does not fit it (-1 when all do), and in `usable` how
// many bytes make whole characters (the rest may begin one that the next piece ends;
// at the end of the text they do not fit), in `width` how many bytes the misfit spoils.
qsizetype misfitIn(QByteArrayView data, const TextEncoding& encoding, bool atEnd, qsizetype* usable, qsizetype* width)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.data());
    const qsizetype size = data.size();
    *usable = size;
    *width = 1;
    if (encoding.ascii) {
        for (qsizetype i = 0; i < size; ++i) {
            if (bytes[i] >= 0x80)
                return i;
        }
        return -1;
    }
    switch (encoding.encoding) {
    case QStringConverter::Utf8: {
        for (qsizetype i = 0; i < size;) {
            const uchar lead = bytes[i];
            if (lead < 0x80) {
                ++i;
                continue;
            }
            // The shortest form only, no surrogates, nothing past U+10FFFF.
            const int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                : lead >= 0xF0 && lead <= 0xF4                                                ? 4
                                                                                              : 0;
            if (length == 0)
                return i;
            const uchar low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
            const uchar high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
            for (int k = 1; k < length; ++k) {
                if (i + k == size) {
                    if (atEnd)
                        return i;
                    *usable = i; // a character the next piece ends
                    return -1;
                }
                const uchar next = bytes[i + k];
                if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                    return i;
            }
            i += length;
        }
        return -1;
    }
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE: {
        const bool little = encoding.encoding == QStringConverter::Utf16LE;
        const auto unit = [&](qsizetype i) {
            return little ? char16_t(bytes[i] | bytes[i + 1] << 8) : char16_t(bytes[i] << 8 | bytes[i + 1]);
        };
        qsizetype i = 0;
        for (; i + 1 < size; i += 2) {
            const char16_t u = unit(i);
            if (QChar::isLowSurrogate(u))
                return *width = 2, i;
            if (!QChar::isHighSurrogate(u))
                continue;
            if (i + 3 >= size) {
                if (atEnd)
                    return *width = size - i, i;
                *usable = i;
                return -1;
            }
            if (!QChar::isLowSurrogate(unit(i + 2)))
                return *width = 2, i;
            i += 2;
        }
        if (i < size) {
            if (atEnd)
                return i;
            *usable = i;
        }
        return -1;
    }
    default: { // UTF-32
        const bool little = encoding.encoding == QStringConverter::Utf32LE;
        qsizetype i = 0;
        for (; i + 3 < size; i += 4) {
            const char32_t u = little ? char32_t(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | char32_t(bytes[i + 3]) << 24)
                                      : char32_t(char32_t(bytes[i]) << 24 | bytes[i + 1] << 16 | bytes[i + 2] << 8 | bytes[i + 3]);
            if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
                return *width = 4, i;
        }
        if (i < size) {
            if (atEnd)
                return *width = size - i, i;
            *usable = i;
        }
        return -1;
    }
    }
}

// How many bytes each character unit of `encoding` takes.
int unitWidth(const TextEncoding& encoding)
{
    if (encoding.ascii || encoding.encoding == QStringConverter::Utf8)
        return 1;
    return encoding.encoding == QStringConverter::Utf16LE || encoding.encoding == QStringConverter::Utf16BE ? 2 : 4;
}

// A text may hold a zero character here and there (a value that holds one, as SQLite
// allows, is written so), but this many in a row outside double quotes are no text: a
// file of zeros, a binary file, or text in an encoding of wider units than the one it is
// read in. Inside double quotes they are a value's: the CSV export quotes every field
// that holds one.
constexpr qint64 ZeroRun = 3;

// Zero units in a row outside double quotes, counted across the pieces of a file. A
// double quote opens or closes a quoted stretch (two of them in a field stand for one and
// leave it open).
struct ZeroRunCounter
{
    qint64 length = 0;
    qint64 start = 0;
    bool quoted = false;

    // The offset in the file of the first run of ZeroRun zero units of `width` bytes that
    // ends in `data` (whose first byte is at `offset` in the file), counting units from
    // the start of the file; -1 when there is none.
    qint64 find(QByteArrayView data, qint64 offset, int width)
    {
        const qsizetype first = qsizetype((width - offset % width) % width);
        if (first != 0)
            length = 0; // a unit cut by the pieces' edge does not count
        for (qsizetype i = first; i + width <= data.size(); i += width) {
            int nonZero = 0;
            bool quote = false;
            for (int k = 0; k < width; ++k) {
                if (data[i + k] != 0) {
                    ++nonZero;
                    quote = data[i + k] == '"';
                }
            }
            if (nonZero == 1 && quote)
                quoted = !quoted;
            if (nonZero != 0 || quoted) {
                length = 0;
                continue;
            }
            if (length++ == 0)
                start = offset + i;
            if (length >= ZeroRun)
                return start;
        }
        return -1;
    }
};

// Where the character at `offset` of the file at `path` read in `encoding` stands, as a
// person counts (the text before it is read again).
VTTextPosition placeOf(const QString& path, const TextEncoding& encoding, qint64 offset)
{
    VTTextPosition place;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return place;
    QStringDecoder decoder(encoding.encoding);
    for (qint64 left = offset; left > 0;) {
        const QByteArray chunk = file.read(std::min(left, ChunkSize));
        if (chunk.isEmpty())
            break;
        left -= chunk.size();
        place.advance(QString(decoder.decode(chunk)).toUtf8());
    }
    return place;
}

// The file holds a run of zero characters at `offset`: it is no text.
VTError notTextError(const QString& path, const TextEncoding& encoding, qint64 offset)
{
    const VTTextPosition place = placeOf(path, encoding, offset);
    VTError error(CSVImportFile::ErrorDomain, CSVImportFile::NotText,
                  QStringLiteral("The file \"%1\" is not text: it holds %2 at line %3, column %4 (byte %5).")
                      .arg(QFileInfo(path).fileName(), unitWidth(encoding) == 1
                                                           ? QStringLiteral("zero bytes in a row")
                                                           : QStringLiteral("zero characters in a row"))
                      .arg(place.line())
                      .arg(place.column())
                      .arg(offset));
    error.setUserInfoValue(QStringLiteral("line"), place.line());
    error.setUserInfoValue(QStringLiteral("column"), place.column());
    error.setUserInfoValue(QStringLiteral("offset"), offset);
    return error;
}

// The first byte of the file at `path` that does not fit `encoding`, read again from
// its start; none when every byte fits or the file cannot be read.
Misfit firstMisfit(const QString& path, const TextEncoding& encoding)
{
    Misfit misfit;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return misfit;
    QStringDecoder decoder(encoding.encoding);
    QByteArray held;
    qint64 heldOffset = 0;
    for (;;) {
        const QByteArray chunk = file.read(ChunkSize);
        const bool atEnd = chunk.isEmpty();
        const QByteArray data = held + chunk;
        qsizetype usable = 0;
        qsizetype width = 1;
        const qsizetype at = misfitIn(data, encoding, atEnd, &usable, &width);
        const qsizetype fitting = at >= 0 ? at : usable;
        misfit.place.advance(QString(decoder.decode(QByteArrayView(data).first(fitting))).toUtf8());
        if (at >= 0) {
            misfit.offset = heldOffset + at;
            misfit.bytes = data.mid(at, width);
            return misfit;
        }
        if (atEnd)
            return misfit;
        held = data.mid(usable);
        heldOffset += usable;
    }
}

QString hexBytes(QByteArrayView bytes)
{
    QStringList hex;
    for (const char c : bytes)
        hex << QStringLiteral("0x") + QString::number(uchar(c), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return hex.join(QLatin1Char(' '));
}

// The file does not fit `encoding`, found by the platform's detection (`detected`) or
// chosen; with `locate` the message says where the first byte that does not fit is (the
// file is read again for it).
VTError encodingError(const QString& path, const TextEncoding& encoding, bool detected, bool locate)
{
    const QString name = QFileInfo(path).fileName();
    const Misfit misfit = locate ? firstMisfit(path, encoding) : Misfit();
    const bool one = misfit.bytes.size() == 1;
    const QString where = misfit.offset < 0
        ? QString()
        : QStringLiteral("%1 %2 at line %3, column %4 %5 not fit")
              .arg(one ? QStringLiteral("the byte") : QStringLiteral("the bytes"), hexBytes(misfit.bytes))
              .arg(misfit.place.line())
              .arg(misfit.place.column())
              .arg(one ? QStringLiteral("does") : QStringLiteral("do"));
    QString description;
    if (detected && !where.isEmpty())
        description = QStringLiteral("The file \"%1\" looks like %2 text, but %3 %2.").arg(name, encoding.name, where);
    else if (!where.isEmpty())
        description = QStringLiteral("The file \"%1\" couldn't be opened using text encoding %2: %3 it.")
                          .arg(name, encoding.name, where);
    else
        description = QStringLiteral("The file \"%1\" couldn't be opened using text encoding %2.").arg(name, encoding.name);
    VTError error(CSVImportFile::ErrorDomain, CSVImportFile::InapplicableEncoding, description);
    if (misfit.offset >= 0) {
        error.setUserInfoValue(QStringLiteral("encoding"), encoding.name);
        error.setUserInfoValue(QStringLiteral("line"), misfit.place.line());
        error.setUserInfoValue(QStringLiteral("column"), misfit.place.column());
        error.setUserInfoValue(QStringLiteral("offset"), misfit.offset);
    }
    return error;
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
// text of the encoding (never when they are replaced).
using Transcoder = std::function<bool(QByteArrayView chunk, bool last, QByteArray& utf8)>;

// UTF-8 that is valid goes to the copy as it is, without a round trip through UTF-16;
// what the decoder would drop (a leading byte-order mark) is dropped as well.
Transcoder utf8Transcoder(bool replace)
{
    auto held = std::make_shared<QByteArray>(); // a character the previous chunk cut
    auto first = std::make_shared<bool>(true);
    return [held, first, replace](QByteArrayView chunk, bool last, QByteArray& utf8) -> bool {
        if (last) {
            // A character cut by the end of the text does not fit either.
            utf8 = held->isEmpty() || !replace ? QByteArray() : ReplacementCharacter;
            return held->isEmpty() || replace;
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
        if (utf8.isValidUtf8())
            return true;
        if (!replace)
            return false;
        utf8 = QString::fromUtf8(utf8).toUtf8();
        return true;
    };
}

// UTF-16 and UTF-32: the whole characters of each chunk through the decoder, after a
// check of their own (the decoder lets a lone surrogate pass).
Transcoder unitTranscoder(const TextEncoding& encoding, bool replace)
{
    auto decoder = std::make_shared<QStringDecoder>(encoding.encoding);
    auto held = std::make_shared<QByteArray>(); // a character the previous chunk cut
    return [decoder, held, encoding, replace](QByteArrayView chunk, bool last, QByteArray& utf8) -> bool {
        QByteArray data = *held;
        data.append(chunk);
        QString text;
        for (qsizetype position = 0;;) {
            const QByteArrayView rest = QByteArrayView(data).sliced(position);
            qsizetype usable = 0;
            qsizetype width = 1;
            const qsizetype at = misfitIn(rest, encoding, last, &usable, &width);
            if (at < 0) {
                text += QString(decoder->decode(rest.first(usable)));
                *held = rest.sliced(usable).toByteArray();
                break;
            }
            if (!replace)
                return false;
            text += QString(decoder->decode(rest.first(at)));
            text += QChar(QChar::ReplacementCharacter);
            position += at + width;
        }
        utf8 = text.toUtf8();
        return true;
    };
}

Transcoder asciiTranscoder(bool replace)
{
    return [replace](QByteArrayView chunk, bool, QByteArray& utf8) {
        utf8.clear();
        qsizetype plain = 0;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            if (uchar(chunk[i]) < 0x80)
                continue;
            if (!replace)
                return false;
            utf8.append(chunk.sliced(plain, i - plain));
            utf8.append(ReplacementCharacter);
            plain = i + 1;
        }
        utf8.append(chunk.sliced(plain));
        return true;
    };
}

Transcoder transcoderFor(const TextEncoding& encoding, bool replace)
{
    if (encoding.ascii)
        return asciiTranscoder(replace);
    return encoding.encoding == QStringConverter::Utf8 ? utf8Transcoder(replace) : unitTranscoder(encoding, replace);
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

// The most bytes the UTF-8 copy of `size` bytes in `encoding` can take: a UTF-16 unit
// of two bytes may take three.
qint64 largestCopySize(qint64 size, const TextEncoding& encoding)
{
    return unitWidth(encoding) == 2 ? size + size / 2 + 4 : size;
}

// Whether the folder of `copyPath` has room for a copy of `size` bytes in `encoding`;
// NO with `error` set when it surely has not.
bool roomForCopy(const QString& path, const QString& copyPath, qint64 size, const TextEncoding& encoding, VTError* error)
{
    const QStorageInfo storage(QFileInfo(copyPath).absolutePath());
    const qint64 available = storage.isValid() ? storage.bytesAvailable() : -1;
    const qint64 needed = largestCopySize(size, encoding);
    if (available < 0 || needed <= available)
        return true;
    constexpr qint64 MB = 1024 * 1024;
    VTError::assign(error, copyError(path, QStringLiteral("its copy may take %1 MB, but only %2 MB are free there")
                                               .arg((needed + MB - 1) / MB)
                                               .arg(available / MB)));
    return false;
}

// NO with `error` set: either the source or the copy failed, the text holds a zero
// character, or the bytes do not fit `encoding` (`detected`: the platform's guess) and
// are not to be replaced (the error says where only with `locate`). The copy is begun
// only once the first piece of the file has been found to be text, and when its folder
// has room for it.
bool transcode(const QString& path, const QString& copyPath, const TextEncoding& encoding, bool detected,
               CSVImportFile::InvalidBytes invalidBytes, VTError* error, bool locate = true)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        VTError::assign(error, fileError(source, CSVImportFile::UnreadableFile));
        return false;
    }
    QSaveFile copy(copyPath);
    const Transcoder transcoder = transcoderFor(encoding, invalidBytes == CSVImportFile::InvalidBytes::Replace);
    const int width = unitWidth(encoding);
    QByteArray bytes(ChunkSize, Qt::Uninitialized);
    QByteArray utf8;
    qint64 offset = 0;
    ZeroRunCounter zeros;
    for (;;) {
        const qint64 got = source.read(bytes.data(), ChunkSize);
        if (got < 0) {
            if (copy.isOpen())
                copy.cancelWriting();
            VTError::assign(error, fileError(source, CSVImportFile::UnreadableFile));
            return false;
        }
        const qint64 zero = zeros.find(QByteArrayView(bytes.constData(), got), offset, width);
        if (zero >= 0) {
            if (copy.isOpen())
                copy.cancelWriting();
            VTError::assign(error, notTextError(path, encoding, zero));
            return false;
        }
        offset += got;
        if (!copy.isOpen()) {
            if (!roomForCopy(path, copyPath, source.size(), encoding, error))
                return false;
            if (!copy.open(QIODevice::WriteOnly)) {
                VTError::assign(error, copyError(path, copy.errorString()));
                return false;
            }
            copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        const bool last = got == 0;
        if (!transcoder(QByteArrayView(bytes.constData(), got), last, utf8)) {
            copy.cancelWriting();
            VTError::assign(error, encodingError(path, encoding, detected, locate));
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

// UTF-16 of either byte order by the zero bytes of `sample` (the start of a file): text
// of mostly Latin characters has a zero in every other byte, the second of each unit
// for little-endian, the first for big-endian, and few in the other. None when the zeros
// show no such order (a text without zeros, or a file of them).
std::optional<QStringConverter::Encoding> utf16ByZeros(QByteArrayView sample)
{
    const qsizetype units = sample.size() / 2;
    qsizetype first = 0;
    qsizetype second = 0;
    for (qsizetype i = 0; i < units; ++i) {
        first += sample[2 * i] == 0;
        second += sample[2 * i + 1] == 0;
    }
    // Most units of such text hold a zero (a line of CSV, digits, separators); a text
    // that only holds a zero character here and there is not taken for UTF-16.
    const qsizetype enough = std::max<qsizetype>(2, units / 4);
    if (second >= enough && first * 8 <= second)
        return QStringConverter::Utf16LE;
    if (first >= enough && second * 8 <= first)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// The start of the file at `path` that the encoding is guessed from.
QByteArray startOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
}

// The platform's guess: a byte-order mark names the encoding, else UTF-16 when the zero
// bytes say so, else the text must be UTF-8.
QStringConverter::Encoding guessEncoding(const QString& path)
{
    const QByteArray start = startOf(path);
    if (const auto marked = QStringConverter::encodingForData(start.first(std::min<qsizetype>(4, start.size()))))
        return *marked;
    return utf16ByZeros(start).value_or(QStringConverter::Utf8);
}

} // namespace

bool CSVImportFile::writeUTF8Copy(const QString& path, int encoding, const QString& copyPath, VTError* error,
                                  InvalidBytes invalidBytes)
{
    VTLogHelper& log = VTLogHelper::sharedInstance();
    const bool replace = invalidBytes == InvalidBytes::Replace;
    bool written = false;
    switch (encoding) {
    case ASCII:
        log.logMessage("CSVImport is using ASCII");
        written = transcode(path, copyPath, TextEncoding::asciiEncoding(), false, invalidBytes, error);
        break;
    case UTF8:
        log.logMessage("CSVImport is using UTF8");
        written = transcode(path, copyPath, TextEncoding::of(QStringConverter::Utf8), false, invalidBytes, error);
        break;
    case UTF16: {
        log.logMessage("CSVImport is using UTF16");
        // Without a mark or zero bytes that show the order the text is taken as
        // big-endian, as the platform does.
        const QStringConverter::Encoding guessed = guessEncoding(path);
        const QStringConverter::Encoding utf16 = guessed == QStringConverter::Utf16LE ? guessed : QStringConverter::Utf16BE;
        TextEncoding named = TextEncoding::of(utf16);
        named.name = QStringLiteral("UTF-16");
        written = transcode(path, copyPath, named, false, invalidBytes, error);
        break;
    }
    case UTF16LE:
    case UTF16BE: {
        log.logMessage("CSVImport is using %@", encoding == UTF16LE ? QStringLiteral("UTF16LE") : QStringLiteral("UTF16BE"));
        const TextEncoding named = TextEncoding::of(encoding == UTF16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        written = transcode(path, copyPath, named, false, invalidBytes, error);
        break;
    }
    default: {
        log.logMessage("Auto Detect encoding. Letting OS check.");
        const TextEncoding detected = TextEncoding::of(guessEncoding(path));
        if (replace) {
            // The user has seen what does not fit the encoding detected and takes it
            // with replacements.
            log.logMessage("Bytes that do not fit %@ are replaced with U+FFFD.", detected.name);
            written = transcode(path, copyPath, detected, true, invalidBytes, error);
            break;
        }
        VTError failure;
        if (transcode(path, copyPath, detected, true, invalidBytes, &failure, false)) {
            written = true;
            break;
        }
        if (failure.code() != InapplicableEncoding) {
            VTError::assign(error, failure);
            break;
        }
        log.logMessage("OS Failed to get encoding. (Error: %@). Trying UTF-8.", failure.localizedDescription());
        if (transcode(path, copyPath, TextEncoding::of(QStringConverter::Utf8), false, invalidBytes, &failure, false)) {
            written = true;
            break;
        }
        log.logMessage("UTF-8 failed. (Error: %@). Trying Ascii.", failure.localizedDescription());
        if (transcode(path, copyPath, TextEncoding::asciiEncoding(), false, invalidBytes, &failure, false)) {
            written = true;
            break;
        }
        log.logMessage("Ascii failed. (Error: %@). Giving up.", failure.localizedDescription());
        // The user is told what does not fit the encoding detected, and where (the
        // fallbacks may have found a zero byte where the encoding detected has none).
        VTError::assign(error, failure.code() == InapplicableEncoding || failure.code() == NotText
                                   ? encodingError(path, detected, true, true)
                                   : failure);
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
    if (readerError.code() == VTCSVStreamReader::ValueTooLong)
        return VTImportLimits::refusal(VTImportLimits::Dimension::ValueBytes, VTImportLimits::who(path),
                                       VTImportLimits::atLine(place.line()));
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
