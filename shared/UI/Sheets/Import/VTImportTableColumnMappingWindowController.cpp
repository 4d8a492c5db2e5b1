/*
 * Maps imported columns onto an existing table or one to be created, then runs the import.
 * windowDidLoad fetches the candidate tables in the background, initialize picks one, and
 * updateImportTable, run again when the user picks from the pop-up, refills m_mappedToColumns: one
 * entry per import column, empty for a skipped one. The grid model reads and edits that mapping
 * through this object. onOK refuses a target used twice, creates the table first if needed, and
 * hands over to runImport. The connection details must be set before the window loads, as
 * windowDidLoad uses them.
 */
#include "VTImportTableColumnMappingWindowController.h"

#include "CreateTableWindowController.h"
#include "DatabaseConnectionDetails.h"
#include "MachTimer.h"
#include "ProgressWindowController.h"
#include "SheetButtonBox.h"
#include "VTDataTypeDetector.h"
#include "VTDatabaseClientClass.h"
#include "VTDatabaseNotificationTable.h"
#include "VTDispatch.h"
#include "VTErrorAlert.h"
#include "VTFormat.h"
#include "VTImportColumnMappingTableModel.h"
#include "VTImportTargetColumnDelegate.h"
#include "VTLogHelper.h"
#include "VTNotificationCenter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

VTImportTableColumnMappingWindowController::VTImportTableColumnMappingWindowController(QWidget* parent)
    : SheetController(parent)
{
}

VTImportTableColumnMappingWindowController::~VTImportTableColumnMappingWindowController()
{
    // The grid asks this object for its cells: it goes first, while this object is whole.
    delete m_columnMappingTableView;
    // Deleting a child takes it out of its parent's list, so QWidget's destructor does not delete
    // it again. The model goes after the view that is set on it.
    delete m_gridModel;
}

void VTImportTableColumnMappingWindowController::buildWindow()
{
    setWindowTitle(tr("Import"));
    m_importTextField = new QLabel(this);
    m_importTextField->setObjectName(QStringLiteral("importTextField"));
    m_tablePopupButton = new QComboBox(this);
    m_tablePopupButton->setObjectName(QStringLiteral("tablePopupButton"));
    m_tablePopupButton->addItem(NewTableTitle);
    m_loadingDetailsProgressIndicator = new QProgressBar(this);
    m_loadingDetailsProgressIndicator->setTextVisible(false);
    m_loadingDetailsProgressIndicator->setMaximumWidth(80);

    m_columnMappingTableView = new QTableView(this);
    m_columnMappingTableView->setObjectName(QStringLiteral("columnMappingTableView"));
    // Two columns share the title "Target column": one is the pop-up for an existing table, the
    // other an editable name for a new table. showTargetColumnPopup shows one of them at a time.
    m_gridModel = new VTImportColumnMappingTableModel(this,
                                                      {{QStringLiteral("importColumn"), tr("Import column")},
                                                       {QStringLiteral("targetColumn"), tr("Target column")},
                                                       {QStringLiteral("targetColumnText"), tr("Target column")},
                                                       {QStringLiteral("ColumnType"), tr("Target column type")},
                                                       {QStringLiteral("AllowNull"), tr("Allow NULL")}},
                                                      this);
    m_columnMappingTableView->setModel(m_gridModel);
    m_columnMappingTableView->setItemDelegateForColumn(m_gridModel->columnOf(QStringLiteral("targetColumn")),
                                                       new VTImportTargetColumnDelegate(this, this));
    m_columnMappingTableView->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_columnMappingTableView->verticalHeader()->hide();
    m_columnMappingTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_columnMappingTableView->setMinimumSize(560, 260);
    // This needs the model in place, since it looks columns up by identifier; without it both
    // target columns would be visible at first.
    showTargetColumnPopup(true);

    auto* top = new QHBoxLayout;
    top->addWidget(m_importTextField);
    top->addWidget(m_tablePopupButton, 1);
    top->addWidget(m_loadingDetailsProgressIndicator);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_columnMappingTableView, 1);
    QDialogButtonBox* buttons = SheetButtonBox::add(layout, this, tr("Import"), [this] { onOK(); },
                                                    [this] { onCancel(); }, true);
    m_importButton = buttons->findChild<QPushButton*>(QStringLiteral("acceptButton"));

    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // initialize can add items and set the current one without setting off a match before the
    // mapping is ready.
    connect(m_tablePopupButton, &QComboBox::activated, this, [this] { onImportTableChanged(); });
}

