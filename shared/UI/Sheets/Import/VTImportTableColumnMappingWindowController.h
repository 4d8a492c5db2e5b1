#pragma once

#include "CreateTableWindowController.h"
#include "DatabaseImportHelper.h"
#include "ProgressWindowController.h"
#include "SheetController.h"
#include "VTImportColumnMappingDataSource.h"
#include "VTDatabaseClientClass.h"
#include "VTImportTableModel.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <memory>

class DatabaseConnectionDetails;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class VTImportColumnMappingTableModel;

// The sheet in which the user decides which table imported rows go into and which
// imported column feeds which table column. The target is an existing table of the
// connection (listed by the engine's import helper on a background thread while the sheet
// waits) or a new table proposed from the data; on OK a new table is first created through
// the engine's create-table sheet and announced, then the rows are written through the
// helper behind a progress sheet. The sheet ends with 1 after a successful import and 0
// on Cancel; a failed import is an alert and the sheet stays open.
//
// The grid's columns carry the identifiers "importColumn", "targetColumn" (pop-up, existing
// tables), "targetColumnText" (new table), "ColumnType" and "AllowNull".
class VTImportTableColumnMappingWindowController : public SheetController, public VTImportColumnMappingDataSource
{
    Q_OBJECT
public:
    using ColumnMapping = DatabaseImportHelper::ColumnMapping;

    static inline const QString SkipTitle = QStringLiteral("<SKIP>");
    static inline const QString NewTableTitle = QStringLiteral("New table");

    explicit VTImportTableColumnMappingWindowController(QWidget* parent = nullptr);
    ~VTImportTableColumnMappingWindowController() override;

