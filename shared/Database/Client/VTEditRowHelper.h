#pragma once

#include "VTEditRowColumn.h"
#include "VTError.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class DatabaseConnectionDetails;

// The data source of the edit-row sheet; engines subclass it. Both operations run on a
// global queue.
class VTEditRowHelper
{
public:
    VTEditRowHelper();
    virtual ~VTEditRowHelper();

    [[nodiscard]] const std::optional<QList<VTEditRowColumn>>& tableColumns() const { return m_tableColumns; }
    void setTableColumns(std::optional<QList<VTEditRowColumn>> columns) { m_tableColumns = std::move(columns); }
    [[nodiscard]] const QString& tableSchema() const { return m_tableSchema; }
    void setTableSchema(const QString& schema) { m_tableSchema = schema; }
    [[nodiscard]] const QString& tableName() const { return m_tableName; }
    void setTableName(const QString& name) { m_tableName = name; }
    // Column name to the edited row's value; null for a new row.
    [[nodiscard]] const std::optional<QVariantMap>& initialColumnValues() const { return m_initialColumnValues; }
    void setInitialColumnValues(std::optional<QVariantMap> values) { m_initialColumnValues = std::move(values); }
    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& databaseConnectionDetails() const { return m_details; }
    void setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details);
    // The sheet's shared date format for date cells.
    [[nodiscard]] static QString dateFormat() { return QStringLiteral("yyyy-MM-dd HH:mm:ss"); }

    virtual bool loadTableColumns(VTError* error);
    virtual bool applyChanges(VTError* error);
    // Whether the last applyChanges changed rows beside the one written (triggers, foreign
    // key actions): a grid showing other rows of the table reads them again.
    [[nodiscard]] bool changedOtherRows() const { return m_changedOtherRows; }

protected:
    void setChangedOtherRows(bool changed) { m_changedOtherRows = changed; }

private:
    std::optional<QList<VTEditRowColumn>> m_tableColumns;
    QString m_tableSchema;
    QString m_tableName;
    std::optional<QVariantMap> m_initialColumnValues;
    std::shared_ptr<DatabaseConnectionDetails> m_details;
    bool m_changedOtherRows = false;
};
