#pragma once

#include "SQLiteTableTabViewController.h"
#include "VTResultSetEditingDelegate.h"
#include "VTRowAndCol.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class EditRowWindowController;
class QLabel;
class QLineEdit;
class QPushButton;
class SQLiteDataFilterBar;
class SQLiteTableColumn;
class VTDatabaseResultSet;
class VTResultRows;
class VTError;
class VTPopover;
class VTResultSetViewController;
class VTTextEdtiorViewController;

// The Data tab: every row of the table or view selected in the tree, in a result grid
// (row numbers, NULL and key styling, sorting in memory by a header click, copies).
// Rows are read only while the tab is shown; a table chosen while another tab is shown
// marks the tab as needing an update, which the document honours when the tab comes
// to the front.
//
// The rows are read on a queue, so a large table never freezes the window: the grid shows
// the first screen as soon as it is read and the rest as it comes (rows read again after
// a change replace those shown at the read's end, so the grid keeps its place), and a
// read that a newer one overtook is dropped. A cell of a table can be edited from the
// first screen on: the edit is written at once, between two rows of the read, the read's
// own rows take the new values (so every later piece and the whole show them), and a row
// that the change moves ahead of the read (a new key) is not taken a second time. The rows are held compactly (VTResultRows),
// one run of bytes a row.
// The filter bar above the grid (SQLiteDataFilterBar) narrows every read of a table to
// the rows its applied conditions pick.
// Column widths: each column fits its header and its values in the first rows read, as
// wide as a query result's columns at most (the user may widen it further), then the
// layout saved for this file and table ("DataTableSize_<file>_<table>") applies.
//
// Editing: a typed cell runs an UPDATE at once on the document's connection (arrow keys
// move the edit from cell to cell), Add inserts a blank row and starts editing it (the
// edit-row sheet takes over when the database refuses a blank row), Remove deletes the
// selected rows in one transaction, Edit opens the edit-row sheet on the first selected
// row. Statements come from the table model, with named parameters; a row is named by
// its key, else a unique index, else its rowid, which the read then takes along as a
// value after the last column (never shown), and a view's row by all its values (a change
// is refused, before anything runs, where they match another row of the view too).
// Every change marks the document edited.
//
// The rows hold every value as the file stores it (storage class and bytes, a text that is
// no UTF-8 as a VTUndecodedText); what a cell shows is made from it (SQLiteDataGridHelper:
// with "Show timestamps as dates", a stored number of a TIMESTAMP or DATETIME column as
// the local date it stands for, SQLiteTimestamp). So a row is always named by what the
// file holds, never by what it shows. A typed value counts as unchanged only when the
// file holds it already (or shows as typed); after a change that triggers or foreign key
// actions carried to other rows, and after any change of a view, the rows are read again.
class SQLiteDataViewController : public SQLiteTableTabViewController, public VTResultSetEditingDelegate
{
    Q_OBJECT
public:
    static constexpr int MinimumColumnWidth = 30;
    static constexpr int MaximumColumnWidth = 1000;

    explicit SQLiteDataViewController(QObject* parent = nullptr);
    ~SQLiteDataViewController() override;

    [[nodiscard]] bool requiresUpdate() const { return m_requiresUpdate; }
    virtual void setRequiresUpdate(bool requiresUpdate) { m_requiresUpdate = requiresUpdate; }

    // Another table: the sort is dropped and the columns are rebuilt at the next read. The
    // same table again (its model made anew when the schema is read again) keeps its sort
    // and its columns, unless the read finds other columns.
    void setTable(const std::shared_ptr<SQLiteTable>& table) override;
    // Rebuilds the columns for the current table at the next read.
    virtual void reloadColumns();
    // Reads the rows again; `reloadTable` also scrolls back and deselects once shown.
    virtual void reloadData(bool reloadTable);
    void reloadData() { reloadData(false); }
    void restoredFromVersions() override;

