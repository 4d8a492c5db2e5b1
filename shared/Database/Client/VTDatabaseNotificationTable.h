#pragma once

#include <QString>

#include <memory>

class DatabaseConnectionDetails;

// Which table of which connection was created or dropped: the payload (the notification's
// object) of the process-wide table-added and table-removed notifications. It keeps its own
// copy of the details, so a poster may change or drop its details afterwards.
class VTDatabaseNotificationTable
{
public:
    // `tableSchema` may be null (an engine without schemas); it stays null.
    VTDatabaseNotificationTable(const std::shared_ptr<DatabaseConnectionDetails>& dbDetails, const QString& tableSchema,
                                const QString& tableName);

    static inline const QString TableAddedNotificationName = QStringLiteral("com.veltrano.tabulo.databaseaddedtable");
    static inline const QString TableRemovedNotificationName =
        QStringLiteral("com.veltrano.tabulo.databaseremovedtable");

    // Posts the removal of `tableName` with a payload holding a copy of `details`.
    // Observers run on the calling thread before this returns.
    static void postRemovalNotificationForTable(const QString& tableName, const QString& schema,
                                                const std::shared_ptr<DatabaseConnectionDetails>& details);

    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& dbDetails() const { return m_dbDetails; }
    [[nodiscard]] const QString& tableSchema() const { return m_tableSchema; }
    [[nodiscard]] const QString& tableName() const { return m_tableName; }

private:
    std::shared_ptr<DatabaseConnectionDetails> m_dbDetails;
    QString m_tableSchema;
    QString m_tableName;
};
