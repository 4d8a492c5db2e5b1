/*
 * Lets the user send each import column to a column of one table, and acts itself as the data
 * source of the grid. The mapping runs parallel to the import columns: entry n is the target name
 * for import column n, or empty when it is skipped. windowDidLoad() settles on a table and fills
 * the mapping by matching names; choosing another table matches afresh, and a pop-up edit changes
 * one entry. The setters have to be called before that, since the pop-up and the title are filled
 * just once. onOK() refuses a mapping in which two import columns share a target.
 */
#include "SQLiteImportTableColumnMappingWindowController.h"
#include "SQLiteClient.h"
#include "SQLiteImportInserter.h"
#include "SQLiteLexer.h"

#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SheetButtonBox.h"
#include "VTErrorAlert.h"
#include "VTImportColumnMappingTableModel.h"
#include "VTImportTableColumnMappingWindowController.h"
#include "VTImportTargetColumnDelegate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

SQLiteImportTableColumnMappingWindowController::SQLiteImportTableColumnMappingWindowController(QWidget* parent)
    : SheetController(parent)
{
}

SQLiteImportTableColumnMappingWindowController::~SQLiteImportTableColumnMappingWindowController()
{
    // The grid asks this object for its cells: it goes first, while this object is whole.
    delete m_columnMappingTableView;
    // The model goes after the view that uses it. Deleting a child also removes it from its
    // parent, so the base destructor doesn't delete it again. Both pointers are null if
    // buildWindow() never ran, and deleting null does nothing.
    delete m_gridModel;
}

void SQLiteImportTableColumnMappingWindowController::buildWindow()
{
    setWindowTitle(tr("Import"));
    m_importTextField = new QLabel(this);
    m_importTextField->setObjectName(QStringLiteral("importTextField"));
    m_tablePopupButton = new QComboBox(this);
    m_tablePopupButton->setObjectName(QStringLiteral("tablePopupButton"));
    m_columnMappingTableView = new QTableView(this);
    m_columnMappingTableView->setObjectName(QStringLiteral("columnMappingTableView"));
    // The identifiers given here come back in objectValue(), setObjectValue() and
    // shouldEditTableColumn(), so they have to be spelled the same there.
    m_gridModel = new VTImportColumnMappingTableModel(this,
                                                      {{QStringLiteral("importColumn"), tr("Import column")},
                                                       {QStringLiteral("targetColumn"), tr("Target column")}},
                                                      this);
    m_columnMappingTableView->setModel(m_gridModel);
    // Column 1 is "targetColumn", the second entry in the list above; the index must follow if the
    // columns are reordered.
    m_columnMappingTableView->setItemDelegateForColumn(1, new VTImportTargetColumnDelegate(this, this));
    m_columnMappingTableView->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_columnMappingTableView->verticalHeader()->hide();
    m_columnMappingTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_columnMappingTableView->setMinimumSize(480, 260);

    auto* top = new QHBoxLayout;
    top->addWidget(m_importTextField);
    top->addWidget(m_tablePopupButton, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_columnMappingTableView, 1);
    SheetButtonBox::add(layout, this, tr("Import"), [this] { onOK(); }, [this] { onCancel(); }, true);
    // The activated signal comes from a choice by the user and not from setCurrentIndex(), so the
    // selection made in windowDidLoad() doesn't start a second match.
    connect(m_tablePopupButton, &QComboBox::activated, this, [this] { onImportTableChanged(); });
}

// The order is kept, and the pop-up is filled from this list, so an item's index is also an index
// in here. For a table a, a view v and a table b the result is a, b, and item 1 means b, although
// b is at 2 in m_tables.
QList<std::shared_ptr<SQLiteTable>> SQLiteImportTableColumnMappingWindowController::targetTables() const
{
    QList<std::shared_ptr<SQLiteTable>> tables;
    for (const auto& table : m_tables) {
        if (table && !table->isView())
            tables.append(table);
    }
    return tables;
}

void SQLiteImportTableColumnMappingWindowController::windowDidLoad()
{
    SheetController::windowDidLoad();
    const QList<std::shared_ptr<SQLiteTable>> tables = targetTables();
    for (const auto& table : tables)
        m_tablePopupButton->addItem(table->name());
    // No selection or a selected view gives way to the first table. If there are no tables at all,
    // a selected view is dropped, so that its columns are never offered as targets.
    if ((!m_selectedTable || m_selectedTable->isView()) && !tables.isEmpty())
        m_selectedTable = tables.first();
    else if (m_selectedTable && m_selectedTable->isView())
        m_selectedTable.reset();

    // The selected table's own item (the items follow the tables), else the name SQLite
    // takes for it.
    qsizetype item = m_selectedTable ? tables.indexOf(m_selectedTable) : 0;
    // Runs only when indexOf() found nothing. That search compares pointers, so another object for
    // the same table is missed there and has to be found by name. The loop ends at the first
    // match.
    for (qsizetype i = 0; item < 0 && i < tables.size(); ++i) {
        if (SQLiteLexer::sameText(tables.at(i)->name(), m_selectedTable->name()))
            item = i;
    }
    // A table found neither by pointer nor by name falls back to item 0.
    item = std::max<qsizetype>(item, 0);
    m_tablePopupButton->setCurrentIndex(int(item));
    // The grid and the statement must name one table: follow the pop-up.
    if (item < tables.size())
        m_selectedTable = tables.at(item);

    // Starts with one skipped entry per import column, so the sizes agree even when there is no
    // table and the matching below returns early.
    m_mappedToColumns = ColumnMapping(m_importColumns.size());
    // A count of 1 gives "Import 1 row into: ", while 0 and 5 give "0 rows" and "5 rows".
    m_importTextField->setText(QStringLiteral("Import %1 row%2 into: ")
                                   .arg(m_rowCount)
                                   .arg(m_rowCount == 1 ? QString() : QStringLiteral("s")));
    matchColumnsToSelectedTable();
    reloadGrid();
}

