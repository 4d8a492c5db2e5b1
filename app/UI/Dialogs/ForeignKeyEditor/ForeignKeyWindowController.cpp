/*
 * Edits a foreign key object in place through a target table box, a grid of column pairs and an
 * action field. A chosen target and added or removed columns reach the key at once, whereas the
 * action text is written only on OK; Cancel ends the sheet with 0 and leaves the edits already
 * made. The table and key are to be set before the window loads, because windowDidLoad fills the
 * fields from them once. After this class changes the key it reloads the model, and updateUI keeps
 * the remove button in step with the selection.
 */
#include "ForeignKeyWindowController.h"
#include "SQLiteLexer.h"

#include "SQLiteDocument.h"
#include "SQLiteForeignKeyColumnModel.h"
#include "SQLitePopUpDelegate.h"
#include "SQLiteSegmentedControl.h"
#include "SQLiteTable.h"
#include "SQLiteTableForeignKey.h"
#include "SheetButtonBox.h"
#include "VTFormat.h"

#include <QCompleter>
#include <QFormLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

ForeignKeyWindowController::ForeignKeyWindowController(QWidget* parent)
    : SheetController(parent), m_model(new SQLiteForeignKeyColumnModel(this))
{
    setObjectName(QStringLiteral("ForeignKeyWindowController"));
    setWindowTitle(QStringLiteral("Foreign Key"));
}

ForeignKeyWindowController::~ForeignKeyWindowController() = default;

SQLiteDocument* ForeignKeyWindowController::sqlDocument() const
{
    return m_sqlDocument;
}

void ForeignKeyWindowController::setSqlDocument(SQLiteDocument* document)
{
    m_sqlDocument = document;
}

void ForeignKeyWindowController::setLocalTable(const std::shared_ptr<SQLiteTable>& table)
{
    m_localTable = table;
    // Both setters pass the table and the key together, so they can be called in either order.
    m_model->setForeignKey(m_localTable, m_foreignKey);
}

void ForeignKeyWindowController::setForeignKey(const std::shared_ptr<SQLiteTableForeignKey>& key)
{
    m_foreignKey = key;
    m_model->setForeignKey(m_localTable, m_foreignKey);
}

// Null until buildWindow has made the control.
QToolButton* ForeignKeyWindowController::segment(int segment) const
{
    return m_segmentedControl ? m_segmentedControl->segment(segment) : nullptr;
}

