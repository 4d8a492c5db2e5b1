#pragma once

#include "ResultSetViewControllerHelperDelegate.h"
#include "VTCopyPasteTableView.h"
#include "VTResultSetExport.h"
#include "VTResultSetTableModel.h"
#include "VTResultTableViewDelegate.h"
#include "VTError.h"
#include "VTFilterTableViewControllerDelegate.h"
#include "VTRowAndCol.h"
#include "VTSearchTableViewControllerDelegate.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DatabaseConnectionDetails;
class EditRowWindowController;
class QAction;
class QFrame;
class QMenu;
class ResultSetViewControllerHelper;
class VTCellEditorViewController;
class VTDatabaseClient;
class VTResultRows;
class VTDateTimeEditorViewController;
struct VTEditRowColumn;
class VTEnumEditorViewController;
class VTPopover;
class VTResultSetEditingDelegate;
class VTSQLPreviewSQLConfirmWindowController;
class VTTextEdtiorViewController;
class VTXMLEditorViewController;
class VTDatabaseResultSet;
class VTDisclosureTextFieldCell;
class VTFilterTableViewController;
class VTResultsTableView;
class VTSearchTableViewController;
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
//
// The grid's commands: a context menu (copies as CSV, TSV and INSERT statements, the
// exports, and the row items, which are enabled only for an editable grid with a
// selection), a find bar above the table (Ctrl+F) that searches the shown texts of the
// cells, ignoring case, from the selected cell on and around once, and, for a host that
// shows it, a filter bar in its place whose conditions narrow the rows shown. Copies,
// exports, find and edits all work on the rows as shown: filtered and sorted.
class VTResultSetViewController : public QWidget,
                                  public ResultSetViewControllerHelperDelegate,
                                  public VTCopyPasteTableViewDelegate,
                                  public VTResultTableViewDelegate,
                                  public VTSearchTableViewControllerDelegate,
                                  public VTFilterTableViewControllerDelegate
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

    static inline const QString DeleteRowTitle = QStringLiteral("Delete row");
    static inline const QString DeleteRowsTitle = QStringLiteral("Delete rows");

    // Owners with commands of their own (the Data tab) turn the grid's context menu and
    // find bar off before loadView.
    void setOffersResultCommands(bool offers) { m_offersResultCommands = offers; }
    [[nodiscard]] bool offersResultCommands() const { return m_offersResultCommands; }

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
    // Titles the delete item by the number of selected rows and enables the row items.
    void resultTableViewWillShowMenu(VTResultsTableView* table) override;
    // Shows the find bar (hiding the filter bar) and puts the focus in its field.
    void resultTableViewToggleFinder(VTResultsTableView* table) override;
    // Hides the find bar; the grid itself never shows its filter bar (see hostFilterBar).
    void resultTableViewToggleFilter(VTResultsTableView* table) override;
    [[nodiscard]] bool respondsToToggleFinder() const override { return m_offersResultCommands; }

    // VTSearchTableViewControllerDelegate
    void searchTableViewControllerFinished(VTSearchTableViewController* controller) override;
    // Selects and scrolls to the next (or previous) cell whose shown text contains
    // `text`; shows the search-wrapped panel when the search went round.
    bool searchForString(const QString& text, bool searchForward) override;

    // VTFilterTableViewControllerDelegate. Applying shows only the rows of the result
    // the bar passes (sorted when the grid is) and drops the selection; clearing shows
    // every row again. Closing the bar leaves the rows as they are filtered.
    void filterTableViewControllerApplyFilter(VTFilterTableViewController* controller) override;
    void filterTableViewControllerClearFilters(VTFilterTableViewController* controller) override;
    void filterTableViewControllerFinished(VTFilterTableViewController* controller) override;
    void filterTableViewControllerNumberOfRowsChanged(VTFilterTableViewController* controller) override;

    // -- The context menu and its commands (null until loadView) -------------------------
    [[nodiscard]] QMenu* contextMenu() const { return m_contextMenu; }
    // Row editing answers these items' triggers.
    [[nodiscard]] QAction* editMenuItem() const { return m_editMenuItem; }
    [[nodiscard]] QAction* insertMenuItem() const { return m_insertMenuItem; }
    [[nodiscard]] QAction* deleteRowMenuItem() const { return m_deleteRowMenuItem; }
    [[nodiscard]] QAction* exportMenuItem(VTResultSetExport::Format format) const;

    // Each copies the selected cells and delivers the copied notice when it did.
    void onCopyRowsAsCSV();
    void onCopyRowsAsTSV();
    void onCopyRowsWithHeadersAsCSV();
    void onCopyRowsWithHeadersAsTSV();
    void onCopyAsSQLInserts();
    void onCopyAsSQLInsertsBatch();
    void displayCopyToClipboardNotification();

    // Exports the rows as shown (in their sorted order) with the result's column names.
    void onExportCSV();
    void onExportXML();
    void onExportJson();
    [[nodiscard]] VTResultSetExport* resultExport() const { return m_export; }
    void doExport(const VTResultSetExport::RowExporter& exporter, const QString& title, const QString& path);

    // -- The find bar -------------------------------------------------------------------
    [[nodiscard]] VTSearchTableViewController* searchController() const { return m_searchController; }
    [[nodiscard]] QWidget* sfContainerView() const { return m_sfContainerView; }
    [[nodiscard]] QFrame* filterAndSearchHorizontalLine() const { return m_filterAndSearchHorizontalLine; }
    void showSearchView();
    void hideSearchView();

    // -- The filter bar: in the find bar's place, as high as its rows need ---------------
    [[nodiscard]] VTFilterTableViewController* filterController() const { return m_filterController; }
    // The grid's own command does not show the bar: nothing happens here.
    void showFilterView();
    // For a host that shows the bar: sets it up for the grid's columns the first time (and
    // again after the columns changed, so that its rows stay while it is hidden and shown
    // again), puts it in the find bar's place and the caret in its first field.
    void hostFilterBar();
    void hideFilterView();
    void resizeFilterView();
    // The filter's type code of each of `columns` columns, from the values it holds:
    // integers 8, reals (with or without integers) 9, dates 2, binary data 0 (filtered
    // through "Any Column" only, where it never matches), anything else, mixed kinds and
    // columns of NULLs text (1), whose operators also read numbers as their text.
    [[nodiscard]] static QList<int> filterColumnTypes(const VTResultRows* rows, qsizetype columns);
    // The cell of the next (previous) match on `rows`, from the first selected cell on,
    // or none; `searchWrapped` tells whether the search went round.
    [[nodiscard]] std::optional<VTRowAndCol> searchForwardFor(const QString& text,
                                                              const VTResultSetTableModel::Snapshot& rows,
                                                              bool* searchWrapped) const;
    [[nodiscard]] std::optional<VTRowAndCol> searchBackwardsFor(const QString& text,
                                                                const VTResultSetTableModel::Snapshot& rows,
                                                                bool* searchWrapped) const;
    // A cell's shown text matches when it contains `text`, ignoring case; NULL never does.
    [[nodiscard]] static bool doesEntry(const QString& entry, const QString& text);

    // Flashes a yellow rounded box over the cell (5 points larger on every side) that
    // fades from 0.8 to nothing in HighlightMilliseconds and then goes.
    static constexpr int HighlightMilliseconds = 750;
    void performHighlight(const VTRowAndCol& cell);
    // The box while it fades; null otherwise.
    [[nodiscard]] QWidget* highlightLayer() const { return m_highlightLayer; }

    // Editing ---------------------------------------------------------------------------
    // A grid whose rows come from one table with its whole key edits that table: a cell
    // edit runs one UPDATE through the connection pool at once, edit row and insert row
    // go through the edit-row sheet, delete rows through the preview-and-confirm sheet.
    // Only after the database took a change does the grid change its own rows (no
    // query runs again). Rows and columns are as shown.
    //
    // Typing NULL (exactly, in capitals) stores NULL, in the grid and in the database;
    // any other text is stored as typed. An UPDATE that changes no row, or more than one
    // (a key that several rows share, as NULL keys may), is undone and is an error. After
    // a change the grid shows the file: the row read back by its key, or the whole result
    // read again where triggers or foreign key actions changed other rows.
    static inline const QString NoRowChangedMessage =
        QStringLiteral("No row was changed: the row is no longer in the table as shown. Run the query again to see the "
                       "table as it is now.");
    // "%ld" is how many rows the statement would have changed.
    static inline const QString ManyRowsChangedMessage =
        QStringLiteral("The change was meant for one row but would have changed %ld rows. Nothing was changed.");
    // Rows of a delete that were not deleted: they no longer held what the grid showed.
    static inline const QString RowsNotDeletedMessage =
        QStringLiteral("Not every row was deleted: a row no longer held what the grid showed (it was changed since it "
                       "was read) and was left as it is. The query has been run again to show the table as it is now.");
    static inline const QString ErrorDomain = QStringLiteral("VTResultSetViewController");
    static inline const QString InsertedValuePlaceholder = QStringLiteral("refresh to see inserted value");
    // The typed text as stored: the null marker for "NULL", else the text.
    [[nodiscard]] static QVariant nullRuleValue(const QVariant& value);

    // An owner with its own editing rules (the Data tab); not owned, may be null.
    [[nodiscard]] VTResultSetEditingDelegate* editingDelegate() const { return m_editingDelegate; }
    void setEditingDelegate(VTResultSetEditingDelegate* delegate) { m_editingDelegate = delegate; }

    // Whether a cell may change: keys known, inside the data, not a key column, not binary.
    [[nodiscard]] bool canEditTableColumn(int row, int column) const;
    // In place: as canEditTableColumn, except enum cells (edited in their popover only).
    [[nodiscard]] bool shouldEditTableColumn(int row, int column);
    // Writes a typed value: the UPDATE, then the grid's own copy (see above).
    void setObjectValue(const QVariant& value, int row, int column);

    // The cell's popover editor (text, date and time, XML or enum by the helper's code;
    // none for other cells), read-only where the cell cannot be edited.
    void displayDisclosureForRow(int row, int column);
    // The disclosure button of a cell was clicked: its editor, unless the table is
    // dragging or several cells are selected.
    void cellDisclosureButtonAction(int row, int column);
    [[nodiscard]] VTPopover* editorPopover() const;
    [[nodiscard]] std::optional<VTRowAndCol> editorPopoverRowAndCol() const { return m_editorPopoverRowAndCol; }
    [[nodiscard]] VTCellEditorViewController* currentCellEditor() const;

    // The context menu's commands: the edit-row sheet on the clicked row, the edit-row
    // sheet for a new row, and the preview of deleting the rows of the selected cells.
    void onEditRow();
    void editRow(int row);
    void onInsertRow();
    void onDeleteRow();
    [[nodiscard]] EditRowWindowController* editRowWindowController() const;
    [[nodiscard]] VTSQLPreviewSQLConfirmWindowController* sqlConfirmWindow() const;

    // The grid's own copy after a change the database took.
    void updateRow(int row, const QVariant& value, int column);
    void removeRow(int row);
    // A last row: each shown column takes the value of the sheet's column of its name,
    // or the placeholder text when the sheet left it without a value.
    void addRow(const QList<VTEditRowColumn>& columns);

