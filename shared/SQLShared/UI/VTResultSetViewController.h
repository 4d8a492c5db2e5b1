#pragma once

#include "ResultSetViewControllerHelperDelegate.h"
#include "VTCopyPasteTableViewDelegate.h"
#include "VTResultTableViewDelegate.h"
#include "VTRowAndCol.h"

#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class DatabaseConnectionDetails;
class ResultSetViewControllerHelper;
class VTDatabaseResultSet;
class VTDisclosureTextFieldCell;
class VTResultSetTableModel;
class VTResultsTableView;
class VTTableLineNumberRulerView;

// One result grid: the rows of one statement's result as a spreadsheet-like table with
// row numbers, sortable by a click on a column header (ascending, descending, as run),
// NULL in grey and primary-key cells in the key colour. It knows no database engine:
// the display rule, the data-type codes and the keys come from its engine helper.
//
// Set-up, in this order: setResultSet, setDatabaseConnectionDetails,
// setResultSetQueryDetails, then loadView (the results area does it all). The grid
// reads the record's rows where they are (VTResultSetTableModel); it reloads while the
// run goes on until updateResults(true), after which it stays as it is. Main thread,
// except updateResults.
class VTResultSetViewController : public QWidget,
                                  public ResultSetViewControllerHelperDelegate,
                                  public VTCopyPasteTableViewDelegate,
                                  public VTResultTableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int MaxColumnWidth = 300;
    static constexpr int NaturalHeightRowLimit = 8;
    static constexpr double SlowInitializationSeconds = 0.5;

    explicit VTResultSetViewController(QWidget* parent = nullptr);
    ~VTResultSetViewController() override;

    [[nodiscard]] const std::shared_ptr<VTDatabaseResultSet>& resultSet() const { return m_resultSet; }
    // After loadView the grid shows the new result from scratch (the Data tab's tables).
    void setResultSet(const std::shared_ptr<VTDatabaseResultSet>& resultSet);
    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& databaseConnectionDetails() const { return m_details; }
    // Keeps a copy.
    void setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details);
    // The engine helper; the grid becomes the helper's display rule's reader.
    [[nodiscard]] const std::shared_ptr<ResultSetViewControllerHelper>& resultSetQueryDetails() const { return m_helper; }
    void setResultSetQueryDetails(const std::shared_ptr<ResultSetViewControllerHelper>& helper);

    // Builds the table, its columns and its ruler; once.
    void loadView();
    [[nodiscard]] bool isViewLoaded() const { return m_table != nullptr; }

    // "0".."n-1": the grid columns that hold the source table's key; empty until known.
    [[nodiscard]] const QStringList& primaryKeyColumnIndexes() const { return m_primaryKeyColumnIndexes; }
    [[nodiscard]] const QString& targetTableName() const { return m_targetTableName; }
    [[nodiscard]] const QString& targetTableSchema() const { return m_targetTableSchema; }
    [[nodiscard]] bool isEditable() const;
    // The table copies as INSERT statements name, for owners that know it themselves.
    void setTargetTable(const QString& name, const QString& schema);

    // Reloads the table; `finished` latches the grid, after which this does nothing.
    // Any thread: off the main thread the reload is queued to it.
    void updateResults(bool finished);
    // Reloads an unfinished grid that shows its last row.
    void updateResultsIfScrolledToEnd();
    [[nodiscard]] bool isResultSetUpdatedAndFinished() const { return m_finished.load(); }
    // Natural height for up to NaturalHeightRowLimit rows, else 0.
    [[nodiscard]] double defaultHeight() const;
    [[nodiscard]] double minHeight() const;
    void fixTableScrollPosition();
    // Detaches everything before the grid is dropped.
    void cleanup();
    // Sizes the columns to their contents (at most MaxColumnWidth, measured over the
    // first 50 rows) once, as soon as rows exist.
    void resizeColumns();
    [[nodiscard]] bool areColumnsSized() const { return m_columnsSized; }
    // Owners that lay the columns out themselves (the Data tab) turn the sizing off.
    void setSizesColumnsToContents(bool sizes) { m_sizesColumnsToContents = sizes; }
    // The cell a disclosure button belongs to: the keyboard cell, else the hovered one.
    [[nodiscard]] std::optional<VTRowAndCol> mainRowAndCol() const;

    [[nodiscard]] VTResultsTableView* resultsTableView() const { return m_table; }
    [[nodiscard]] VTResultSetTableModel* model() const { return m_model; }
    [[nodiscard]] VTTableLineNumberRulerView* lineNumberView() const { return m_lineNumberView; }
    // The grid column identifier of column `index`: "%ld".
    [[nodiscard]] static QString columnIdentifier(qsizetype index);

    // ResultSetViewControllerHelperDelegate
    void loadedPrimaryKeysForTable(const QString& table, const QString& schema) override;
    void resultDetailsAvailable() override;

    // VTCopyPasteTableViewDelegate: raw values are the untruncated display texts.
    [[nodiscard]] QVariant tableViewRawValueForTableColumn(VTCopyPasteTableView* table, const QString& columnIdentifier,
                                                           quint64 row) override;
    [[nodiscard]] QVariant tableViewRawValueForTableColumnIndex(VTCopyPasteTableView* table, qint64 column,
                                                                quint64 row) override;
    [[nodiscard]] QVariant tableViewCopyAsInsertValueForTableColumnIndex(VTCopyPasteTableView* table, qint64 column,
                                                                         quint64 row) override;
    [[nodiscard]] QString tableViewCopyAsBatchInsert(VTCopyPasteTableView* table) override;
    [[nodiscard]] CellReader tableViewRawValueReader(VTCopyPasteTableView* table) override;
    [[nodiscard]] QString tableViewQuoteIdentifier(VTCopyPasteTableView* table, const QString& name) override;

    // VTResultTableViewDelegate
    void resultTableViewShouldOpenDisclosure(VTResultsTableView* table) override;

signals:
    // The disclosure button of a cell, or Space on it: the cell's editor is wanted.
    void cellDisclosureRequested(int row, int column);

private:
    void reloadTable();
    void installModel();
    void willDisplayCell(VTDisclosureTextFieldCell& cell, const QModelIndex& index);

    std::shared_ptr<VTDatabaseResultSet> m_resultSet;
    std::shared_ptr<DatabaseConnectionDetails> m_details;
    std::shared_ptr<ResultSetViewControllerHelper> m_helper;
    QStringList m_primaryKeyColumnIndexes;
    QString m_targetTableName;
    QString m_targetTableSchema;
    std::atomic<bool> m_finished{false};
    bool m_columnsSized = false;
    bool m_sizesColumnsToContents = true;

    VTResultsTableView* m_table = nullptr;
    VTResultSetTableModel* m_model = nullptr;
    VTTableLineNumberRulerView* m_lineNumberView = nullptr;
};