void ForeignKeyWindowController::buildWindow()
{
    resize(560, 380);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_localTableComboBox = new QComboBox(this);
    m_localTableComboBox->setObjectName(QStringLiteral("localTableComboBox"));
    // Shows which table owns the key; it cannot be changed here.
    m_localTableComboBox->setEnabled(false);
    form->addRow(QStringLiteral("Table:"), m_localTableComboBox);
    m_tableComboBox = new QComboBox(this);
    m_tableComboBox->setObjectName(QStringLiteral("tableComboBox"));
    // A name can be typed as well as chosen; typing is not completed against thousands of
    // names, which the list already offers.
    m_tableComboBox->setEditable(true);
    // Return in the edit field would otherwise append the typed name to the list of existing
    // tables.
    m_tableComboBox->setInsertPolicy(QComboBox::NoInsert);
    m_tableComboBox->setCompleter(nullptr);
    m_tableComboBox->setMaxVisibleItems(20);
    // Sized by a fixed length: measuring every name of a large schema would hold up the sheet.
    m_tableComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_tableComboBox->setMinimumContentsLength(24);
    form->addRow(QStringLiteral("Target Table:"), m_tableComboBox);
    layout->addLayout(form);

    m_foreignKeyDataTableView = new QTableView(this);
    m_foreignKeyDataTableView->setObjectName(QStringLiteral("foreignKeyDataTableView"));
    m_foreignKeyDataTableView->setModel(m_model);
    m_foreignKeyDataTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_foreignKeyDataTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    // A single click or a move onto a cell already starts editing, with no double click needed.
    m_foreignKeyDataTableView->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_foreignKeyDataTableView->verticalHeader()->hide();
    m_foreignKeyDataTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // One delegate serves both columns. The view does not take ownership of a delegate, so the
    // sheet is its parent.
    auto* popUps = new SQLitePopUpDelegate(this);
    m_foreignKeyDataTableView->setItemDelegateForColumn(SQLiteForeignKeyColumnModel::LocalColumn, popUps);
    m_foreignKeyDataTableView->setItemDelegateForColumn(SQLiteForeignKeyColumnModel::TargetColumn, popUps);
    layout->addWidget(m_foreignKeyDataTableView, 1);
    // Connected after setModel, which installs the selection model used here.
    connect(m_foreignKeyDataTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ForeignKeyWindowController::updateUI);

    // The order of the entries must agree with AddSegment and RemoveSegment, by which the buttons
    // are looked up and clicks are told apart.
    m_segmentedControl = new SQLiteSegmentedControl(
        {{QStringLiteral("+"), QStringLiteral("Add Column")}, {QStringLiteral("\u2212"), QStringLiteral("Remove Column")}},
        this);
    m_segmentedControl->setObjectName(QStringLiteral("foreignKeySegmentedControl"));
    connect(m_segmentedControl, &SQLiteSegmentedControl::segmentClicked, this,
            &ForeignKeyWindowController::onColumnSegment);
    layout->addWidget(m_segmentedControl);

    auto* actionForm = new QFormLayout;
    m_actionTextField = new QLineEdit(this);
    m_actionTextField->setObjectName(QStringLiteral("actionTextField"));
    // The placeholder is only a hint: a field left empty stores an empty text on OK, not this
    // action.
    m_actionTextField->setPlaceholderText(QStringLiteral("ON DELETE CASCADE"));
    actionForm->addRow(QStringLiteral("Action:"), m_actionTextField);
    layout->addLayout(actionForm);

    // Return belongs to the combo box and the grid.
    SheetButtonBox::add(layout, this, QStringLiteral("OK"), [this] { onAccept(); }, [this] { onCancel(); }, false);
}

void ForeignKeyWindowController::windowDidLoad()
{
    const QString targetName = m_foreignKey ? m_foreignKey->targetTableName() : QString();
    const std::shared_ptr<SQLiteTable> target = m_foreignKey ? m_foreignKey->targetTable() : nullptr;
    // Prefers the name of the resolved table. When the key names a table that is not resolved, the
    // name stored in the key is shown, so it stays visible.
    const QString shownName = target ? target->name() : targetName;
    // Names only: the models of the other tables are not made for this.
    const QStringList names = m_sqlDocument ? m_sqlDocument->tableAndViewNames() : QStringList();
    m_tableComboBox->addItems(names);
    int selected = -1;
    // Stops at the first match. With three names and a match on the second, selected becomes 1 and
    // the third is not compared; with no match it stays -1.
    for (qsizetype i = 0; i < names.size() && selected < 0; ++i) {
        if (SQLiteLexer::sameText(names.at(i), shownName))
            selected = int(i);
    }
    // Set even when it is -1: adding items to an empty combo box makes the first one current, and
    // that table would look like the key's target.
    m_tableComboBox->setCurrentIndex(selected);
    if (selected < 0)
        m_tableComboBox->setEditText(shownName);
    // Connected once filled, so that filling is no choice of the user's.
    connect(m_tableComboBox, &QComboBox::activated, this, &ForeignKeyWindowController::onTargetTable);
    // This signal also comes when the field merely loses focus, so the text is first compared with
    // the key's present target. Leaving the field with "orders" unchanged does nothing, while
    // typing "items" over it goes to onTargetTable. A choice from the list has already updated the
    // key and is not handled twice.
    connect(m_tableComboBox->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (m_foreignKey && m_tableComboBox->currentText() != (m_foreignKey->targetTable()
                                                                    ? m_foreignKey->targetTable()->name()
                                                                    : m_foreignKey->targetTableName()))
            onTargetTable();
    });
    // This handler logs and refreshes the buttons; the key itself is changed in onTargetTable.
    connect(m_tableComboBox, &QComboBox::currentIndexChanged, this,
            &ForeignKeyWindowController::comboBoxSelectionDidChange);

    m_localTableComboBox->addItem(m_localTable ? m_localTable->name() : QString());
    m_localTableComboBox->setCurrentIndex(0);
    m_actionTextField->setText(m_foreignKey ? m_foreignKey->extraData() : QString());
    updateUI();
}

