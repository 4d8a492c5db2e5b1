#pragma once

#include "VTError.h"

// The errors of the document's imports that reach the user: domain "import", code 0.
namespace SQLiteImportErrors {

inline const QString Domain = QStringLiteral("import");

[[nodiscard]] inline VTError importError(const QString& description)
{
    return VTError(Domain, 0, description);
}

inline const QString UnableToParseCSV = QStringLiteral("Unable to parse CSV file.");
inline const QString NoDataFound = QStringLiteral("Invalid data source. No data was found.");

} // namespace SQLiteImportErrors
