// The engine contract's default preview sheet. The contract lives on a floor below the
// windows, so this one member is defined here, beside the sheet it makes.
#include "DatabaseConnectionDetails.h"
#include "VTSQLPreviewSQLConfirmWindowController.h"

std::unique_ptr<VTSQLPreviewSQLConfirmWindowController> DatabaseConnectionDetails::createQueryPreviewViewContoller() const
{
    auto sheet = std::make_unique<VTSQLPreviewSQLConfirmWindowController>();
    sheet->setDatabaseConnectionDetails(copy());
    const QStringList keywords = sqlKeywords();
    const QStringList functions = sqlFunctions();
    sheet->setKeywords(keywords, functions, createPreParserOptions());
    return sheet;
}
