/*
 * Shows a list of table names with check boxes and keeps the checked state in m_exportCheckItems,
 * matched to the names by row. The setters change the stored lists and then rebuild every list
 * item through reloadData(). A click takes the other direction: itemChanged() stores the new state
 * at once and queues the rebuild.
 */
#include "ExportImportViewController.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

ExportImportViewController::ExportImportViewController(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_optionsArea = new QWidget(this);
    m_optionsArea->setObjectName(QStringLiteral("optionsArea"));
    auto* options = new QVBoxLayout(m_optionsArea);
    options->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_optionsArea);
    layout->addWidget(new QLabel(tr("Tables to export:"), this));
    m_exportTableView = new QListWidget(this);
    m_exportTableView->setObjectName(QStringLiteral("exportTableView"));
    m_exportTableView->setMinimumHeight(120);
    layout->addWidget(m_exportTableView);
    connect(m_exportTableView, &QListWidget::itemChanged, this, &ExportImportViewController::itemChanged);
}

ExportImportViewController::~ExportImportViewController() = default;

void ExportImportViewController::setTableNames(const QStringList& tableNames)
{
    // Check flags stay with their row numbers, so new names take over the flags of the old rows
    // until those are set again.
    m_tableNames = tableNames;
    reloadData();
}

void ExportImportViewController::setExportCheckItems(const QList<bool>& checkItems)
{
    m_exportCheckItems = checkItems;
    reloadData();
}

void ExportImportViewController::setCheckedAtRow(int row, bool checked)
{
    if (row < 0 || row >= numberOfRows())
        return;
    // Pads with unchecked rows: with 1 flag and row 3, the list grows to 4 before index 3 is
    // written.
    while (m_exportCheckItems.size() <= row)
        m_exportCheckItems.append(false);
    m_exportCheckItems[row] = checked;
    reloadData();
}

void ExportImportViewController::reloadData()
{
    // Items join the list on construction, so the setters below emit itemChanged; the flag keeps
    // those signals from being taken for clicks.
    m_reloading = true;
    m_exportTableView->clear();
    for (int row = 0; row < numberOfRows(); ++row) {
        auto* item = new QListWidgetItem(m_tableNames.at(row), m_exportTableView);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // The flag list may be shorter than the names; rows past its end show unchecked.
        const bool checked = row < m_exportCheckItems.size() && m_exportCheckItems.at(row);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    m_reloading = false;
}

void ExportImportViewController::itemChanged(QListWidgetItem* item)
{
    if (m_reloading)
        return;
    const int row = m_exportTableView->row(item);
    const bool checked = item->checkState() == Qt::Checked;
    // Reloading from inside the view's own signal would delete the item under it.
    QMetaObject::invokeMethod(this, [this, row, checked] { setCheckedAtRow(row, checked); }, Qt::QueuedConnection);
    // Stored now as well as in the queued call, so the new state can be read before the event loop
    // runs.
    while (m_exportCheckItems.size() <= row)
        m_exportCheckItems.append(false);
    m_exportCheckItems[row] = checked;
}