    [[nodiscard]] VTResultSetViewController* grid() const { return m_grid; }
    [[nodiscard]] SQLiteDataFilterBar* filterBar() const { return m_filterBar; }
    [[nodiscard]] QLabel* recordCountTextField() const { return m_recordCountTextField; }
    [[nodiscard]] bool isReading() const { return m_reading; }
    // Whether the grid shows the rows of the read under way while more of them come:
    // the rows can be scrolled, sorted, found, copied and, in a table, edited cell by cell;
    // rows are added, removed or edited in the sheet once the read has ended.
    [[nodiscard]] bool isStreaming() const;
    // Stops the reads under way and waits until none touches the connection any more;
    // the document calls it before it closes its database. Later reads start as usual.
    void endReads();
    [[nodiscard]] bool allowColumnSizeSaving() const { return m_allowColumnSizeSaving; }

    // "DataTableSize_<file name>_<table name>"; "(null)" for a document without a file.
    [[nodiscard]] static QString layoutKey(const QString& filePath, const QString& tableName);
    // "%ld record%@. %@."
    [[nodiscard]] static QString recordCountText(qint64 rows, const QString& elapsed);
    // The columns a read of `table` selects, as stored, the rowid last where the rows carry
    // it (its name in `rowIdAlias`).
    [[nodiscard]] static QString readSelectList(const SQLiteTable& table, QString* rowIdAlias);

    // Editing -------------------------------------------------------------------------
    enum DataSegment { AddSegment = 0, RemoveSegment = 1, EditSegment = 2 };
    static inline const QString NoRowChangedMessage =
        QStringLiteral("No row was changed: the row is no longer in the table as shown. The rows have been read again.");
    static inline const QString NewRowNotShownMessage =
        QStringLiteral("The row was added, but it cannot be shown with the rows as they are filtered now.");
    // "%ld" is how many rows the statement would have changed.
    static inline const QString ManyRowsChangedMessage =
        QStringLiteral("The change was meant for one row but would have changed %ld rows. Nothing was changed.");
    static inline const QString NoColumnsMessage =
        QStringLiteral("There must be atleast one column before any data can be added.");
    // "%ld" is how many rows of the view show the values of the row.
    static inline const QString AmbiguousViewRowMessage = QStringLiteral(
        "Nothing was changed: %ld rows of the view show the same values as this row, and a view's row is named by "
        "its values alone.");

    // Rows and columns are as the grid shows them.
    [[nodiscard]] bool shouldEditTableColumn(int row, int column) const;
    // Why a cell that is shown cannot be edited, where the user could not tell (a
    // generated column); empty otherwise.
    [[nodiscard]] QString readOnlyReason(int row, int column) const;
    // Writes what was typed into a cell: exactly "NULL" in a column that allows NULL is
    // NULL, any other text is the text; the same value as before runs nothing.
    void setObjectValue(const QVariant& value, int row, int column);
    // Up, Down, Left and Right while `field` edits (row, column); true when handled.
    bool moveEdit(int key, QLineEdit* field, int row, int column);

    // The row as the statement builders take it: column name to value, and the rowid
    // under the table's rowid alias when the rows carry it.
    [[nodiscard]] QVariantMap rowDictionary(int row) const;
    // The rows of the selected cells and the selected rows, ascending.
    [[nodiscard]] QList<int> selectedRows() const;
    // The lowest selected row, if any.
    [[nodiscard]] std::optional<int> firstSelectedRow() const;

    void updateUIButtons();
    void onDataSegment(int segment);
    void onAddRow();
    void onRemoveRow();
    void onEditRow();
    [[nodiscard]] QWidget* dataButtonsSegmentedControl() const { return m_dataButtons; }
    [[nodiscard]] QPushButton* dataButton(DataSegment segment) const;
    [[nodiscard]] EditRowWindowController* addRowWindowController() const;

    // The value popover of a text cell (read-only where the cell cannot be edited).
    void displayDisclosureForRow(int row, int column);
    [[nodiscard]] VTPopover* editorPopover() const;
    [[nodiscard]] std::optional<VTRowAndCol> editorPopoverRowAndCol() const { return m_editorPopoverRowAndCol; }
    [[nodiscard]] VTTextEdtiorViewController* textEditorViewController() const;
    // The name the rows' trailing rowid goes under; empty when they carry none.
    [[nodiscard]] const QString& rowIdAlias() const { return m_rowIdAlias; }

