#pragma once

#include "SQLiteImportData.h"
#include "VTError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Turns a CSV file into import data: the shared CSV reading steps give the rows; the
// first row is the column names when the user says so, else the columns are named
// "Column0", "Column1", ... after the first row's fields and may be matched by position.
class SQLiteCSVImportReader
{
public:
    struct Options
    {
        // The import panel's encoding box: -1 or 0 automatic, 1 ASCII, 2 UTF-8, 3 UTF-16,
        // 4 UTF-16LE, 5 UTF-16BE; any other index counts as automatic.
        int encodingIndex = 0;
        // "<Auto>", "Tab", "Semicolon" or one character.
        QString separatorText;
        bool firstRowContainsColumnNames = true;
        // Bytes that do not fit the encoding (with automatic detection, the encoding
        // detected) become U+FFFD instead of refusing the file; the user asks for it after
        // being told where the first one is.
        bool replaceInvalidBytes = false;
    };

    // The shared reading steps: the rows of `path`, or none with the reason.
    using RowSource = std::function<std::optional<QList<QStringList>>(const QString& path, int encoding,
                                                                      const QString& separatorText, VTError* error)>;

    // A double quote or a line break typed as the separator is refused before the file is
    // read. No rows at all is "Unable to parse CSV file." (domain "import", code 0).
    static bool readFile(const QString& path, const Options& options, const RowSource& source, SQLiteImportData* data,
                         VTError* error);
    // The document's reading, with the same refusals and texts: the names, and the rows
    // left in the file's copy (`data->csvRows`) for the insertion to read again. A file
    // with only its header row hands over no rows. A file that does not fit the encoding
    // is the shared steps' InapplicableEncoding error (domain CSVImportFile::ErrorDomain),
    // which names the encoding and the line and column of the first byte that does not
    // fit; see isEncodingMisfit.
    static bool readFile(const QString& path, const Options& options, SQLiteImportData* data, VTError* error);
    // Whether `error` of reading with `options` is a file that does not fit the encoding
    // detected, which the user may read again with the bytes replaced or in another
    // encoding.
    [[nodiscard]] static bool isEncodingMisfit(const VTError& error, const Options& options);
    // Step 5 alone: rows to names and rows.
    static bool dataFromRows(QList<QStringList> rows, bool firstRowContainsColumnNames, SQLiteImportData* data,
                             VTError* error);

private:
    // The separator refusal and the encoding that an index of the box stands for.
    static std::optional<int> usableEncoding(const Options& options, VTError* error);
    static QStringList columnNames(const QStringList& firstRow, bool firstRowContainsColumnNames);
};