void VTImportTableColumnMappingWindowController::windowDidLoad()
{
    SheetController::windowDidLoad();
    m_importHelper = m_dbConnectionDetails->createDatabaseImportHelper();
    // A range of 0 to 0 turns the bar into a busy indicator, as the length of the wait is unknown.
    m_loadingDetailsProgressIndicator->setRange(0, 0);
    m_loadingDetailsProgressIndicator->show();
    // The controls stay off until tablesLoaded, because no table is selected before then.
    m_importButton->setEnabled(false);
    m_tablePopupButton->setEnabled(false);
    m_columnMappingTableView->setEnabled(false);
    // The background job holds the helper by shared pointer, so it outlives the sheet if need be,
    // and watches the sheet through a QPointer, which becomes null when the sheet is deleted.
    const std::shared_ptr<DatabaseImportHelper> helper = m_importHelper;
    QPointer<VTImportTableColumnMappingWindowController> self(this);
    VTDispatch::global([helper, self] {
        // The helper is handed the sheet as the engine's contract asks; an engine reads
        // nothing of it off the main thread but its identity.
        const QList<VTImportTableModel> tables = helper->tablesForImportMapper(self.data());
        VTDispatch::main(
            [self, tables] {
                // Tested on the main thread, where widgets are deleted, so the sheet cannot go
                // away between the test and the call.
                if (self)
                    self->tablesLoaded(tables);
            },
            nullptr);
    });
}

void VTImportTableColumnMappingWindowController::tablesLoaded(const QList<VTImportTableModel>& tables)
{
    m_listOfPossibleTables.clear();
    // Each table gets a shared object of its own, and later code compares these pointers instead
    // of names; two tables with the same name therefore stay distinct choices.
    for (const VTImportTableModel& table : tables)
        m_listOfPossibleTables.append(std::make_shared<VTImportTableModel>(table));
    m_tablePopupButton->setEnabled(true);
    m_columnMappingTableView->setEnabled(true);
    m_importButton->setEnabled(true);
    m_loadingDetailsProgressIndicator->setRange(0, 1);
    m_loadingDetailsProgressIndicator->hide();
    initialize();
}

void VTImportTableColumnMappingWindowController::initialize()
{
    // The table named beforehand wins if the engine's rules find it in the list, otherwise the
    // first table does. With an empty list nothing is preferred and the pop-up stays on the
    // new-table item.
    std::shared_ptr<VTImportTableModel> preferred;
    for (const auto& table : std::as_const(m_listOfPossibleTables)) {
        if (!preferred && !m_selectedTableName.isEmpty() && nameRules().isSameIdentifier(m_selectedTableName, table->name()))
            preferred = table;
        m_tablePopupButton->addItem(table->name());
    }
    if (!preferred && !m_listOfPossibleTables.isEmpty()) {
        preferred = m_listOfPossibleTables.first();
        m_selectedTableName = preferred->name();
    }
    m_selectedTable = preferred;

    // The preferred table's own item (the new-table item is first, the tables follow).
    int item = 0;
    for (qsizetype i = 0; preferred && i < m_listOfPossibleTables.size(); ++i) {
        if (m_listOfPossibleTables.at(i) == preferred) {
            // The table at position 2, for example, is item 3.
            item = int(i) + 1;
            break;
        }
    }
    m_tablePopupButton->setCurrentIndex(item);

    // Every import column starts as skipped; the match in updateImportTable then fills in the
    // targets.
    m_mappedToColumns = ColumnMapping(m_importColumns.size());
    const qsizetype rows = m_dataRows.size();
    // The count is written in the user's locale: 1 gives "Import 1 row into: " and, in US English,
    // 1200 gives "Import 1,200 rows into: ".
    m_importTextField->setText(vtFormat(QStringLiteral("Import %@ row%@ into: "), QLocale().toString(qint64(rows)),
                                        rows == 1 ? QString() : QStringLiteral("s")));
    // Cleared so that updateImportTable takes the pop-up's table as a new choice.
    m_selectedTable.reset();
    updateImportTable();
}

