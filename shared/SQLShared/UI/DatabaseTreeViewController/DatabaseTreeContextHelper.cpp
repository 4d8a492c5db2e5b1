#include "DatabaseTreeContextHelper.h"

#include "DatabaseTreeViewController.h"
#include "VTDatabaseTreeEntry.h"
#include "VTLogHelper.h"
#include "VTQueryLoader.h"

#include <QAction>
#include <QWidget>

DatabaseTreeContextHelper::DatabaseTreeContextHelper(DatabaseTreeViewController* databaseTreeViewController)
    : m_databaseTreeViewController(databaseTreeViewController)
{
}

DatabaseTreeContextHelper::~DatabaseTreeContextHelper() = default;

DatabaseTreeViewController* DatabaseTreeContextHelper::databaseTreeViewController() const
{
    return m_databaseTreeViewController.data();
}

void DatabaseTreeContextHelper::setDatabaseTreeViewController(DatabaseTreeViewController* tree)
{
    m_databaseTreeViewController = tree;
}

QWidget* DatabaseTreeContextHelper::targetWindow() const
{
    return m_databaseTreeViewController ? m_databaseTreeViewController->view()->window() : nullptr;
}

std::shared_ptr<VTDatabaseTreeEntry> DatabaseTreeContextHelper::representedEntry(const QAction* sender)
{
    return sender ? sender->data().value<std::shared_ptr<VTDatabaseTreeEntry>>() : nullptr;
}

QString DatabaseTreeContextHelper::representedQuery(const QAction* sender)
{
    return sender && sender->data().typeId() == QMetaType::QString ? sender->data().toString() : QString();
}

std::shared_ptr<VTQueryLoader> DatabaseTreeContextHelper::representedLoader(const QAction* sender)
{
    return sender ? sender->data().value<std::shared_ptr<VTQueryLoader>>() : nullptr;
}

void DatabaseTreeContextHelper::refreshDatabaseTreeItem(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->refreshDatabaseTreeItem(representedEntry(sender));
}

void DatabaseTreeContextHelper::disconnectFromServer(QAction*)
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("DatabaseTreeConext - disconnectFromServer"));
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->disconnectFromServer();
}

void DatabaseTreeContextHelper::executeQueryTab(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->executeQueryTab(representedQuery(sender));
}

void DatabaseTreeContextHelper::addQueryTab(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->addQueryTab(representedQuery(sender), sender ? sender->text() : QString());
}

void DatabaseTreeContextHelper::addQueryTabWithQueryLoader(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->addQueryTabWithQueryLoader(representedLoader(sender));
}

void DatabaseTreeContextHelper::addAndExecuteQueryTabWithQueryLoader(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->addAndExecuteQueryTabWithQueryLoader(representedLoader(sender));
}

void DatabaseTreeContextHelper::exportQueryToFileWithQueryLoader(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->exportQueryToFileWithQueryLoader(representedLoader(sender));
}

void DatabaseTreeContextHelper::exportQueryToClipboardWithQueryLoader(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->exportQueryToClipboardWithQueryLoader(representedLoader(sender));
}

void DatabaseTreeContextHelper::openConnectionDialog(QAction*)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->openConnectionDialog();
}

void DatabaseTreeContextHelper::importFromCSV(QAction* sender)
{
    const auto entry = representedEntry(sender);
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("importFromCSV - no import pipeline for (%@)."),
                                             entry ? entry->displayName() : QString());
}
