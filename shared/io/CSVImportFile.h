#pragma once

#include "CSVReader.h"
#include "VTError.h"

#include <QChar>
#include <QString>

#include <optional>

// The steps every CSV import reads a file with: the text in the chosen encoding (or
// found by a chain of fallbacks), a UTF-8 copy of it in a private folder, the separator
// (chosen or detected on the copy), and the rows of the copy through the stream reader.
// The copy is deleted once the rows are read. Runs on any one thread; memory holds the
// rows, never the whole text.
class CSVImportFile
{
public:
    CSVImportFile() = delete;

    // Positions of the import panel's encoding box; -1 (nothing chosen) is Automatic.
    // UTF16 takes the byte order of a byte-order mark, else the one its zero bytes show
    // (big-endian when they show none); UTF16LE and UTF16BE are that order whatever the
    // text looks like.
    enum Encoding { Automatic = 0, ASCII = 1, UTF8 = 2, UTF16 = 3, UTF16LE = 4, UTF16BE = 5 };

    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.csvimport");
    enum ErrorCode { UnreadableFile = 1, InapplicableEncoding = 2, UnusableSeparator = 3, CopyFailed = 4, NotText = 5 };

    // What becomes of bytes that do not fit the encoding.
    enum class InvalidBytes { Refuse, Replace };

    // Writes the text of `path` read in `encoding` to `copyPath` as UTF-8. Automatic
    // honours a byte-order mark, else takes UTF-16 when the zero bytes of the file's start
    // fall on every other byte (little- or big-endian by where they fall), and otherwise
    // takes valid UTF-8, falling back to UTF-8 and then ASCII (each step logged); a chosen
    // encoding has no fallback. A file that does not fit is refused with
    // InapplicableEncoding, whose message names the encoding (for Automatic the one
    // detected) and the line, column and value of the first byte that does not fit it.
    // With Replace no file is refused for that: each such byte (each broken sequence)
    // becomes U+FFFD, and Automatic reads in the encoding detected.
    // A file that holds zero characters in a row (zero bytes in UTF-8 or ASCII; one alone
    // is a value's) is no text: it is refused with NotText, which says where, as soon as
    // the piece that holds them is read, replacements or not. The copy is not begun when the folder's free space
    // cannot hold it (CopyFailed), and is never left behind when it fails.
    static bool writeUTF8Copy(const QString& path, int encoding, const QString& copyPath, VTError* error,
                              InvalidBytes invalidBytes = InvalidBytes::Refuse);

    // The separator a text of the separator box stands for: "<Auto>" (any case) detects
    // it on `utf8Path`, one character is itself, "Tab" and "Semicolon" (any case) are TAB
    // and ';', anything else ','. A double quote or a line break is refused.
    [[nodiscard]] static std::optional<QChar> separatorForText(const QString& text, const QString& utf8Path,
                                                               VTError* error);

    // The stream reader's error for the text of `copyPath` made to name the user's file
    // (`path`) and the line and column of the fault (the field left open, or the
    // unexpected character), as a person counts them; the domain and code stay the
    // reader's. Errors without a place come back as they are.
    [[nodiscard]] static VTError namedParseError(const VTError& readerError, qint64 errorOffset, const QString& path,
                                                 const QString& copyPath);

    // All steps; the rows, or none with the reason in `error`. Progress counts bytes of
    // the UTF-8 copy, whose size lands in `copySize` (when given) as soon as the copy is
    // written, before the first progress report.
    [[nodiscard]] static std::optional<QList<QStringList>> readRows(const QString& path, int encoding,
                                                                    const QString& separatorText,
                                                                    const CSVReader::ProgressBlock& progress,
                                                                    VTError* error, qint64* copySize = nullptr);
};