void VTImportTableColumnMappingWindowController::updateImportTable()
{
    // The mapping is rebuilt just when the chosen table differs from the selected one. Picking the
    // same item again therefore keeps the edits the user made in the grid.
    const int item = m_tablePopupButton->currentIndex();
    if (item > 0) {
        // The item's own table: items follow the table list, after the new-table item.
        const std::shared_ptr<VTImportTableModel> chosen = m_listOfPossibleTables.value(item - 1);
        for (const auto& table : std::as_const(m_listOfPossibleTables)) {
            // Passes over all tables but the chosen one, and over that one too if it is selected
            // already.
            if (table == m_selectedTable || table != chosen)
                continue;
            m_selectedTable = table;
            showTargetColumnPopup(true);
            m_gridModel->setColumnTitle(QStringLiteral("ColumnType"), tr("Target column type"));
            matchColumnsToSelectedTable();
            break;
        }
    } else {
        // The proposed table is built once and kept, so the data is examined a single time, and
        // names and types edited in the grid survive a visit to another table.
        if (!m_creationTable) {
            const auto timer = MachTimer::startTimer();
            const QList<VTDataTypeDetectorResult> detected = VTDataTypeDetector::typesForDataRows(m_dataRows);
            m_dataTypes = m_importHelper->mapDataTypes(detected);
            VTLogHelper::sharedInstance().logMessage(QStringLiteral("Import VTDataTypeDetector took %0.2f."),
                                                     double(timer->elapsedSeconds()));
            // One column per import column: names the engine takes for one (repeated or
            // differing in letter case only) are told apart by a suffix.
            QStringList names;
            // All import names are reserved before any suffix is given, so a made-up name cannot
            // collide with a real one further on. Where letter case does not count, "id", "ID",
            // "id_2" become "id", "ID_3", "id_2": "ID_2" is refused because the third column
            // already has that name.
            QSet<QString> taken;
            for (const QString& name : std::as_const(m_importColumns))
                taken.insert(nameRules().foldedIdentifier(name));
            QSet<QString> met;
            for (const QString& name : std::as_const(m_importColumns)) {
                QString made = name;
                if (met.contains(nameRules().foldedIdentifier(name))) {
                    // The name starts out equal to the original, so the loop runs at least once
                    // and the first suffix tried is "_2".
                    for (qint64 n = 2; made == name || taken.contains(nameRules().foldedIdentifier(made)); ++n)
                        made = name + QLatin1Char('_') + QString::number(n);
                    // Reserved as well, so that a third column of the same name gets a suffix of
                    // its own.
                    taken.insert(nameRules().foldedIdentifier(made));
                }
                met.insert(nameRules().foldedIdentifier(name));
                names << made;
            }
            QList<VTImportTableColumnModel> columns;
            for (qsizetype k = 0; k < m_importColumns.size(); ++k) {
                // A column for which no type was detected gets an empty type and does not allow
                // NULL; the bounds tests keep a shorter result list from being read past its end.
                columns.append(VTImportTableColumnModel(names.at(k), k < m_dataTypes.size() ? m_dataTypes.at(k) : QString(),
                                                        k < detected.size() && detected.at(k).allowsNulls()));
            }
            m_creationTable = std::make_shared<VTImportTableModel>(NewTableTitle, columns, true);
        }
        if (m_creationTable != m_selectedTable) {
            showTargetColumnPopup(false);
            m_gridModel->setColumnTitle(QStringLiteral("ColumnType"), tr("New column type"));
            // Set before the match, which works on the selected table.
            m_selectedTable = m_creationTable;
            matchColumnsToSelectedTable();
        }
    }
    reloadGrid();
}

