#pragma once

#include "DatabaseImportHelper.h"
#include "SheetController.h"
#include "VTImportColumnMappingDataSource.h"

#include <QList>
#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QTableView;
class SQLiteTable;
class VTImportColumnMappingTableModel;

// The sheet in which the user picks the table of the open database that imported rows go
// into, and the column each imported column feeds ("<SKIP>" leaves it out). It offers the
// document's tables only, never views, and never creates anything; the caller reads
// selectedTableName() and mappedToColumns() after code 1 (OK); 0 is Cancel.
//
// The grid's columns carry the identifiers "importColumn" and "targetColumn" (pop-up).
class SQLiteImportTableColumnMappingWindowController : public SheetController, public VTImportColumnMappingDataSource
{
    Q_OBJECT
public:
    using ColumnMapping = DatabaseImportHelper::ColumnMapping;

    static inline const QString SkipTitle = QStringLiteral("<SKIP>");

    explicit SQLiteImportTableColumnMappingWindowController(QWidget* parent = nullptr);
    ~SQLiteImportTableColumnMappingWindowController() override;

    // Set before the sheet is shown ---------------------------------------------------
    // The document's tables and views in schema order; views are left out of the pop-up.
    void setTables(const QList<std::shared_ptr<SQLiteTable>>& tables) { m_tables = tables; }
    [[nodiscard]] bool canMapToColumnIndex() const { return m_canMapToColumnIndex; }
    void setCanMapToColumnIndex(bool canMap) { m_canMapToColumnIndex = canMap; }
    // For the title only.
    [[nodiscard]] quint64 rowCount() const { return m_rowCount; }
    void setRowCount(quint64 rowCount) { m_rowCount = rowCount; }
    [[nodiscard]] const QStringList& importColumns() const { return m_importColumns; }
    void setImportColumns(const QStringList& importColumns) { m_importColumns = importColumns; }
    // The table selected in the tree, or none. A view is not a target: the first table
    // is taken instead, so the grid always offers the columns the statement will name.
    [[nodiscard]] const std::shared_ptr<SQLiteTable>& selectedTable() const { return m_selectedTable; }
    void setSelectedTable(const std::shared_ptr<SQLiteTable>& table) { m_selectedTable = table; }

    // Read after OK -------------------------------------------------------------------
    [[nodiscard]] const ColumnMapping& mappedToColumns() const { return m_mappedToColumns; }
    // The title of the pop-up's selected item.
    [[nodiscard]] QString selectedTableName() const;

    [[nodiscard]] QComboBox* tablePopupButton() const { return m_tablePopupButton; }
    [[nodiscard]] QLabel* importTextField() const { return m_importTextField; }
    [[nodiscard]] QTableView* columnMappingTableView() const { return m_columnMappingTableView; }

    void matchColumnsToSelectedTable();
    // The text without any ' ' or '_'.
    [[nodiscard]] static QString tempStringFromString(const QString& text);

    void onOK();
    void onCancel();
    void onImportTableChanged();
    void onCreateNewTable();

    [[nodiscard]] int numberOfRows() const override { return int(m_importColumns.size()); }
    [[nodiscard]] QVariant objectValue(const QString& identifier, int row) const override;
    void setObjectValue(const QVariant& value, const QString& identifier, int row) override;
    [[nodiscard]] bool shouldEditTableColumn(const QString& identifier, int row) const override;
    [[nodiscard]] bool isCheckBoxEnabled(int) const override { return false; }
    [[nodiscard]] QStringList targetColumnTitles() const override;

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    [[nodiscard]] QList<std::shared_ptr<SQLiteTable>> targetTables() const;
    void reloadGrid();

    QList<std::shared_ptr<SQLiteTable>> m_tables;
    bool m_canMapToColumnIndex = false;
    quint64 m_rowCount = 0;
    QStringList m_importColumns;
    std::shared_ptr<SQLiteTable> m_selectedTable;
    ColumnMapping m_mappedToColumns;

    QComboBox* m_tablePopupButton = nullptr;
    QLabel* m_importTextField = nullptr;
    QTableView* m_columnMappingTableView = nullptr;
    VTImportColumnMappingTableModel* m_gridModel = nullptr;
};
