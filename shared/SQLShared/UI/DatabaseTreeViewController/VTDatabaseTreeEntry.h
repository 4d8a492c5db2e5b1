#pragma once

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>

#include <atomic>
#include <memory>

class DatabaseConnectionDetails;
class DatabaseTreeContextHelper;
class DatabaseTreeEntryProtocol;
class QAction;
class QMenu;
class VTQueryLoader;
class VTTableCellView;

// One row of the workspace's database tree. Engines subclass it for their servers,
// databases, tables and columns; the base shows its display name in a "DataCell" row,
// loads nothing and has no menu.
//
// Loading contract: loadEntriesAsync(force) answers true exactly when it started an
// asynchronous load. Such a load sets isLoadingAsync, tells the delegate it began, and
// when it ends gives the entry its new children (each with its parent, the delegate and
// the connection details), clears isLoadingAsync and tells the delegate it finished. The
// tree walks the children on the GUI thread, so an entry replaces its children there
// (the work itself may run anywhere); the two reports may come from any thread.
class VTDatabaseTreeEntry : public std::enable_shared_from_this<VTDatabaseTreeEntry>
{
public:
    using Entries = QList<std::shared_ptr<VTDatabaseTreeEntry>>;

    VTDatabaseTreeEntry();
    virtual ~VTDatabaseTreeEntry();

    VTDatabaseTreeEntry(const VTDatabaseTreeEntry&) = delete;
    VTDatabaseTreeEntry& operator=(const VTDatabaseTreeEntry&) = delete;

    // An image registered under `name` for the process, else the compiled-in image resource
    // of that name; a null icon when there is none.
    [[nodiscard]] static QIcon databaseTreeImageNamed(const QString& name);
    static void registerImageNamed(const QString& name, const QIcon& image);

    // Sent to every child, then clears the entry's parent (the entry is being dropped).
    virtual void cleanup();
    // True when the entry filled the cell itself; the base leaves it to the tree.
    virtual bool prepareCell(VTTableCellView* cell);
    [[nodiscard]] virtual int tableCellHeight() const;
    [[nodiscard]] virtual QString tableCellIdentifier() const;
    // Removes every occurrence of `entry` from the children; a non-child leaves the list
    // as it is.
    virtual void removeChild(const VTDatabaseTreeEntry* entry);
    virtual bool loadEntriesAsync(bool force);
    // The entry's context menu, made anew and owned by the caller; null for none.
    [[nodiscard]] virtual std::unique_ptr<QMenu> menu();
    // The text a drag of the entry carries; empty for none.
    [[nodiscard]] virtual QString dragDropString() const;
    [[nodiscard]] virtual std::shared_ptr<void> dragDropEntry() const;

    // The helper that the entry's menu items send their commands to, made once through
    // the delegate; null (and not remembered) while the entry has no connection details.
    [[nodiscard]] DatabaseTreeContextHelper* contextHelper();

    // Ready-made items for the entry kinds' menus; each sends its command to contextHelper()
    // and carries its represented object as data. Owned by `parent`.
    [[nodiscard]] QAction* refreshMenuItem(QObject* parent);
    [[nodiscard]] QAction* disconnectMenuItem(QObject* parent);
    [[nodiscard]] QAction* newQueryMenuItem(QObject* parent);
    // "Import" with the submenu "From CSV"; the submenu belongs to `parent`.
    [[nodiscard]] QAction* importMenuItem(QWidget* parent);
    // `title` with a submenu of "New query window", "File" and "Clipboard", each carrying
    // the loader.
    [[nodiscard]] QAction* createScriptToOptionsMenu(const QString& title, const std::shared_ptr<VTQueryLoader>& queryLoader,
                                                     QWidget* parent);

    // The helper an item made above sends its command to; null for none.
    [[nodiscard]] static DatabaseTreeContextHelper* targetOfItem(const QAction* item);

    virtual void onDoubleClicked();
    virtual void cmdDown();
    virtual void cmdRight();

    // Properties -------------------------------------------------------------------------
    [[nodiscard]] DatabaseTreeEntryProtocol* delegate() const { return m_delegate; }
    void setDelegate(DatabaseTreeEntryProtocol* delegate) { m_delegate = delegate; }
    [[nodiscard]] std::shared_ptr<VTDatabaseTreeEntry> parent() const { return m_parent.lock(); }
    void setParent(const std::shared_ptr<VTDatabaseTreeEntry>& parent) { m_parent = parent; }
    [[nodiscard]] const QString& displayName() const { return m_displayName; }
    void setDisplayName(const QString& name) { m_displayName = name; }
    [[nodiscard]] const QString& details() const { return m_details; }
    void setDetails(const QString& details) { m_details = details; }
    // Null until loaded (an empty list is a loaded entry without children).
    [[nodiscard]] bool hasChildEntries() const { return m_hasChildEntries; }
    [[nodiscard]] const Entries& childEntries() const { return m_childEntries; }
    void setChildEntries(const Entries& entries);
    void clearChildEntries();
    [[nodiscard]] const QIcon& image() const { return m_image; }
    void setImage(const QIcon& image) { m_image = image; }
    [[nodiscard]] bool isLoadingAsync() const { return m_isLoadingAsync.load(); }
    void setIsLoadingAsync(bool loading) { m_isLoadingAsync.store(loading); }
    [[nodiscard]] bool canHaveChildren() const { return m_canHaveChildren; }
    void setCanHaveChildren(bool can) { m_canHaveChildren = can; }
    [[nodiscard]] bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }
    [[nodiscard]] bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected) { m_isSelected = selected; }
    // Kept as given: entries handed one details object share it.
    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& databaseConnectionDetails() const { return m_databaseConnectionDetails; }
    void setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details) { m_databaseConnectionDetails = details; }

private:
    static constexpr const char* TargetProperty = "contextHelper";
    // An item whose command goes to the helper's `command` with the item as sender.
    QAction* makeItem(const QString& title, void (DatabaseTreeContextHelper::*command)(QAction*), QObject* parent);

    DatabaseTreeEntryProtocol* m_delegate = nullptr;
    std::weak_ptr<VTDatabaseTreeEntry> m_parent;
    QString m_displayName;
    QString m_details;
    Entries m_childEntries;
    bool m_hasChildEntries = false;
    QIcon m_image;
    std::atomic<bool> m_isLoadingAsync{false};
    bool m_canHaveChildren = false;
    bool m_expanded = false;
    bool m_isSelected = false;
    std::shared_ptr<DatabaseConnectionDetails> m_databaseConnectionDetails;
    std::unique_ptr<DatabaseTreeContextHelper> m_internalContextHelper;
};

Q_DECLARE_METATYPE(std::shared_ptr<VTDatabaseTreeEntry>)