    // VTResultSetEditingDelegate
    bool resultSetShouldEditCell(VTResultSetViewController& grid, int row, int column) override;
    void resultSetSetObjectValue(VTResultSetViewController& grid, const QVariant& value, int row, int column) override;
    void resultSetDisplayDisclosure(VTResultSetViewController& grid, int row, int column) override;

signals:
    // A read has been shown (or its failure told).
    void rowsShown(bool succeeded);

protected:
    QWidget* loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Read;
    struct StreamEdits;
    // Reads under way off the main thread, and the request to stop them.
    struct Readers
    {
        std::mutex mutex;
        std::condition_variable done;
        int running = 0;
        std::atomic<bool> stop{false};
    };

    void showRead(const std::shared_ptr<Read>& read, bool reloadTable);
    // A piece of the rows while the read goes on.
    void showPiece(const Read& read, bool reloadTable);
    // Writes what the open cell editor holds, as Return does, and closes it.
    void commitOpenEditor();
    // Runs `reorder` (a sort of every row) with the cell editor that is open, if any,
    // reopened on the same row of the record, holding what the user typed.
    void keepOpenEditorThrough(const std::function<void()>& reorder);
    // Shortly after rows first show: the grid at its top left, nothing selected.
    void settleShownRows();
    // The read's columns, keys and rows in the grid.
    void showRows(const Read& read);
    void buildColumns();
    void applySavedLayout();
    void tableColumnsResized();
    [[nodiscard]] qint64 shownRowCount() const;
    void editorCreated(QWidget* editor, const QModelIndex& index);
    // The read's rows with the cell edits made while it went on that they do not hold yet.
    [[nodiscard]] std::shared_ptr<const VTResultRows> withStreamEdits(const Read& read) const;
    // Runs once the read under way (or the next one) has been shown.
    void afterNextRead(std::function<void()> work);
    // Where the grid shows the row Add just inserted: `added` is the row as read back by
    // its rowid (shown last when the filter hides it), else the one row the grid holds
    // beyond `rowsBefore`. None when it cannot be told.
    std::optional<int> shownNewRow(const QVariantList& added, const std::shared_ptr<const VTResultRows>& rowsBefore);
    void startEditing(int row, int column);
    void showError(const VTError& error);
    void popoverDidClose(VTPopover* popover);
    // The grid's display rule for the columns shown and the preference now.
    void applyShownDates();
    // The row shown at `row` as the file holds it now; false when it cannot be read back
    // alone.
    bool refreshRow(int row, const QVariantMap& rowValues);

    bool m_requiresUpdate = false;
    bool m_followsPreferences = false;
    // A typed value is being written (setObjectValue).
    bool m_writingValue = false;
    bool m_reading = false;
    bool m_columnsStale = true;
    // The grid shows part of a read's rows (more are coming, or the read failed midway).
    bool m_partial = false;
    // The read whose pieces the grid shows.
    quint64 m_streamedGeneration = 0;
    bool m_allowColumnSizeSaving = false;
    quint64 m_readGeneration = 0;
    std::shared_ptr<Readers> m_readers = std::make_shared<Readers>();
    // The cell edits made while the read under way goes on, shared with its reader.
    std::shared_ptr<StreamEdits> m_streamEdits;
    QStringList m_columnNames;
    std::shared_ptr<VTDatabaseResultSet> m_resultSet;
    // A widget of the tab's view: null once the window has gone (a timer may fire later).
    VTResultSetViewController* m_grid = nullptr;
    QLabel* m_recordCountTextField = nullptr;
    SQLiteDataFilterBar* m_filterBar = nullptr;

    QString m_rowIdAlias;
    // The statement and values of the rows shown, and the columns it selects.
    QString m_shownStatement;
    QString m_shownSelectList;
    QString m_shownTableName;
    QVariantMap m_shownParameters;
    std::vector<std::function<void()>> m_afterRead;
    QWidget* m_dataButtons = nullptr;
    QList<QPushButton*> m_dataButtonList;
    QPointer<EditRowWindowController> m_addRowWindowController;
    QPointer<VTTextEdtiorViewController> m_textEditorViewController;
    QPointer<VTPopover> m_editorPopover;
    std::optional<VTRowAndCol> m_editorPopoverRowAndCol;
    // Popovers shown and not yet closed as the open one.
    std::mutex m_popoverLock;
    QList<QPointer<VTPopover>> m_editorPopovers;
};