signals:
    // The disclosure button of a cell, or Space on it: the cell's editor is wanted.
    void cellDisclosureRequested(int row, int column);
    // The database took a change made in this grid.
    void rowsEdited();

private:
    void buildContextMenu();
    void buildSearchView();
    // The find and the filter bar take turns in one container above the table.
    void placeBar(QWidget* bar);
    void removeBar(QWidget* bar);
    void noticeIfCopied(VTCopyPasteTableView::CopyOutcome outcome);
    [[nodiscard]] std::pair<VTResultSetExport::Rows, QStringList> exportRows() const;
    [[nodiscard]] bool searchMatches(const VTResultSetTableModel::Snapshot& rows, const QString& text, qint64 row,
                                     qint64 column) const;
    [[nodiscard]] std::optional<VTRowAndCol> searchStart() const;
    void reloadTable();
    void installModel();
    void willDisplayCell(VTDisclosureTextFieldCell& cell, const QModelIndex& index);
    void showError(const VTError& error);
    [[nodiscard]] QVariantList shownRow(int row) const;
    [[nodiscard]] int keyColumn(int column) const;
    void showEditor(VTCellEditorViewController* editor, int row, int column);
    // An editor's Accept: the value it reports (none when unchanged) goes to the cell
    // and the popover closes.
    [[nodiscard]] std::function<void()> saveBlockFor(std::function<std::optional<QVariant>()> changedValue, int row,
                                                     int column);
    void popoverDidClose(VTPopover* popover);
    // The rows of one statement run through `client`; null when it fails or gives no rows.
    [[nodiscard]] static std::shared_ptr<const VTResultRows> rowsOf(VTDatabaseClient& client, const QString& sql);
    // The result read again after a change that reached other rows: shown in its place,
    // sorted and filtered as before.
    void showRowsReadAgain(const std::shared_ptr<const VTResultRows>& rows);
    bool showResultReadAgain();
    // After a confirmed delete of `rows` (the key values first, in `keyColumns`' order):
    // whether a row's key is still in `table` (`stayed`: the row did not hold what the grid
    // showed and was left), and, where one is or the change may have reached other rows,
    // the result read again and shown (true).
    bool readAgainAfterDelete(const QString& table, const QString& schema, const QStringList& keyColumns,
                              const QList<QVariantList>& rows, bool* stayed);

    std::shared_ptr<VTDatabaseResultSet> m_resultSet;
    std::shared_ptr<DatabaseConnectionDetails> m_details;
    std::shared_ptr<ResultSetViewControllerHelper> m_helper;
    QStringList m_primaryKeyColumnIndexes;
    QString m_targetTableName;
    QString m_targetTableSchema;
    std::atomic<bool> m_finished{false};
    bool m_columnsSized = false;
    bool m_sizesColumnsToContents = true;
    bool m_offersResultCommands = true;

    VTResultsTableView* m_table = nullptr;
    VTResultSetTableModel* m_model = nullptr;
    VTTableLineNumberRulerView* m_lineNumberView = nullptr;

    VTResultSetEditingDelegate* m_editingDelegate = nullptr;
    QPointer<VTPopover> m_editorPopover;
    std::optional<VTRowAndCol> m_editorPopoverRowAndCol;
    QPointer<VTCellEditorViewController> m_cellEditor;
    QPointer<EditRowWindowController> m_editRowWindowController;
    QPointer<VTSQLPreviewSQLConfirmWindowController> m_sqlConfirmWindow;
    QMenu* m_contextMenu = nullptr;
    QAction* m_editMenuItem = nullptr;
    QAction* m_insertMenuItem = nullptr;
    QAction* m_deleteRowMenuItem = nullptr;
    QAction* m_exportMenuItems[3] = {};
    VTResultSetExport* m_export = nullptr;
    VTSearchTableViewController* m_searchController = nullptr;
    VTFilterTableViewController* m_filterController = nullptr;
    bool m_filterBarInitialized = false;
    QWidget* m_sfContainerView = nullptr;
    QFrame* m_filterAndSearchHorizontalLine = nullptr;
    QPointer<QWidget> m_highlightLayer;
};
