#include "VTSQLPreviewSQLConfirmWindowController.h"

#include "DatabaseConnectionDetails.h"

VTSQLPreviewSQLConfirmWindowController::VTSQLPreviewSQLConfirmWindowController(QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
}

VTSQLPreviewSQLConfirmWindowController::~VTSQLPreviewSQLConfirmWindowController() = default;

void VTSQLPreviewSQLConfirmWindowController::setDatabaseConnectionDetails(
    const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    m_details = details ? details->copy() : nullptr;
}

void VTSQLPreviewSQLConfirmWindowController::setKeywords(const QStringList& keywords, const QStringList& functions,
                                                         const std::shared_ptr<SQLMetadataTokenizerOptions>& options)
{
    m_keywords = keywords;
    m_functions = functions;
    m_options = options;
}
