/*
 * Gives a tree row its default behaviour and carries menu commands from the row to its helper. An
 * item built here finds its entry through a weak pointer when triggered, and the entry hands the
 * command to the helper it obtained from the delegate. Connection details and delegate therefore
 * have to be set before a menu is built, or its items do nothing. Icons come from a process-wide
 * registry first and from the compiled-in resources second.
 */
#include "VTDatabaseTreeEntry.h"

#include "DatabaseTreeContextHelper.h"
#include "DatabaseTreeEntryProtocol.h"
#include "VTLogHelper.h"
#include "VTQueryLoader.h"
#include "VTResourceLoader.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMenu>

#include <mutex>

namespace {

struct NamedImages
{
    std::mutex mutex;
    QHash<QString, QIcon> images;
};

NamedImages& namedImages()
{
    // Built on the first call, so an image can be registered even while other static objects are
    // still being initialised.
    static NamedImages registry;
    return registry;
}

} // namespace

VTDatabaseTreeEntry::VTDatabaseTreeEntry() = default;

VTDatabaseTreeEntry::~VTDatabaseTreeEntry() = default;

QIcon VTDatabaseTreeEntry::databaseTreeImageNamed(const QString& name)
{
    {
        // The inner scope releases the mutex before the resource loader runs; a hit is copied out
        // while the lock is still held.
        NamedImages& registry = namedImages();
        std::lock_guard lock(registry.mutex);
        const auto it = registry.images.constFind(name);
        if (it != registry.images.constEnd())
            return *it;
    }
    return VTResourceLoader::icon(name);
}

void VTDatabaseTreeEntry::registerImageNamed(const QString& name, const QIcon& image)
{
    NamedImages& registry = namedImages();
    std::lock_guard lock(registry.mutex);
    // A null image withdraws the registration, so the name falls back to the compiled-in resource
    // instead of yielding an empty icon.
    if (image.isNull())
        registry.images.remove(name);
    else
        registry.images.insert(name, image);
}

// Works from the leaves up and cuts only the parent links: the child lists and their loaded flags
// stay as they were.
void VTDatabaseTreeEntry::cleanup()
{
    for (const auto& child : m_childEntries)
        child->cleanup();
    m_parent.reset();
}

bool VTDatabaseTreeEntry::prepareCell(VTTableCellView*)
{
    return false;
}

int VTDatabaseTreeEntry::tableCellHeight() const
{
    return 19;
}

QString VTDatabaseTreeEntry::tableCellIdentifier() const
{
    return QStringLiteral("DataCell");
}

// The entry is compared by address only. Removing the last child leaves the loaded flag set, so
// the row counts as loaded and empty, not as still to be loaded.
void VTDatabaseTreeEntry::removeChild(const VTDatabaseTreeEntry* entry)
{
    const bool isChild = std::any_of(m_childEntries.cbegin(), m_childEntries.cend(),
                                     [entry](const auto& child) { return child.get() == entry; });
    if (!isChild)
        return;
    Entries remaining;
    for (const auto& child : m_childEntries)
        if (child.get() != entry)
            remaining << child;
    m_childEntries = remaining;
}

bool VTDatabaseTreeEntry::loadEntriesAsync(bool)
{
    // No load began, so no finish report will follow and a caller must not wait for one.
    return false;
}

std::unique_ptr<QMenu> VTDatabaseTreeEntry::menu()
{
    return nullptr;
}

QString VTDatabaseTreeEntry::dragDropString() const
{
    return m_displayName;
}

std::shared_ptr<void> VTDatabaseTreeEntry::dragDropEntry() const
{
    return nullptr;
}

void VTDatabaseTreeEntry::setChildEntries(const Entries& entries)
{
    m_childEntries = entries;
    // Set even for an empty list, which is how a loaded entry without children differs from one
    // never loaded.
    m_hasChildEntries = true;
}

void VTDatabaseTreeEntry::clearChildEntries()
{
    m_childEntries.clear();
    m_hasChildEntries = false;
}

// The first helper obtained is kept for the entry's lifetime, even if the details or the delegate
// are replaced later. A call that ends in null stores nothing, so a later call tries again.
DatabaseTreeContextHelper* VTDatabaseTreeEntry::contextHelper()
{
    if (m_internalContextHelper)
        return m_internalContextHelper.get();
    if (!m_databaseConnectionDetails) {
        VTLogHelper::sharedInstance().logMessage(
            QStringLiteral("ContextHelper called before database connection details were set."));
        return nullptr;
    }
    if (m_delegate)
        m_internalContextHelper = m_delegate->databaseTreeContextHelperForEntry(this);
    return m_internalContextHelper.get();
}

