/*
 * Lists an enumeration's entries in a one-column table and turns the selected row into the cell's
 * value. Row n of the model is entry n of the helper: viewDidLoad() relies on this to select the
 * current value, and tableViewSelectionDidChange() to get from a picked row back to a value. The
 * value at load is kept separately, so that hasChanged() can compare the two.
 */
#include "VTEnumEditorViewController.h"

#include "VTEnumHelper.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

VTEnumEditorViewController::VTEnumEditorViewController(QWidget* parent)
    : VTCellEditorViewController(parent)
{
}

VTEnumEditorViewController::~VTEnumEditorViewController() = default;

void VTEnumEditorViewController::buildView(QWidget* content)
{
    m_model = new QStandardItemModel(0, 1, this);
    m_enumTableView = new QTableView(content);
    m_enumTableView->setModel(m_model);
    m_enumTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_enumTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_enumTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_enumTableView->verticalHeader()->hide();
    m_enumTableView->horizontalHeader()->setStretchLastSection(true);
    m_enumTableView->setMinimumSize(220, 200);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_enumTableView);
    // Connected only after setModel(), which gives the view a new selection model; a connection
    // made earlier would stay on the old one.
    connect(m_enumTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &VTEnumEditorViewController::tableViewSelectionDidChange);
}

void VTEnumEditorViewController::viewDidLoad()
{
    // Taken before the initial selection below, since selecting a row already runs
    // tableViewSelectionDidChange() and writes m_selectedValue.
    m_initialSelectedValue = m_selectedValue;
    const QList<VTEnumEditorEntry> entries = m_enumHelper ? m_enumHelper->entries() : QList<VTEnumEditorEntry>();
    m_model->setHorizontalHeaderLabels({m_enumHelper ? m_enumHelper->enumTitle() : QString()});
    if (isReadOnly()) {
        acceptButton()->hide();
        readonlyTextField()->setText(QStringLiteral("This field is read-only."));
    } else {
        readonlyTextField()->hide();
    }
    for (const VTEnumEditorEntry& entry : entries)
        m_model->appendRow(new QStandardItem(entry.displayName()));
    // A negative index leaves the table without a selection and m_selectedValue as the opener set
    // it.
    const qsizetype selected = m_selectedValue && m_enumHelper ? m_enumHelper->indexOfValue(*m_selectedValue) : -1;
    if (selected >= 0) {
        m_enumTableView->selectionModel()->select(m_model->index(int(selected), 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_enumTableView->scrollTo(m_model->index(int(selected), 0));
    }
}

void VTEnumEditorViewController::tableViewSelectionDidChange()
{
    const QModelIndexList rows = m_enumTableView->selectionModel()->selectedRows();
    // An emptied selection keeps the last picked value; it does not turn the cell's value into
    // null.
    if (rows.isEmpty() || !m_enumHelper)
        return;
    const int row = rows.first().row();
    if (row < m_enumHelper->entries().size())
        m_selectedValue = m_enumHelper->entries().at(row).value();
}

bool VTEnumEditorViewController::hasChanged() const
{
    if (!m_initialSelectedValue)
        return true;
    // Values are compared, not clicks: opened with "a", picking "b" and then "a" again counts as
    // unchanged.
    return m_initialSelectedValue != m_selectedValue;
}
