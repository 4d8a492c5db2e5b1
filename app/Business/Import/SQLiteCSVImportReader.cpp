/*
 * Turns a CSV file into the column names and rows of an import, in one of two ways. With a
 * RowSource, all rows arrive as string lists and dataFromRows moves them into variants; without
 * one, a SQLiteCSVImportRows object is handed over to serve the records. Both check the options
 * first, refuse a file without rows, and fill `data` only after the last check, so a failed read
 * leaves it as it was.
 */
#include "SQLiteCSVImportReader.h"

#include "CSVImportFile.h"
#include "SQLiteCSVImportRows.h"
#include "SQLiteImportErrors.h"

#include <spdlog/spdlog.h>

std::optional<int> SQLiteCSVImportReader::usableEncoding(const Options& options, VTError* error)
{
    // Quotes enclose fields and line breaks end records, so neither can also separate fields. Only
    // a separator of one character is tested; other lengths go on to the reader unchanged.
    if (options.separatorText.size() == 1) {
        const QChar c = options.separatorText.at(0);
        if (c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            VTError::assign(error, SQLiteImportErrors::importError(
                                       QStringLiteral("A double quote or a line break cannot separate fields.")));
            return std::nullopt;
        }
    }
    // An index below 0 or above UTF16BE falls back to 0.
    return options.encodingIndex >= 0 && options.encodingIndex <= CSVImportFile::UTF16BE ? options.encodingIndex : 0;
}

QStringList SQLiteCSVImportReader::columnNames(const QStringList& firstRow, bool firstRowContainsColumnNames)
{
    if (firstRowContainsColumnNames)
        return firstRow;
    QStringList names;
    // Numbered from 0 and as many as the first row has fields: three fields give Column0, Column1
    // and Column2.
    for (qsizetype i = 0; i < firstRow.size(); ++i)
        names.append(QStringLiteral("Column%1").arg(i));
    return names;
}

bool SQLiteCSVImportReader::readFile(const QString& path, const Options& options, const RowSource& source,
                                     SQLiteImportData* data, VTError* error)
{
    const std::optional<int> encoding = usableEncoding(options, error);
    if (!encoding)
        return false;
    VTError readError;
    std::optional<QList<QStringList>> rows = source(path, *encoding, options.separatorText, &readError);
    if (!rows) {
        VTError::assign(error, readError);
        return false;
    }
    return dataFromRows(std::move(*rows), options.firstRowContainsColumnNames, data, error);
}

bool SQLiteCSVImportReader::readFile(const QString& path, const Options& options, SQLiteImportData* data,
                                     VTError* error)
{
    const std::optional<int> encoding = usableEncoding(options, error);
    if (!encoding)
        return false;
    std::shared_ptr<SQLiteCSVImportRows> rows =
        SQLiteCSVImportRows::read(path, *encoding, options.separatorText, options.firstRowContainsColumnNames, error,
                                  options.replaceInvalidBytes ? CSVImportFile::InvalidBytes::Replace
                                                              : CSVImportFile::InvalidBytes::Refuse);
    if (!rows)
        return false;
    spdlog::info("CSV File has {} rows.", rows->recordCount());
    if (rows->recordCount() == 0) {
        VTError::assign(error, SQLiteImportErrors::importError(SQLiteImportErrors::UnableToParseCSV));
        return false;
    }
    // Names and notice are taken from `rows` before it is moved into `data` below, as the pointer
    // is null after that.
    data->columnNames = columnNames(rows->firstRecord(), options.firstRowContainsColumnNames);
    // The records are served by csvRows here, so rows left from an earlier read must go.
    data->rows.clear();
    data->notice = rows->notice();
    data->csvRows = std::move(rows);
    data->mapColumnsToIndex = !options.firstRowContainsColumnNames;
    return true;
}

bool SQLiteCSVImportReader::isEncodingMisfit(const VTError& error, const Options& options)
{
    // An index outside ASCII to UTF16BE means that the user chose no encoding; with a chosen one
    // the answer is false whatever the error.
    const bool automatic = options.encodingIndex < CSVImportFile::ASCII || options.encodingIndex > CSVImportFile::UTF16BE;
    // The domain is compared along with the code, since a code has a meaning only within its
    // domain.
    return automatic && !options.replaceInvalidBytes && error.domain() == CSVImportFile::ErrorDomain
        && error.code() == CSVImportFile::InapplicableEncoding;
}

bool SQLiteCSVImportReader::dataFromRows(QList<QStringList> rows, bool firstRowContainsColumnNames,
                                         SQLiteImportData* data, VTError* error)
{
    spdlog::info("CSV File has {} rows.", rows.size());
    if (rows.isEmpty()) {
        VTError::assign(error, SQLiteImportErrors::importError(SQLiteImportErrors::UnableToParseCSV));
        return false;
    }
    // Copied before the loop, which moves the texts out of the rows.
    const QStringList names = columnNames(rows.first(), firstRowContainsColumnNames);
    // The name row is not data: five rows with names give four, and a file holding only names
    // succeeds with none.
    const qsizetype first = firstRowContainsColumnNames ? 1 : 0;
    QList<QVariantList> cells;
    cells.reserve(rows.size() - first);
    for (qsizetype r = first; r < rows.size(); ++r) {
        // Each row's texts go as they are read; the row list is let go of row by row.
        QStringList row = std::move(rows[r]);
        QVariantList values;
        values.reserve(row.size());
        for (QString& field : row)
            values.append(QVariant(std::move(field)));
        cells.append(std::move(values));
    }
    data->columnNames = names;
    data->rows = std::move(cells);
    data->mapColumnsToIndex = !firstRowContainsColumnNames;
    return true;
}
