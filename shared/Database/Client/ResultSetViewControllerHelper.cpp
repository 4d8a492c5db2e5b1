/*
 * Default behaviour for the engine side of a result grid. Cells are editable text, edited values
 * pass through unchanged and keys are compared with a plain equality, while key discovery,
 * deletes, updates and enum lookup end in mustOverride until an engine supplies them. Cell text
 * takes one path: stringValueForRow checks the position and hands the value to stringValue, which
 * picks the format by the type stored in the variant. The connection details are a private copy,
 * held until close().
 */
#include "ResultSetViewControllerHelper.h"

#include "DatabaseConnectionDetails.h"
#include "VTException.h"
#include "VTResultRows.h"

#include <QDateTime>

ResultSetViewControllerHelper::ResultSetViewControllerHelper(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    setDatabaseConnectionDetails(details);
}

ResultSetViewControllerHelper::~ResultSetViewControllerHelper() = default;

// Takes a copy, so later changes to the caller's object do not reach this helper. Null is accepted
// and leaves the helper without details.
void ResultSetViewControllerHelper::setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    m_details = details ? details->copy() : nullptr;
}

ResultSetViewControllerHelper::CellKind ResultSetViewControllerHelper::cellForColumnIndex(qsizetype) const
{
    return CellKind::DisclosureText;
}

QStringList ResultSetViewControllerHelper::popupTitlesAtIndex(qsizetype) const
{
    return {};
}

QVariant ResultSetViewControllerHelper::processSetObject(const QVariant& value, qsizetype) const
{
    return value;
}

QString ResultSetViewControllerHelper::stringValueForRow(qsizetype row, qsizetype column, const VTResultRows& data,
                                                         bool allowTruncate) const
{
    if (row < 0 || row >= data.size())
        return {};
    // The column is checked against the length of this row, so a row shorter than the others gives
    // a null string instead of an out-of-range read.
    const VTResultRows::Row values = data.at(row);
    if (column < 0 || column >= values.size())
        return {};
    return stringValue(values.at(column), allowTruncate);
}

QString ResultSetViewControllerHelper::stringValue(const QVariant& value, bool allowTruncate)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // Only data above the limit is cut: 1024 bytes are shown in full, while 1025 bytes give
        // "0x", the 2048 digits of the first 1024 bytes and "...".
        if (allowTruncate && bytes.size() > TruncatedBinaryBytes)
            return QStringLiteral("0x") + QString::fromLatin1(bytes.left(TruncatedBinaryBytes).toHex().toUpper())
                   + QStringLiteral("...");
        return QStringLiteral("0x") + QString::fromLatin1(bytes.toHex().toUpper());
    }
    case QMetaType::QDateTime:
        // Converted before formatting because DateFormat carries no zone: 12:00 UTC reads 14:00 on
        // a machine two hours ahead. Fractions of a second are dropped.
        return value.toDateTime().toLocalTime().toString(DateFormat);
    case QMetaType::QDate:
        // A date has no time of its own, so it is shown with the start of its day, normally as in
        // "2024-03-05 00:00:00".
        return value.toDate().startOfDay().toString(DateFormat);
    case QMetaType::Bool:
        // Written as digits because QVariant's own text for a bool would be "true" or "false".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

QString ResultSetViewControllerHelper::readOnlyReason(const QString&) const
{
    return {};
}

bool ResultSetViewControllerHelper::allowsNull(const QString&) const
{
    return true;
}

void ResultSetViewControllerHelper::beginLoadingPrimaryKeys()
{
    VTException::mustOverride(QStringLiteral("beginLoadingPrimaryKeys"));
}

// No return follows here or in the similar methods below, so they rely on mustOverride never
// coming back.
std::optional<QStringList> ResultSetViewControllerHelper::primaryKeyColumnNames()
{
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

QString ResultSetViewControllerHelper::keyCondition(const QString&, const QString& escapedName, const QVariant&,
                                                   const QString& literal) const
{
    // Both parts arrive ready for SQL and are joined as they are: name "id" in quotes and literal
    // 7 give "id" = 7.
    return escapedName + QStringLiteral(" = ") + literal;
}

QString ResultSetViewControllerHelper::shownValueCondition(const QString&, const QString&, const QVariant&,
                                                          const QString&) const
{
    return {};
}

bool ResultSetViewControllerHelper::changeMayReachOtherRows(const QString&, const QString&) const
{
    return false;
}

std::shared_ptr<VTEnumHelper> ResultSetViewControllerHelper::enumDetailsForColumn(const QString&)
{
    VTException::mustOverride(QStringLiteral("enumDetailsForColumn:"));
}

void ResultSetViewControllerHelper::close()
{
    // The result set and the delegate are not owned, so they are only forgotten, not deleted.
    // Afterwards databaseConnectionDetails() returns null.
    m_resultSet = nullptr;
    m_executedQuery.clear();
    m_details.reset();
    m_delegate = nullptr;
}
