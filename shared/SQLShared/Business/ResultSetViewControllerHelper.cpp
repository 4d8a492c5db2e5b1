/*
 * Base behaviour for the grid helpers: it keeps the connection details and the grid's pointers,
 * while each engine-specific operation reports through VTException::mustOverride that a subclass
 * has to supply it. close() drops what the helper refers to.
 */
#include "ResultSetViewControllerHelper.h"

#include "DatabaseConnectionDetails.h"
#include "VTException.h"

ResultSetViewControllerHelper::ResultSetViewControllerHelper(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    setDatabaseConnectionDetails(details);
}

ResultSetViewControllerHelper::~ResultSetViewControllerHelper() = default;

void ResultSetViewControllerHelper::setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // The helper holds its own copy, so replacing the caller's pointer does not affect it; null
    // details leave it with none.
    m_details = details ? details->copy() : nullptr;
}

void ResultSetViewControllerHelper::beginLoadingPrimaryKeys()
{
    VTException::mustOverride(QStringLiteral("beginLoadingPrimaryKeys"));
}

std::optional<QStringList> ResultSetViewControllerHelper::primaryKeyColumnNames()
{
    // No return follows in the functions with a result, so they rely on mustOverride never
    // returning normally.
    VTException::mustOverride(QStringLiteral("primaryKeyColumnNames"));
}

int ResultSetViewControllerHelper::dataTypeForTableColumn(const QString&, const QVariant&)
{
    VTException::mustOverride(QStringLiteral("dataTypeForTableColumn:object:"));
}

std::shared_ptr<VTQueryLoader> ResultSetViewControllerHelper::createQueryLoaderForDeleteFromTable(
    const QString&, const QStringList&, const QList<QVariantList>&)
{
    VTException::mustOverride(QStringLiteral("createQueryLoaderForDeleteFromTable:usingColumns:data:"));
}

QString ResultSetViewControllerHelper::updateQueryForTable(const QString&, const QString&, const QString&,
                                                           const QString&)
{
    VTException::mustOverride(QStringLiteral("updateQueryForTable:inSchema:setClause:whereClause:"));
}

std::shared_ptr<VTEnumHelper> ResultSetViewControllerHelper::enumDetailsForColumn(const QString&)
{
    VTException::mustOverride(QStringLiteral("enumDetailsForColumn:"));
}

void ResultSetViewControllerHelper::close()
{
    // The result set and the delegate are raw pointers that are only forgotten here, not deleted.
    // After this call their getters return null, as does databaseConnectionDetails(), so callers
    // have to check.
    m_resultSet = nullptr;
    m_executedQuery.clear();
    m_details.reset();
    m_delegate = nullptr;
}