void VTImportTableColumnMappingWindowController::matchColumnsToSelectedTable()
{
    if (!m_selectedTable)
        return;
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Matching new selected table: %@"), m_selectedTable->name());
    QStringList targetNames;
    for (const VTImportTableColumnModel& column : m_selectedTable->columns())
        targetNames.append(column.name());
    if (m_selectedTable->isCreationTable()) {
        // The new table has a column for each import column, at its position.
        m_mappedToColumns = ColumnMapping(m_importColumns.size());
        // Going by position still pairs the columns after the user has renamed one of the new
        // table's columns, where a match by name would miss it.
        for (qsizetype k = 0; k < m_importColumns.size() && k < targetNames.size(); ++k)
            m_mappedToColumns[k] = targetNames.at(k);
        return;
    }
    m_mappedToColumns = matchColumns(m_importColumns, targetNames, m_canMapToColumnIndex, nameRules());
}

// Gives each import column at most one target, in passes from strict to loose: the exact name, the
// folded name, the folded name without spaces and underscores and, if allowed, the position. Where
// case does not count, the imports "User_Name", "id", "x" against "ID", "username" settle "id" in
// the second pass and "User_Name" in the third. "x" stays skipped, since position 2 has no target.
// Strict passes have to run first, or a loose match could take a target that another column names
// exactly.
VTImportTableColumnMappingWindowController::ColumnMapping
VTImportTableColumnMappingWindowController::matchColumns(const QStringList& importNames, const QStringList& targetNames,
                                                         bool canMapToColumnIndex, const VTDatabaseClientClass& names)
{
    ColumnMapping mapping(importNames.size());
    QList<bool> taken(targetNames.size(), false);
    // One pass: `key` gives each name its key, or none where the pass does not apply.
    const auto pass = [&](const std::function<std::optional<QString>(const QString&, qsizetype)>& key) {
        QList<std::optional<QString>> targetKeys;
        targetKeys.reserve(targetNames.size());
        for (qsizetype j = 0; j < targetNames.size(); ++j)
            targetKeys.append(key(targetNames.at(j), j));
        for (qsizetype i = 0; i < importNames.size(); ++i) {
            // A target found in a stricter pass is kept.
            if (mapping.at(i))
                continue;
            const std::optional<QString> wanted = key(importNames.at(i), i);
            if (!wanted)
                continue;
            for (qsizetype j = 0; j < targetNames.size(); ++j) {
                // The first free target with the same key wins, so import columns with equal keys
                // get different targets for as long as there are any.
                if (taken.at(j) || targetKeys.at(j) != wanted)
                    continue;
                mapping[i] = targetNames.at(j);
                taken[j] = true;
                break;
            }
        }
    };
    pass([](const QString& name, qsizetype) { return std::optional<QString>(name); });
    pass([&](const QString& name, qsizetype) { return std::optional<QString>(names.foldedIdentifier(name)); });
    pass([&](const QString& name, qsizetype) {
        return std::optional<QString>(names.foldedIdentifier(tempStringFromString(name)));
    });
    // The key here is the position itself, so import column 1 gets target column 1 if both are
    // still free.
    if (canMapToColumnIndex)
        pass([](const QString&, qsizetype position) { return std::optional<QString>(QString::number(position)); });
    return mapping;
}

const VTDatabaseClientClass& VTImportTableColumnMappingWindowController::nameRules() const
{
    // Before a connection is set, names are compared by the default rules.
    return m_dbConnectionDetails ? m_dbConnectionDetails->databaseClientClass() : defaultNameRules();
}

const VTDatabaseClientClass& VTImportTableColumnMappingWindowController::defaultNameRules()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const VTDatabaseClientClass rules;
    return rules;
}

std::optional<std::pair<qsizetype, qsizetype>>
VTImportTableColumnMappingWindowController::sharedTarget(const ColumnMapping& mapping, const VTDatabaseClientClass& names)
{
    // Remembers the first import position for each folded target. With the mapping "a", skipped,
    // "A" and rules that ignore case the result is the pair 0 and 2. Skipped columns are passed
    // over, so several of them do not count as sharing.
    QHash<QString, qsizetype> first;
    for (qsizetype i = 0; i < mapping.size(); ++i) {
        if (!mapping.at(i))
            continue;
        const QString key = names.foldedIdentifier(*mapping.at(i));
        if (const auto found = first.constFind(key); found != first.cend())
            return std::make_pair(*found, i);
        first.insert(key, i);
    }
    return std::nullopt;
}

