#pragma once

#include <QMetaType>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <memory>

class DatabaseConnectionDetails;
class DatabaseTreeViewController;
class QAction;
class QWidget;
class VTDatabaseTreeEntry;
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
    // Imports a CSV file into a table of the selected entry's connection. The shared
    // import (CSV reading and the column-mapping sheet) is not part of the library yet:
    // until it is, the command is logged and does nothing.
    virtual void importFromCSV(QAction* sender);

    // The represented object of a menu item, by kind; empty when it holds another kind.
    [[nodiscard]] static std::shared_ptr<VTDatabaseTreeEntry> representedEntry(const QAction* sender);
    [[nodiscard]] static QString representedQuery(const QAction* sender);
    [[nodiscard]] static std::shared_ptr<VTQueryLoader> representedLoader(const QAction* sender);

private:
    QPointer<DatabaseTreeViewController> m_databaseTreeViewController;
};

Q_DECLARE_METATYPE(std::shared_ptr<VTQueryLoader>)