QAction* VTDatabaseTreeEntry::makeItem(const QString& title, void (DatabaseTreeContextHelper::*command)(QAction*),
                                       QObject* parent)
{
    auto* item = new QAction(title, parent);
    // Without a helper the command has nowhere to go, as an item without a target. The
    // item reaches the helper through its entry, so an item that outlives the entry
    // (a menu still open after a disconnect) does nothing.
    if (DatabaseTreeContextHelper* helper = contextHelper()) {
        // Kept as a plain number for targetOfItem() alone; the click below does not use it. It
        // does not keep the helper alive, so it is meaningful only while the entry exists.
        item->setProperty(TargetProperty, QVariant::fromValue(reinterpret_cast<quintptr>(helper)));
        // Empty unless a shared_ptr owns the entry, in which case a click finds nothing to lock.
        // While the command runs, the locked pointer keeps entry and helper alive.
        std::weak_ptr<VTDatabaseTreeEntry> self = weak_from_this();
        QObject::connect(item, &QAction::triggered, item, [self, command, item] {
            if (const auto entry = self.lock(); entry && entry->m_internalContextHelper)
                (entry->m_internalContextHelper.get()->*command)(item);
        });
    }
    return item;
}

DatabaseTreeContextHelper* VTDatabaseTreeEntry::targetOfItem(const QAction* item)
{
    // An item without the property reads as 0 and so gives null.
    return reinterpret_cast<DatabaseTreeContextHelper*>(item->property(TargetProperty).value<quintptr>());
}

QAction* VTDatabaseTreeEntry::refreshMenuItem(QObject* parent)
{
    QAction* item = makeItem(QStringLiteral("Refresh"), &DatabaseTreeContextHelper::refreshDatabaseTreeItem, parent);
    // The data holds a strong reference, so this entry lives at least as long as the item.
    // shared_from_this() throws when no shared_ptr owns the entry, so menus cannot be built for
    // one on the stack.
    item->setData(QVariant::fromValue(shared_from_this()));
    return item;
}

QAction* VTDatabaseTreeEntry::disconnectMenuItem(QObject* parent)
{
    QAction* item = makeItem(QStringLiteral("Disconnect"), &DatabaseTreeContextHelper::disconnectFromServer, parent);
    item->setData(QVariant::fromValue(shared_from_this()));
    return item;
}

QAction* VTDatabaseTreeEntry::newQueryMenuItem(QObject* parent)
{
    QAction* item = makeItem(QStringLiteral("New query"), &DatabaseTreeContextHelper::addQueryTab, parent);
    item->setData(QString(""));
    return item;
}

QAction* VTDatabaseTreeEntry::importMenuItem(QWidget* parent)
{
    const QString title = QApplication::translate("VTDatabaseTreeEntry", "Import");
    auto* submenu = new QMenu(title, parent);
    QAction* fromCSV = makeItem(QStringLiteral("From CSV"), &DatabaseTreeContextHelper::importFromCSV, submenu);
    fromCSV->setData(QVariant::fromValue(shared_from_this()));
    submenu->addAction(fromCSV);
    // The returned action belongs to the submenu and disappears with it when the parent is
    // deleted.
    QAction* item = submenu->menuAction();
    item->setText(title);
    return item;
}

QAction* VTDatabaseTreeEntry::createScriptToOptionsMenu(const QString& title,
                                                         const std::shared_ptr<VTQueryLoader>& queryLoader,
                                                         QWidget* parent)
{
    auto* submenu = new QMenu(title, parent);
    // All three items share this one loader, which stays alive until the last of them is gone.
    const QVariant loader = QVariant::fromValue(queryLoader);
    QAction* window = makeItem(QStringLiteral("New query window"),
                               &DatabaseTreeContextHelper::addQueryTabWithQueryLoader, submenu);
    window->setData(loader);
    submenu->addAction(window);
    submenu->addSeparator();
    QAction* file = makeItem(QStringLiteral("File"), &DatabaseTreeContextHelper::exportQueryToFileWithQueryLoader, submenu);
    file->setData(loader);
    submenu->addAction(file);
    QAction* clipboard = makeItem(QStringLiteral("Clipboard"),
                                  &DatabaseTreeContextHelper::exportQueryToClipboardWithQueryLoader, submenu);
    clipboard->setData(loader);
    submenu->addAction(clipboard);
    return submenu->menuAction();
}

// Only asks the delegate to toggle the row; the expanded flag is not changed here. A leaf or an
// entry without a delegate ignores the double click.
void VTDatabaseTreeEntry::onDoubleClicked()
{
    if (m_canHaveChildren && m_delegate)
        m_delegate->toggleTreeNodeExpanded(this);
}

void VTDatabaseTreeEntry::cmdDown()
{
    QApplication::beep();
}

void VTDatabaseTreeEntry::cmdRight()
{
    QApplication::beep();
}
