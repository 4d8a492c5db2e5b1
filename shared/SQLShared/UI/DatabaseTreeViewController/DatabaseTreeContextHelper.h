#pragma once

#include <QMetaType>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <memory>

class DatabaseConnectionDetails;
class DatabaseTreeViewController;
class ImportPanelCSVViewController;
class ProgressWindowController;
class QAction;
class QWidget;
class VTDatabaseTreeEntry;
class VTError;
class VTImportTableColumnMappingWindowController;
class VTQueryLoader;

// The target of the menu items of one entry of the database tree: it hands each command,
// with the item as sender, to the tree. Engines subclass it for the actions of their own
// items. The items carry their represented object as their data (an entry, a query text
// or a query loader).
class DatabaseTreeContextHelper
{
public:
    explicit DatabaseTreeContextHelper(DatabaseTreeViewController* databaseTreeViewController);
    virtual ~DatabaseTreeContextHelper();

    DatabaseTreeContextHelper(const DatabaseTreeContextHelper&) = delete;
    DatabaseTreeContextHelper& operator=(const DatabaseTreeContextHelper&) = delete;

    [[nodiscard]] DatabaseTreeViewController* databaseTreeViewController() const;
    void setDatabaseTreeViewController(DatabaseTreeViewController* tree);
    // The window the helper's sheets go on: the tree's.
    [[nodiscard]] QWidget* targetWindow() const;

    virtual void refreshDatabaseTreeItem(QAction* sender);
    virtual void disconnectFromServer(QAction* sender);
    virtual void executeQueryTab(QAction* sender);
    virtual void addQueryTab(QAction* sender);
    virtual void addQueryTabWithQueryLoader(QAction* sender);
    virtual void addAndExecuteQueryTabWithQueryLoader(QAction* sender);
    virtual void exportQueryToFileWithQueryLoader(QAction* sender);
    virtual void exportQueryToClipboardWithQueryLoader(QAction* sender);
    virtual void openConnectionDialog(QAction* sender);
    // Imports a CSV file into a table of the selected entry's connection: the tree's open
    // sheet with the reading options, the file read on a global queue behind a progress
    // sheet, then the column-mapping sheet, which writes the rows through the engine. A
    // selected table is the preferred target. Every failure is an alert on the tree's
    // window and imports nothing. One import at a time: the next replaces the last one's
    // sheets.
    virtual void importFromCSV(QAction* sender);
    // Opens the mapping sheet for rows already read, with `defaultTableName` (may be
    // empty) preferred. Rows of another length than the names are dropped and "NULL"
    // texts become NULL; no names or no rows is the alert "Invalid data source. No data
    // was found.". A finished import is announced by a desktop notification.
    void importData(QList<QVariantList> rows, const QStringList& columnNames, bool mapColumnsToIndex,
                    const QString& defaultTableName, const std::shared_ptr<DatabaseConnectionDetails>& dbDetails);

    // The last import's reading options, mapping sheet and progress sheet; null once gone.
    [[nodiscard]] ImportPanelCSVViewController* importPanelCSVViewController() const;
    [[nodiscard]] VTImportTableColumnMappingWindowController* importTableColumnMappingWindowController() const;
    [[nodiscard]] ProgressWindowController* progressWindowController() const;

    // The represented object of a menu item, by kind; empty when it holds another kind.
    [[nodiscard]] static std::shared_ptr<VTDatabaseTreeEntry> representedEntry(const QAction* sender);
    [[nodiscard]] static QString representedQuery(const QAction* sender);
    [[nodiscard]] static std::shared_ptr<VTQueryLoader> representedLoader(const QAction* sender);

private:
    struct CSVReadOptions
    {
        int encoding = 0;
        QString separatorText;
        bool firstRowContainsColumnNames = true;
    };
    void readCSVFile(const QString& path, const CSVReadOptions& options, const QString& defaultTableName,
                     const std::shared_ptr<DatabaseConnectionDetails>& details);
    void showError(const VTError& error) const;

    QPointer<DatabaseTreeViewController> m_databaseTreeViewController;
    QPointer<ImportPanelCSVViewController> m_importPanelCSVViewController;
    QPointer<VTImportTableColumnMappingWindowController> m_importTableColumnMappingWindowController;
    QPointer<ProgressWindowController> m_progressWindowController;
    // Work of an import that comes back to the main thread after the helper went (its
    // entry was dropped) finds this expired and stops.
    const std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

Q_DECLARE_METATYPE(std::shared_ptr<VTQueryLoader>)
