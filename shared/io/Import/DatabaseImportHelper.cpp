/*
 * Prepares parsed import rows and passes them to a client's bulk insert. Cleaning and importing
 * are separate steps: processNullsInCSV drops rows of the wrong width and turns NULL texts into
 * null markers, while doImport projects rows onto the mapped columns and does neither, so a caller
 * wanting both cleans first. The object holds no state between calls, and the engine-specific
 * hooks only raise here.
 */
#include "DatabaseImportHelper.h"

#include "DatabaseConnectionPool.h"
#include "MachTimer.h"
#include "VTDataTypeDetector.h"
#include "VTDatabaseClient.h"
#include "VTException.h"
#include "VTLogHelper.h"

DatabaseImportHelper::DatabaseImportHelper(const std::shared_ptr<DatabaseConnectionDetails>&) {}

DatabaseImportHelper::~DatabaseImportHelper() = default;

QList<QVariantList> DatabaseImportHelper::processNullsInCSV(const QList<QVariantList>& rows,
                                                            qsizetype expectedColumnCount)
{
    // The temporary shares its rows with the caller's list until one is modified, so the caller's
    // list stays unchanged.
    return processNullsInCSV(QList<QVariantList>(rows), expectedColumnCount);
}

QList<QVariantList> DatabaseImportHelper::processNullsInCSV(QList<QVariantList>&& rows, qsizetype expectedColumnCount)
{
    // Kept rows slide down over dropped ones in place; a row is touched (and so copied,
    // when shared) only when it holds a NULL text.
    QList<QVariantList> kept = std::move(rows);
    // Counts the rows kept so far and is also the slot for the next one. With three expected
    // columns and row widths 3, 2, 3, row 2 moves to slot 1 and the list is cut to two rows.
    qsizetype next = 0;
    for (qsizetype r = 0; r < kept.size(); ++r) {
        if (kept.at(r).size() != expectedColumnCount)
            continue;
        const QVariantList& row = kept.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QVariant& value = row.at(c);
            if (value.typeId() == QMetaType::QString && VTDataTypeDetector::isNullText(value.toString()))
                kept[r][c] = QVariant();
        }
        // Until a row has been dropped, source and slot are the same, and moving a row onto itself
        // is avoided.
        if (next != r)
            kept[next] = std::move(kept[r]);
        ++next;
    }
    kept.resize(next);
    return kept;
}

VTError DatabaseImportHelper::doImport(const std::shared_ptr<DatabaseConnectionDetails>& details,
                                       const QList<QVariantList>& rows, const QStringList&,
                                       const QStringList& importColumnTypes, const ColumnMapping& mappedToColumns,
                                       const QString& table, const ProgressBlock& progressBlock) const
{
    const auto timer = MachTimer::startTimer();
    QStringList targetNames;
    QStringList targetTypes;
    QList<qsizetype> used;
    for (qsizetype j = 0; j < mappedToColumns.size(); ++j) {
        // Skipped columns leave no index: a mapping of id, none, name gives 0 and 2, so the row 7,
        // x, Ann becomes 7, Ann.
        if (mappedToColumns.at(j))
            used.append(j);
    }
    // The names are gathered with the first row, so no row means nothing to import.
    QList<QVariantList> mapped;
    mapped.reserve(rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QVariantList& row = rows.at(r);
        QVariantList values;
        values.reserve(used.size());
        for (const qsizetype j : used) {
            // A row too short for a mapped column gets a null there, keeping each row as long as
            // the target names.
            values.append(j < row.size() ? row.at(j) : QVariant());
            if (r == 0) {
                targetNames.append(*mappedToColumns.at(j));
                targetTypes.append(j < importColumnTypes.size() ? importColumnTypes.at(j) : QString());
            }
        }
        mapped.append(std::move(values));
    }
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Data mapping took %0.2f"), double(timer->elapsedSeconds()));

    // Checked before the pool is used; it also catches an empty row list, since names are only
    // collected at row 0.
    if (targetNames.isEmpty()) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("All columns marked as skipped. Not doing any imports."));
        return VTError(QString(), 0, QStringLiteral("All columns marked as skipped. No data will be imported."));
    }

    VTError error;
    DatabaseConnectionPool::ExecuteQuery(
        [&](const std::shared_ptr<VTDatabaseClient>& client, VTError* runError) {
            client->bulkInsert(mapped, table, targetNames, targetTypes, progressBlock, runError);
        },
        details, &error);
    return error;
}

QList<VTImportTableModel> DatabaseImportHelper::tablesForImportMapper(VTImportTableColumnMappingWindowController*)
{
    VTException::mustOverride(QStringLiteral("tablesForImportMapper:"));
}

QStringList DatabaseImportHelper::mapDataTypes(const QList<VTDataTypeDetectorResult>&)
{
    VTException::mustOverride(QStringLiteral("mapDataTypes:"));
}

std::unique_ptr<CreateTableWindowController>
DatabaseImportHelper::createTableWindowController(const QStringList&, const std::shared_ptr<DatabaseConnectionDetails>&)
{
    VTException::mustOverride(QStringLiteral("createTableWindowController:dbDetails:"));
}