// Null means that there is no document or that the document does not find the name; onTargetTable
// accepts both.
std::shared_ptr<SQLiteTable> ForeignKeyWindowController::tableForTableName(const QString& name) const
{
    if (!m_sqlDocument)
        return nullptr;
    // The document finds the name by its index; walking ten thousand tables here, with a
    // log line each, would stall every choice in the combo box.
    std::shared_ptr<SQLiteTable> table = m_sqlDocument->tableFromTableName(name);
    spdlog::info("{}", vtFormat("Comparing %@ to %@", table ? table->name() : QString(), name).toStdString());
    return table;
}

void ForeignKeyWindowController::onTargetTable()
{
    if (!m_foreignKey || !m_tableComboBox)
        return;
    const QString text = m_tableComboBox->currentText();
    spdlog::info("{}", vtFormat("ComboBox selection changed: %@", text).toStdString());
    const std::shared_ptr<SQLiteTable> target = tableForTableName(text);
    // A null target is stored too, so that the key does not keep the old table beside a new name.
    // If "archive" is typed and not found, the key has no table but the name "archive"; if it is
    // found, the table's own spelling replaces the typed one.
    m_foreignKey->setTargetTable(target);
    m_foreignKey->setTargetTableName(target ? target->name() : text);
    // The key was changed without the model's knowledge, so the grid has to be told.
    m_model->reloadData();
}

void ForeignKeyWindowController::comboBoxSelectionDidChange()
{
    spdlog::info("{}", vtFormat("ComboBox selection changed: %@", m_tableComboBox->currentText()).toStdString());
    updateUI();
}

// Returns -1 when there is no grid or no selected row, which updateUI takes as nothing to remove.
int ForeignKeyWindowController::selectedRow() const
{
    if (!m_foreignKeyDataTableView)
        return -1;
    const QModelIndexList rows = m_foreignKeyDataTableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void ForeignKeyWindowController::onColumnSegment(int segment)
{
    if (!m_foreignKey)
        return;
    if (segment == AddSegment) {
        m_foreignKey->addNewColumn();
        m_model->reloadData();
    } else if (segment == RemoveSegment) {
        // The row is read before the selection is cleared, as it would be -1 afterwards. Clearing
        // then keeps the row that moves up from being selected: with row 1 of three removed, the
        // old row 2 takes its place, and another click would remove it.
        m_foreignKey->removeColumnAtIndex(selectedRow());
        m_foreignKeyDataTableView->clearSelection();
        m_model->reloadData();
        updateUI();
    }
}

void ForeignKeyWindowController::updateUI()
{
    // The grid's selection signal is connected before the control exists. Past this check,
    // segment() has a control to ask.
    if (!m_segmentedControl)
        return;
    segment(AddSegment)->setEnabled(true);
    segment(RemoveSegment)->setEnabled(selectedRow() >= 0);
}

void ForeignKeyWindowController::onAccept()
{
    // The text is stored as typed, and an empty field clears the action. This comes before the
    // sheet ends, so the caller finds the key complete when it gets the 1.
    if (m_foreignKey && m_actionTextField)
        m_foreignKey->setExtraData(m_actionTextField->text());
    endSheetWithReturnCode(1);
}

void ForeignKeyWindowController::onCancel()
{
    endSheetWithReturnCode(0);
}
