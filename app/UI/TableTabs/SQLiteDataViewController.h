#pragma once

#include "SQLiteTableTabViewController.h"

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QLabel;
class SQLiteDataFilterBar;
class SQLiteTableColumn;
class VTDatabaseResultSet;
class VTResultRows;
class VTResultSetViewController;

// The Data tab: every row of the table or view selected in the tree, in a result grid
// (row numbers, NULL and key styling, sorting in memory by a header click, copies).
// Rows are read only while the tab is shown; a table chosen while another tab is shown
// marks the tab as needing an update, which the document honours when the tab comes
// to the front.
//
// The rows are read on a queue, so a large table never freezes the window; the grid
// keeps what it showed until the read is done, and a read that a newer one overtook is
// dropped. The rows are held compactly (VTResultRows), one run of bytes a row.
// The filter bar above the grid (SQLiteDataFilterBar) narrows every read of a table to
// the rows its applied conditions pick.
// Column widths: an even share of the grid for up to 4 columns, else 120 points, then
// the layout saved for this file and table ("DataTableSize_<file>_<table>").
class SQLiteDataViewController : public SQLiteTableTabViewController
{
    Q_OBJECT
public:
    static constexpr int DefaultColumnWidth = 120;
    static constexpr int MinimumColumnWidth = 30;
    static constexpr int MaximumColumnWidth = 1000;
    static constexpr int EvenShareColumnLimit = 4;
    // How long a read waits for a connection busy with another statement.
    static constexpr int BusyRetryMilliseconds = 50;
    static constexpr int BusyRetryCount = 100;

    explicit SQLiteDataViewController(QObject* parent = nullptr);
    ~SQLiteDataViewController() override;

    [[nodiscard]] bool requiresUpdate() const { return m_requiresUpdate; }
    virtual void setRequiresUpdate(bool requiresUpdate) { m_requiresUpdate = requiresUpdate; }

    // Another table: the sort is dropped and the columns are rebuilt at the next read.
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
    // Stops the reads under way and waits until none touches the connection any more;
    // the document calls it before it closes its database. Later reads start as usual.
    void endReads();
    [[nodiscard]] bool allowColumnSizeSaving() const { return m_allowColumnSizeSaving; }

    // "DataTableSize_<file name>_<table name>"; "(null)" for a document without a file.
    [[nodiscard]] static QString layoutKey(const QString& filePath, const QString& tableName);
    // The column as the read selects it: its quoted name, or, for a TIMESTAMP or
    // DATETIME column when `timestampsAsDates`, the stored seconds since 2001 shown as
    // "yyyy/MM/dd HH:mm:ss" in local time (a value that is no such number as stored).
    [[nodiscard]] static QString columnExpression(const SQLiteTableColumn& column, bool timestampsAsDates);
    // "%ld record%@. %@."
    [[nodiscard]] static QString recordCountText(qint64 rows, const QString& elapsed);

signals:
    // A read has been shown (or its failure told).
    void rowsShown(bool succeeded);

protected:
    QWidget* loadView() override;

private:
    struct Read;
    // Reads under way off the main thread, and the request to stop them.
    struct Readers
    {
        std::mutex mutex;
        std::condition_variable done;
        int running = 0;
        std::atomic<bool> stop{false};
    };

    void showRead(const std::shared_ptr<Read>& read, bool reloadTable);
    void buildColumns();
    void applySavedLayout();
    void tableColumnsResized();
    [[nodiscard]] qint64 shownRowCount() const;

    bool m_requiresUpdate = false;
    bool m_reading = false;
    bool m_columnsStale = true;
    bool m_allowColumnSizeSaving = false;
    quint64 m_readGeneration = 0;
    std::shared_ptr<Readers> m_readers = std::make_shared<Readers>();
    QStringList m_columnNames;
    std::shared_ptr<VTDatabaseResultSet> m_resultSet;
    VTResultSetViewController* m_grid = nullptr;
    QLabel* m_recordCountTextField = nullptr;
    SQLiteDataFilterBar* m_filterBar = nullptr;
};