QString VTImportTableColumnMappingWindowController::tempStringFromString(const QString& text)
{
    // Both "first name" and "first_name" become "firstname". Letter case is left alone;
    // matchColumns folds it afterwards.
    QString result = text;
    result.remove(QLatin1Char(' '));
    result.remove(QLatin1Char('_'));
    return result;
}

const VTImportTableColumnModel*
VTImportTableColumnMappingWindowController::selectedColumnNamed(const std::optional<QString>& name) const
{
    if (!m_selectedTable || !name)
        return nullptr;
    // An exact comparison is enough, as mapping entries are copied from this table's own column
    // names. The pointer returned leads into the table's column list, so it is for immediate use,
    // before that list changes.
    for (const VTImportTableColumnModel& column : m_selectedTable->columns()) {
        if (column.name() == *name)
            return &column;
    }
    return nullptr;
}

QStringList VTImportTableColumnMappingWindowController::targetColumnTitles() const
{
    // The skip item comes first, so column k has index k + 1; setObjectValue counts back the same
    // way.
    QStringList titles{SkipTitle};
    if (m_selectedTable) {
        for (const VTImportTableColumnModel& column : m_selectedTable->columns())
            titles.append(column.name());
    }
    return titles;
}

QVariant VTImportTableColumnMappingWindowController::objectValue(const QString& identifier, int row) const
{
    if (row < 0 || row >= m_importColumns.size())
        return {};
    // The grid may ask before the mapping has been sized, for instance while the tables are
    // loading; such a row reads as skipped.
    const std::optional<QString> entry = row < m_mappedToColumns.size() ? m_mappedToColumns.at(row) : std::nullopt;
    if (identifier == QLatin1String("importColumn"))
        return m_importColumns.at(row);
    if (identifier == QLatin1String("targetColumn"))
        return entry ? *entry : SkipTitle;
    if (identifier == QLatin1String("targetColumnText")) {
        // The new table's name is taken by row and not through the mapping, because its columns
        // stand in the order of the import columns.
        if (m_selectedTable && m_selectedTable->isCreationTable() && row < m_selectedTable->columns().size())
            return m_selectedTable->columns().at(row).name();
        return QString();
    }
    if (identifier == QLatin1String("ColumnType")) {
        if (!entry)
            return SkipTitle;
        const VTImportTableColumnModel* column = selectedColumnNamed(entry);
        return column ? column->dataTypeDisplay() : QString();
    }
    if (identifier == QLatin1String("AllowNull")) {
        const VTImportTableColumnModel* column = selectedColumnNamed(entry);
        return column && column->allowsNulls();
    }
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Unhandled Identifier was: %@"), identifier);
    return {};
}

void VTImportTableColumnMappingWindowController::setObjectValue(const QVariant& value, const QString& identifier, int row)
{
    if (row < 0 || row >= m_importColumns.size() || !m_selectedTable)
        return;
    // Rows are valid by the number of import columns, so the mapping must be at least that long
    // before it is written to.
    if (m_mappedToColumns.size() < m_importColumns.size())
        m_mappedToColumns.resize(m_importColumns.size());
    const bool newTable = m_selectedTable->isCreationTable();
    QList<VTImportTableColumnModel>& columns = m_selectedTable->columns();
    if (identifier == QLatin1String("targetColumn")) {
        const qsizetype item = value.toLongLong();
        // Item 0 is the skip item and item 2 is the column at index 1. An index out of range, or a
        // value that is no number and so reads as 0, skips the column too.
        if (item <= 0 || item > columns.size())
            m_mappedToColumns[row] = std::nullopt;
        else
            m_mappedToColumns[row] = columns.at(item - 1).name();
    } else if (identifier == QLatin1String("targetColumnText") && newTable && row < columns.size()) {
        // The old name has to be read before the rename, since it is what finds the mapping
        // entries to update. An entry left with it would name no column, and its type would come
        // out empty.
        const QString oldName = columns.at(row).name();
        const QString newName = value.toString();
        columns[row].setName(newName);
        for (std::optional<QString>& entry : m_mappedToColumns) {
            if (entry && *entry == oldName)
                entry = newName;
        }
    } else if (identifier == QLatin1String("ColumnType") && newTable && row < columns.size()) {
        columns[row].setDataTypeDisplay(value.toString());
    } else if (identifier == QLatin1String("AllowNull") && newTable && row < columns.size()) {
        columns[row].setAllowsNulls(value.toBool());
    }
    // The whole grid is refreshed because one edit can change other cells: a new target also
    // changes the type and the NULL box of its row.
    reloadGrid();
}