QString SQLiteImportTableColumnMappingWindowController::selectedTableName() const
{
    // Before buildWindow() there is no pop-up, and the name is empty.
    return m_tablePopupButton ? m_tablePopupButton->currentText() : QString();
}

// Replaces the whole mapping, so targets the user picked by hand are lost. Without a table the
// mapping stays as it is.
void SQLiteImportTableColumnMappingWindowController::matchColumnsToSelectedTable()
{
    if (!m_selectedTable)
        return;
    spdlog::info("Matching new selected table: {}", m_selectedTable->name().toStdString());
    QStringList targetNames;
    for (const auto& column : m_selectedTable->columns())
        targetNames.append(column->name());
    m_mappedToColumns = VTImportTableColumnMappingWindowController::matchColumns(
        m_importColumns, targetNames, m_canMapToColumnIndex, SQLiteClient::clientClass());
}

QString SQLiteImportTableColumnMappingWindowController::tempStringFromString(const QString& text)
{
    return VTImportTableColumnMappingWindowController::tempStringFromString(text);
}

void SQLiteImportTableColumnMappingWindowController::onImportTableChanged()
{
    // The items follow the tables.
    const std::shared_ptr<SQLiteTable> table = targetTables().value(m_tablePopupButton->currentIndex());
    // Picking the current table again keeps the user's own choices. An index outside the list,
    // such as -1 for no item, gives a null table and changes nothing.
    if (table && table != m_selectedTable) {
        m_selectedTable = table;
        matchColumnsToSelectedTable();
    }
    reloadGrid();
}

void SQLiteImportTableColumnMappingWindowController::onCreateNewTable()
{
    spdlog::info("OnCreateNewTable");
}

void SQLiteImportTableColumnMappingWindowController::onOK()
{
    // No table column receives two import columns: the user chooses which one it takes.
    if (const auto shared =
            VTImportTableColumnMappingWindowController::sharedTarget(m_mappedToColumns, SQLiteClient::clientClass())) {
        // The pair holds two positions in the import columns. Both feed the same target, so the
        // name for the message can be read from the second one's entry.
        VTErrorAlert::showSheetModalForWindow(
            this, SQLiteImportInserter::sharedColumnError(m_importColumns.value(shared->first),
                                                          m_importColumns.value(shared->second),
                                                          *m_mappedToColumns.at(shared->second)));
        // Leaving without a return code keeps the sheet open with the mapping untouched, so the
        // user can correct it.
        return;
    }
    endSheetWithReturnCode(1);
}

void SQLiteImportTableColumnMappingWindowController::onCancel()
{
    endSheetWithReturnCode(0);
}

// The skip title takes position 0, which moves every table column up by one; setObjectValue()
// takes that one off again.
QStringList SQLiteImportTableColumnMappingWindowController::targetColumnTitles() const
{
    QStringList titles{SkipTitle};
    if (m_selectedTable) {
        for (const auto& column : m_selectedTable->columns())
            titles.append(column->name());
    }
    return titles;
}

QVariant SQLiteImportTableColumnMappingWindowController::objectValue(const QString& identifier, int row) const
{
    if (row < 0 || row >= m_importColumns.size())
        return {};
    if (identifier == QLatin1String("importColumn"))
        return m_importColumns.at(row);
    if (identifier == QLatin1String("targetColumn")) {
        // The mapping can be shorter than the import columns until windowDidLoad() has sized it. A
        // missing entry reads as skipped.
        const std::optional<QString> entry = row < m_mappedToColumns.size() ? m_mappedToColumns.at(row) : std::nullopt;
        return entry ? *entry : SkipTitle;
    }
    spdlog::info("Unhandled Identifier was: {}", identifier.toStdString());
    return {};
}

void SQLiteImportTableColumnMappingWindowController::setObjectValue(const QVariant& value, const QString& identifier,
                                                                    int row)
{
    if (identifier != QLatin1String("targetColumn") || row < 0 || row >= m_importColumns.size())
        return;
    // Makes room for the row when an edit arrives before the mapping was sized; the added entries
    // are skipped ones.
    if (m_mappedToColumns.size() < m_importColumns.size())
        m_mappedToColumns.resize(m_importColumns.size());
    const qsizetype item = value.toLongLong();
    const qsizetype columns = m_selectedTable ? m_selectedTable->columns().size() : 0;
    // For a table with the columns id and name, item 2 stores "name" (column 1), while 0 and 3
    // both mean skip. A value that isn't a number converts to 0 and so skips as well.
    if (item <= 0 || item > columns)
        m_mappedToColumns[row] = std::nullopt;
    else
        m_mappedToColumns[row] = m_selectedTable->columns().at(item - 1)->name();
    reloadGrid();
}

bool SQLiteImportTableColumnMappingWindowController::shouldEditTableColumn(const QString& identifier, int) const
{
    return identifier == QLatin1String("targetColumn");
}

// The check allows calls made before buildWindow() has created the grid model.
void SQLiteImportTableColumnMappingWindowController::reloadGrid()
{
    if (m_gridModel)
        m_gridModel->reload();
}
