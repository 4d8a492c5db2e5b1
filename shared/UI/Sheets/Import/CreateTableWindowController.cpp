/*
 * Holds the proposed columns and the connection for a sheet that creates a table; an engine's
 * subclass supplies the created table's name and schema, which the two base versions answer by
 * raising.
 */
#include "CreateTableWindowController.h"

#include "DatabaseConnectionDetails.h"
#include "VTException.h"

CreateTableWindowController::CreateTableWindowController(QWidget* parent)
    : SheetController(parent)
{
}

CreateTableWindowController::~CreateTableWindowController() = default;

void CreateTableWindowController::setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // Null details are stored as null, not copied.
    m_databaseConnectionDetails = details ? details->copy() : nullptr;
}

QString CreateTableWindowController::createdTableName() const
{
    VTException::mustOverride(QStringLiteral("createdTableName"));
}

QString CreateTableWindowController::createdTableSchemaName() const
{
    VTException::mustOverride(QStringLiteral("createdTableSchemaName"));
}
