#pragma once

#include "VTError.h"
#include "VTFormat.h"

#include <QFileInfo>

// The errors of the document's imports that reach the user: domain "import", code 0.
namespace SQLiteImportErrors {

inline const QString Domain = QStringLiteral("import");

[[nodiscard]] inline VTError importError(const QString& description)
{
    return VTError(Domain, 0, description);
}

// A parser's message (without its closing period) with the place it stopped at, line and
// column counted from 1.
[[nodiscard]] inline QString atPosition(QString message, qint64 line, qint64 column)
{
    while (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return vtFormat("%@ at line %lld, column %lld", message, line, column);
}

// A file that could not be read, named with the reason.
[[nodiscard]] inline VTError unreadableFile(const QString& path, const QString& reason)
{
    return importError(vtFormat("“%@” could not be read: %@.", QFileInfo(path).fileName(), reason));
}

// A file whose text is no `format` document, named with what its parser said.
[[nodiscard]] inline VTError malformedFile(const QString& path, const QString& format, const VTError& parseError)
{
    return importError(
        vtFormat("“%@” is not valid %@: %@.", QFileInfo(path).fileName(), format, parseError.localizedDescription()));
}

inline const QString UnableToParseCSV = QStringLiteral("Unable to parse CSV file.");
inline const QString NoDataFound = QStringLiteral("Invalid data source. No data was found.");

} // namespace SQLiteImportErrors
