#pragma once

#include "SheetController.h"

#include <QStringList>

#include <memory>

class DatabaseConnectionDetails;

// The engine's sheet that creates the new table of an import from proposed column
// definitions. It ends with 1 once the table exists; the mapping sheet then reads the
// created table's name and schema, which only the engine knows (the hooks raise here).
class CreateTableWindowController : public SheetController
{
    Q_OBJECT
public:
    explicit CreateTableWindowController(QWidget* parent = nullptr);
    ~CreateTableWindowController() override;

    // "name TYPE NULL" or "name TYPE NOT NULL", names already quoted for the engine.
    [[nodiscard]] const QStringList& defaultColumns() const { return m_defaultColumns; }
    void setDefaultColumns(const QStringList& defaultColumns) { m_defaultColumns = defaultColumns; }
    // A copy of the details given.
    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& databaseConnectionDetails() const
    {
        return m_databaseConnectionDetails;
    }
    void setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details);

    // Read after the sheet ended with 1.
    [[nodiscard]] virtual QString createdTableName() const;
    [[nodiscard]] virtual QString createdTableSchemaName() const;

private:
    QStringList m_defaultColumns;
    std::shared_ptr<DatabaseConnectionDetails> m_databaseConnectionDetails;
};