bool VTImportTableColumnMappingWindowController::shouldEditTableColumn(const QString& identifier, int) const
{
    if (identifier == QLatin1String("importColumn"))
        return false;
    // The type of an existing column is given by its table; for a new table it is a proposal the
    // user may change.
    if (identifier == QLatin1String("ColumnType"))
        return m_selectedTable && m_selectedTable->isCreationTable();
    return true;
}

bool VTImportTableColumnMappingWindowController::isCheckBoxEnabled(int) const
{
    return m_selectedTable && m_selectedTable->isCreationTable();
}

void VTImportTableColumnMappingWindowController::showTargetColumnPopup(bool popup)
{
    if (!m_columnMappingTableView || !m_gridModel)
        return;
    const int popupColumn = m_gridModel->columnOf(QStringLiteral("targetColumn"));
    const int textColumn = m_gridModel->columnOf(QStringLiteral("targetColumnText"));
    // Nothing is done if the wanted column is already shown and the other hidden, which leaves the
    // widths alone.
    if (m_columnMappingTableView->isColumnHidden(popup ? popupColumn : textColumn) == false
        && m_columnMappingTableView->isColumnHidden(popup ? textColumn : popupColumn))
        return;
    // Taken before the swap, because a hidden column reports a width of 0. The column that appears
    // then takes over the width of the one it replaces.
    const int shownWidth = m_columnMappingTableView->columnWidth(popup ? textColumn : popupColumn);
    m_columnMappingTableView->setColumnHidden(popup ? popupColumn : textColumn, false);
    m_columnMappingTableView->setColumnHidden(popup ? textColumn : popupColumn, true);
    if (shownWidth > 0)
        m_columnMappingTableView->setColumnWidth(popup ? popupColumn : textColumn, shownWidth);
}

void VTImportTableColumnMappingWindowController::reloadGrid()
{
    if (m_gridModel)
        m_gridModel->reload();
}

void VTImportTableColumnMappingWindowController::onImportTableChanged()
{
    updateImportTable();
}

void VTImportTableColumnMappingWindowController::onCreateNewTable()
{
    QStringList descriptions;
    for (const VTDataTypeDetectorResult& result : VTDataTypeDetector::typesForDataRows(m_dataRows))
        descriptions.append(result.description());
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Estimated data types: %@"),
                                             QStringLiteral("(%1)").arg(descriptions.join(QStringLiteral(", "))));
}

void VTImportTableColumnMappingWindowController::onCancel()
{
    endSheetWithReturnCode(0);
}

