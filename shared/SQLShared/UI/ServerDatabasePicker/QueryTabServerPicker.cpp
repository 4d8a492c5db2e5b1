/*
 * Opens the popover in which a query tab's server and database are chosen, answers the picker's
 * questions and applies the choice. Connections are not stored here: they are read and changed
 * through the functions in m_hooks, and an unset hook gives an empty answer or no action. The
 * object is the picker's delegate while the popover is open, so every way of closing it from here
 * goes through dropPopover, which detaches the delegate first.
 */
#include "QueryTabServerPicker.h"

#include "DatabaseConnectionDetails.h"
#include "VTFormat.h"
#include "VTPopover.h"
#include "VTServerDatabasePickerTableView.h"
#include "VTServerDatabasePickerViewController.h"

#include <QAbstractButton>
#include <QCollator>

#include <algorithm>

namespace {

// Names that the collator finds equal, such as ones differing only in case, keep their incoming
// order because the sort is stable.
void sortLocalizedCaseInsensitive(QStringList* names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names->begin(), names->end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

} // namespace

QueryTabServerPicker::QueryTabServerPicker(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

QueryTabServerPicker::~QueryTabServerPicker()
{
    // An open picker still points to this object as its delegate; this clears that pointer in
    // time.
    dropPopover();
}

QString QueryTabServerPicker::serverDatabaseDisplay(const DatabaseConnectionDetails* details)
{
    if (!details)
        return tr("Not connected");
    // The alias wins over the host. With no alias, host db1 and no database, the result is "db1 -
    // No database selected".
    const QString server = details->alias().isEmpty() ? details->host() : details->alias();
    const QString database = details->database().isEmpty() ? tr("No database selected") : details->database();
    return vtFormat(QStringLiteral("%@ - %@"), server, database);
}

void QueryTabServerPicker::updateServerDatabaseDisplay(QAbstractButton* button) const
{
    if (!button)
        return;
    const DetailsPointer details = m_hooks.databaseConnectionDetails ? m_hooks.databaseConnectionDetails() : nullptr;
    button->setText(serverDatabaseDisplay(details.get()));
    button->adjustSize();
}

void QueryTabServerPicker::showServerDatabaseSelector(QAbstractButton* button)
{
    // Keeps at most one popover open.
    dropPopover();
    auto* picker = new VTServerDatabasePickerViewController;
    // The delegate and the selection are set before loadView, so they are in place when the view
    // is built.
    picker->setDelegate(this);
    picker->setSelectedServerName(currentSelectedServer());
    picker->setSelectedDatabaseName(currentSelectedDatabase());
    picker->setSelectedServerDescription(rootDescriptionOfCurrentConnection());
    picker->loadView();
    m_popover = new VTPopover(picker, button ? button->window() : nullptr);
    m_popover->setObjectName(QStringLiteral("serverDatabasePopover"));
    // A widget's geometry is in its parent's coordinates, so the parent is passed along as the
    // reference. Without a button or parent there is nothing to anchor to.
    if (button && button->parentWidget())
        m_popover->showRelativeToRect(button->geometry(), button->parentWidget(), Qt::BottomEdge);
    else
        m_popover->show();
    picker->databasesTableView()->setFocus(Qt::PopupFocusReason);
}

VTServerDatabasePickerViewController* QueryTabServerPicker::serverDatabasePickerViewController() const
{
    return m_popover ? qobject_cast<VTServerDatabasePickerViewController*>(m_popover->contentViewController()) : nullptr;
}

// Gives the host even when the button shows an alias.
QString QueryTabServerPicker::currentSelectedServer() const
{
    const DetailsPointer details = m_hooks.databaseConnectionDetails ? m_hooks.databaseConnectionDetails() : nullptr;
    return details ? details->host() : QStringLiteral("");
}

QString QueryTabServerPicker::currentSelectedDatabase() const
{
    const DetailsPointer details = m_hooks.databaseConnectionDetails ? m_hooks.databaseConnectionDetails() : nullptr;
    return details ? details->database() : QString();
}

QStringList QueryTabServerPicker::allServers() const
{
    if (!m_hooks.allAvailableHosts)
        return {};
    QStringList keys = m_hooks.allAvailableHosts().keys();
    sortLocalizedCaseInsensitive(&keys);
    return keys;
}

QList<QueryTabServerPicker::DetailsPointer> QueryTabServerPicker::allRootConnections()
{
    return m_hooks.allRootConnections ? m_hooks.allRootConnections() : QList<DetailsPointer>();
}

QStringList QueryTabServerPicker::databasesForDBC(const DatabaseConnectionDetails& details)
{
    if (!m_hooks.databasesForConnectionDetails)
        return {};
    // Works on a copy with the database cleared, so the hook is asked about the server alone and
    // the caller's details keep their database.
    const DetailsPointer serverOnly = details.copy();
    serverOnly->setDatabase(QString());
    QStringList names = m_hooks.databasesForConnectionDetails(*serverOnly);
    sortLocalizedCaseInsensitive(&names);
    return names;
}

// An empty or unknown description leaves chosen null, and that null is still passed to the setter;
// serverDatabaseDisplay shows null details as "Not connected".
void QueryTabServerPicker::changeServerByDescription(const QString& description, const QString& database)
{
    DetailsPointer chosen;
    if (m_hooks.allAvailableHostsByDBCDescription && !description.isEmpty()) {
        const DetailsPointer found = m_hooks.allAvailableHostsByDBCDescription().value(description);
        if (found) {
            // Copied because the found details are shared with the hook's owner; setting the
            // database on them directly would change the root connection itself.
            chosen = found->copy();
            chosen->setDatabase(database);
        }
    }
    if (m_hooks.setDatabaseConnectionDetails)
        m_hooks.setDatabaseConnectionDetails(chosen);
}

void QueryTabServerPicker::closeServerDatabasePicker(VTServerDatabasePickerViewController*)
{
    dropPopover();
}

QString QueryTabServerPicker::rootDescriptionOfCurrentConnection()
{
    const DetailsPointer current = m_hooks.databaseConnectionDetails ? m_hooks.databaseConnectionDetails() : nullptr;
    if (!current)
        return {};
    // The tab's details are a root's copy with the chosen database: the root they came
    // from is the one whose copy with that database describes itself the same way.
    const QString wanted = current->description();
    // If the tab uses database "sales", each root is copied, the copy gets "sales", and its
    // description is compared with the tab's. The first match returns the root's own description,
    // taken before any database was put in; without a match the result is empty.
    for (const DetailsPointer& root : allRootConnections()) {
        if (!root)
            continue;
        const DetailsPointer candidate = root->copy();
        candidate->setDatabase(current->database());
        if (candidate->description() == wanted)
            return root->description();
    }
    return {};
}

void QueryTabServerPicker::dropPopover()
{
    if (!m_popover)
        return;
    // The member is cleared before closing, so a nested call during close returns at the check
    // above. The picker's delegate is removed first too, so closing cannot call back into this
    // object.
    VTPopover* popover = m_popover;
    m_popover = nullptr;
    if (auto* picker = qobject_cast<VTServerDatabasePickerViewController*>(popover->contentViewController()))
        picker->setDelegate(nullptr);
    popover->close();
}