    // Set by the opener before the sheet is shown --------------------------------------
    [[nodiscard]] const QStringList& importColumns() const { return m_importColumns; }
    void setImportColumns(const QStringList& importColumns) { m_importColumns = importColumns; }
    // One value per import column in each row: a text or the null marker.
    [[nodiscard]] const QList<QVariantList>& dataRows() const { return m_dataRows; }
    void setDataRows(const QList<QVariantList>& dataRows) { m_dataRows = dataRows; }
    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& dbConnectionDetails() const
    {
        return m_dbConnectionDetails;
    }
    void setDbConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details)
    {
        m_dbConnectionDetails = details;
    }
    // The preferred target, compared ignoring case; empty for none.
    [[nodiscard]] const QString& selectedTableName() const { return m_selectedTableName; }
    void setSelectedTableName(const QString& name) { m_selectedTableName = name; }
    // Whether import column i may also match the table's column i by position.
    [[nodiscard]] bool canMapToColumnIndex() const { return m_canMapToColumnIndex; }
    void setCanMapToColumnIndex(bool canMap) { m_canMapToColumnIndex = canMap; }

    // State ---------------------------------------------------------------------------
    [[nodiscard]] const std::shared_ptr<DatabaseImportHelper>& importHelper() const { return m_importHelper; }
    [[nodiscard]] const QList<std::shared_ptr<VTImportTableModel>>& listOfPossibleTables() const
    {
        return m_listOfPossibleTables;
    }
    [[nodiscard]] const std::shared_ptr<VTImportTableModel>& selectedTable() const { return m_selectedTable; }
    // The proposed new table, made the first time the new-table item is chosen.
    [[nodiscard]] const std::shared_ptr<VTImportTableModel>& creationTable() const { return m_creationTable; }
    [[nodiscard]] const QStringList& dataTypes() const { return m_dataTypes; }
    [[nodiscard]] const ColumnMapping& mappedToColumns() const { return m_mappedToColumns; }
    void setMappedToColumns(const ColumnMapping& mapping) { m_mappedToColumns = mapping; }
    [[nodiscard]] CreateTableWindowController* createTableWindowController() const
    {
        return m_createTableWindowController;
    }
    // The progress sheet of the import under way, if any.
    [[nodiscard]] ProgressWindowController* progressWindowController() const { return m_progressWindowController; }

    // Widgets (null until the window is loaded) ----------------------------------------
    [[nodiscard]] QLabel* importTextField() const { return m_importTextField; }
    // Item 0 stands for the new table; the existing tables follow.
    [[nodiscard]] QComboBox* tablePopupButton() const { return m_tablePopupButton; }
    [[nodiscard]] QTableView* columnMappingTableView() const { return m_columnMappingTableView; }
    [[nodiscard]] QPushButton* importButton() const { return m_importButton; }
    [[nodiscard]] QProgressBar* loadingDetailsProgressIndicator() const { return m_loadingDetailsProgressIndicator; }

    // Steps, public for the grid and for tests -----------------------------------------
    // Fills the pop-up from the table list, picks the preferred table and sets the title.
    void initialize();
    // Follows the pop-up: an existing table, or the new table (proposed once per sheet).
    void updateImportTable();
    // Recomputes the mapping for the selected table (the user's choices are dropped).
    void matchColumnsToSelectedTable();

    // The mapping rule, one to one: no table column receives two import columns. In
    // passes, each giving an import column still unmapped the first of `targetNames` (in
    // order) still free: the name spelled exactly alike; then the same name by the
    // engine's rule (`names`, foldedIdentifier); then the name alike once spaces and
    // underscores are removed from both, by that rule; then, when `canMapToColumnIndex`,
    // the column at the import column's own position. None when no pass gives one: an
    // import column whose name repeats another's, or meets a column already taken, is
    // left unmapped, and the grid shows it so.
    [[nodiscard]] static ColumnMapping matchColumns(const QStringList& importNames, const QStringList& targetNames,
                                                    bool canMapToColumnIndex,
                                                    const VTDatabaseClientClass& names = defaultNameRules());
    // The engine's rule for names; the shared rule while no connection is set.
    [[nodiscard]] const VTDatabaseClientClass& nameRules() const;
    // Names compared by the rule most engines share (VTDatabaseClientClass::foldedIdentifier).
    [[nodiscard]] static const VTDatabaseClientClass& defaultNameRules();
    // The first two import columns that `mapping` sends to one table column (by the
    // engine's rule), as {first, second} positions; none when it is one to one.
    [[nodiscard]] static std::optional<std::pair<qsizetype, qsizetype>>
    sharedTarget(const ColumnMapping& mapping, const VTDatabaseClientClass& names = defaultNameRules());
    // The text without any ' ' or '_'.
    [[nodiscard]] static QString tempStringFromString(const QString& text);

    // The grid's data source ------------------------------------------------------------
    [[nodiscard]] int numberOfRows() const override { return int(m_importColumns.size()); }
    [[nodiscard]] QVariant objectValue(const QString& identifier, int row) const override;
    void setObjectValue(const QVariant& value, const QString& identifier, int row) override;
    [[nodiscard]] bool shouldEditTableColumn(const QString& identifier, int row) const override;
    // Only the proposed new table's nullability can be changed.
    [[nodiscard]] bool isCheckBoxEnabled(int row) const override;
    [[nodiscard]] QStringList targetColumnTitles() const override;

    // Actions ---------------------------------------------------------------------------
    void onOK();
    void onCancel();
    void onImportTableChanged();
    void onCreateNewTable();

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    void tablesLoaded(const QList<VTImportTableModel>& tables);
    void runImport(const QStringList& columnTypes);
    void showTargetColumnPopup(bool popup);
    void reloadGrid();
    [[nodiscard]] const VTImportTableColumnModel* selectedColumnNamed(const std::optional<QString>& name) const;

    QStringList m_importColumns;
    QList<QVariantList> m_dataRows;
    std::shared_ptr<DatabaseConnectionDetails> m_dbConnectionDetails;
    QString m_selectedTableName;
    bool m_canMapToColumnIndex = false;

    std::shared_ptr<DatabaseImportHelper> m_importHelper;
    QList<std::shared_ptr<VTImportTableModel>> m_listOfPossibleTables;
    std::shared_ptr<VTImportTableModel> m_selectedTable;
    std::shared_ptr<VTImportTableModel> m_creationTable;
    QStringList m_dataTypes;
    ColumnMapping m_mappedToColumns;
    QPointer<CreateTableWindowController> m_createTableWindowController;
    QPointer<ProgressWindowController> m_progressWindowController;

    QLabel* m_importTextField = nullptr;
    QComboBox* m_tablePopupButton = nullptr;
    QTableView* m_columnMappingTableView = nullptr;
    VTImportColumnMappingTableModel* m_gridModel = nullptr;
    QPushButton* m_importButton = nullptr;
    QProgressBar* m_loadingDetailsProgressIndicator = nullptr;
};