void VTImportTableColumnMappingWindowController::onOK()
{
    if (!m_selectedTable)
        return;
    // Checked before anything is created or written, so a refusal leaves the database as it was
    // and the sheet open for correction.
    if (const auto shared = sharedTarget(m_mappedToColumns, nameRules())) {
        // The entry read for the message holds a name, as sharedTarget reports mapped columns and
        // passes over skipped ones.
        VTErrorAlert::showSheetModalForWindow(
            this, VTError(QStringLiteral("import"), 0,
                          vtFormat(QStringLiteral("The import columns \u201C%@\u201D and \u201C%@\u201D are both mapped to "
                                                  "the column \u201C%@\u201D. Map each to a column of its own, or skip one."),
                                   m_importColumns.value(shared->first), m_importColumns.value(shared->second),
                                   *m_mappedToColumns.at(shared->second))));
        return;
    }
    // Each entry's type travels with its name, so an insert that pairs types with names
    // by position sees the type of the column it writes.
    QStringList columnTypes;
    // A skipped column adds an empty type, which keeps the list in step with the import columns:
    // "id", skipped, "name" could give "INT", "", "TEXT".
    for (const std::optional<QString>& entry : std::as_const(m_mappedToColumns)) {
        const VTImportTableColumnModel* column = selectedColumnNamed(entry);
        columnTypes.append(column ? column->dataTypeDisplay() : QString());
    }
    if (!m_selectedTable->isCreationTable()) {
        runImport(columnTypes);
        return;
    }

    const VTDatabaseClientClass& clientClass = m_dbConnectionDetails->databaseClientClass();
    QStringList definitions;
    // One definition per column, in the form the creation sheet expects, such as "id INT NOT
    // NULL". The name is quoted where the engine requires it; the type goes in as shown in the
    // grid.
    for (const VTImportTableColumnModel& column : m_selectedTable->columns()) {
        definitions.append(vtFormat(QStringLiteral("%@ %@%@"), clientClass.escapeTableNameIfRequired(column.name()),
                                    column.dataTypeDisplay(),
                                    column.allowsNulls() ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL")));
    }
    std::unique_ptr<CreateTableWindowController> creator =
        m_importHelper->createTableWindowController(definitions, m_dbConnectionDetails);
    m_createTableWindowController = creator.release();
    // The callback asks the sheet for the created table's name and schema, so it must notice if
    // the sheet has been deleted; it then stops, as it does after a cancel.
    QPointer<CreateTableWindowController> sheet = m_createTableWindowController;
    sheet->beginSheetModalForWindow(this, [this, sheet, columnTypes](qint64 returnCode) {
        if (returnCode != 1 || !sheet)
            return;
        // runImport takes its target from the selected table's name, so the name under which the
        // table was really created has to be stored first.
        m_selectedTable->setName(sheet->createdTableName());
        // From now on the table counts as existing. If the import fails and the user confirms
        // again, onOK goes straight to the import and does not create the table a second time.
        m_selectedTable->setIsCreationTable(false);
        const VTDatabaseNotificationTable payload(m_dbConnectionDetails, sheet->createdTableSchemaName(),
                                                  sheet->createdTableName());
        // Posted before the import, because the table exists whether or not the rows go in.
        VTNotificationCenter::defaultCenter().post(VTDatabaseNotificationTable::TableAddedNotificationName, &payload);
        runImport(columnTypes);
    });
}

void VTImportTableColumnMappingWindowController::runImport(const QStringList& columnTypes)
{
    auto* progress = new ProgressWindowController(this);
    m_progressWindowController = progress;
    progress->setLabelString(tr("Importing Data, please wait."));
    progress->beginSheetModalForWindow(this, {});
    progress->setProgress(0);

    // The background step works on copies, so nothing of the sheet is read off the main
    // thread.
    const std::shared_ptr<DatabaseImportHelper> helper = m_importHelper;
    const std::shared_ptr<DatabaseConnectionDetails> details = m_dbConnectionDetails;
    const QList<QVariantList> rows = m_dataRows;
    const QStringList names = m_importColumns;
    const ColumnMapping mapping = m_mappedToColumns;
    const QString table = m_selectedTable->name();
    QPointer<VTImportTableColumnMappingWindowController> self(this);
    QPointer<ProgressWindowController> progressSheet(progress);
    // The job uses the locals above and the columnTypes argument, which are captured by value; it
    // reads no member, so the sheet itself is not captured.
    VTDispatch::global([=] {
        // Progress is posted to the main thread, since widgets may not be touched from this one.
        const VTError error = helper->doImport(details, rows, names, columnTypes, mapping, table, [progressSheet](double percentage) {
            // The sheet is looked at only on the main thread, where it may have gone.
            VTDispatch::main([progressSheet, percentage] {
                if (progressSheet)
                    progressSheet->setProgress(percentage);
            });
        });
        VTDispatch::main(
            [self, progressSheet, error] {
                // The progress sheet is closed before the outcome is handled, so that it does not
                // stand over the error alert or outlast this sheet.
                if (progressSheet)
                    progressSheet->endSheetWithReturnCode(0);
                if (!self)
                    return;
                // An error leaves the mapping sheet open, so the user can change the mapping and
                // try again; success ends it with 1, while onCancel ends it with 0.
                if (error.isSet())
                    VTErrorAlert::showSheetModalForWindow(self, error);
                else
                    self->endSheetWithReturnCode(1);
            },
            nullptr);
    });
}
