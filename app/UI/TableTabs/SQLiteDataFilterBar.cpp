/*
 * Turns the rows of a condition editor into a stored clause with its parameter values, and sizes,
 * shows and hides the bar that holds that editor. loadSplitView and loadControls build the widgets
 * and must both run before initializeFiltering, which fills the editor for the tab's current
 * table. Applying and clearing take the same path: they change the FilterDetails entry of the
 * table, then ask the tab to reload. Changes in the number of editor rows come back by signal and
 * resize the bar while it is shown.
 */
#include "SQLiteDataFilterBar.h"
#include "AppLog.h"

#include "FilterRowTemplate.h"
#include "FilterRowsEditor.h"
#include "SQLiteDataViewController.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTFormat.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVariantAnimation>

#include <spdlog/spdlog.h>

using AppLog::logInfo;

namespace {

using Operator = FilterRowTemplate::Operator;

// The operators of the Data tab and the titles the table model turns into SQL.
const QList<std::pair<Operator, QString>>& operatorTitles()
{
    // The order counts too: rowTemplates hands the operators to the editor in this sequence. An
    // operator added here needs a title that the table model's clause generation knows.
    static const QList<std::pair<Operator, QString>> titles{
        {Operator::Contains, QStringLiteral("like")},
        {Operator::LessThan, QStringLiteral("is less than")},
        {Operator::LessThanOrEqualTo, QStringLiteral("is less than or equal to")},
        {Operator::GreaterThan, QStringLiteral("is greater than")},
        {Operator::GreaterThanOrEqualTo, QStringLiteral("is greater than or equal to")},
        {Operator::EqualTo, QStringLiteral("is")},
        {Operator::NotEqualTo, QStringLiteral("is not")},
    };
    return titles;
}

// Searches the list from the front; an operator that is not in it gives a null string.
QString titleOfOperator(Operator op)
{
    for (const auto& [each, title] : operatorTitles()) {
        if (each == op)
            return title;
    }
    return {};
}

// A null table gives an empty list, the same as a table without columns, so initializeFiltering
// handles both cases with one test.
QStringList columnNamesOf(const SQLiteTable* table)
{
    QStringList names;
    if (table) {
        for (const std::shared_ptr<SQLiteTableColumn>& column : table->columns())
            names.append(column->name());
    }
    return names;
}

} // namespace

// The tab is also the QObject parent, so the bar is destroyed with it and m_tab can be a plain
// pointer.
SQLiteDataFilterBar::SQLiteDataFilterBar(SQLiteDataViewController* tab)
    : QObject(tab), m_tab(tab)
{
}

SQLiteDataFilterBar::~SQLiteDataFilterBar() = default;

QWidget* SQLiteDataFilterBar::filterView() const
{
    return m_filterView;
}

// Puts the bar at index 0 and `dataView` at index 1; setFrames relies on this order when it sets
// the sizes. The bar starts hidden and is sized on its first expansion.
QSplitter* SQLiteDataFilterBar::loadSplitView(QWidget* dataView, QWidget* parent)
{
    m_dataSplitView = new QSplitter(Qt::Vertical, parent);
    m_dataSplitView->setObjectName(QStringLiteral("dataSplitView"));
    m_dataSplitView->setChildrenCollapsible(false);
    m_filterView = new QScrollArea(m_dataSplitView);
    m_filterView->setObjectName(QStringLiteral("filterView"));
    m_filterView->setFrameShape(QFrame::NoFrame);
    // Lets the editor follow the width of the scroll area; without it the editor would keep its
    // own size.
    m_filterView->setWidgetResizable(true);
    m_filterView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filterView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filterPredicateEditor = new FilterRowsEditor();
    m_filterPredicateEditor->setObjectName(QStringLiteral("filterPredicateEditor"));
    // The scroll area takes ownership of the editor, which is why it was made without a parent.
    m_filterView->setWidget(m_filterPredicateEditor);
    connect(m_filterPredicateEditor, &FilterRowsEditor::rowsDidChange, this, &SQLiteDataFilterBar::ruleEditorRowsDidChange);
    connect(m_filterPredicateEditor, &FilterRowsEditor::returnKeyPressed, this, &SQLiteDataFilterBar::onApplyFilter);
    m_dataView = dataView;
    m_dataSplitView->addWidget(m_filterView);
    m_dataSplitView->addWidget(dataView);
    // With stretch 0 for the bar and 1 for the grid, a taller window gives its extra height to the
    // grid.
    m_dataSplitView->setStretchFactor(0, 0);
    m_dataSplitView->setStretchFactor(1, 1);
    m_filterView->hide();
    return m_dataSplitView;
}

// Apply and Clear start hidden, like the bar; expandFilterView and collapseFilterView show and
// hide them together with it.
QWidget* SQLiteDataFilterBar::loadControls(QWidget* parent)
{
    auto* controls = new QWidget(parent);
    auto* layout = new QHBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_filterSegmentedControl = new QToolButton(controls);
    m_filterSegmentedControl->setText(QStringLiteral("Filter"));
    m_filterSegmentedControl->setToolTip(QStringLiteral("Show or hide the filter"));
    m_filterSegmentedControl->setCheckable(true);
    m_applySegmentedControl = new QToolButton(controls);
    m_applySegmentedControl->setText(QStringLiteral("Apply"));
    m_applySegmentedControl->setToolTip(QStringLiteral("Apply the filter"));
    m_clearSegmentedControl = new QToolButton(controls);
    m_clearSegmentedControl->setText(QStringLiteral("Clear"));
    m_clearSegmentedControl->setToolTip(QStringLiteral("Show all rows again"));
    m_applySegmentedControl->hide();
    m_clearSegmentedControl->hide();
    layout->addWidget(m_filterSegmentedControl);
    layout->addWidget(m_applySegmentedControl);
    layout->addWidget(m_clearSegmentedControl);
    // clicked is sent for the user's clicks but not for setChecked, so the code can set the
    // button's state without running onFilter again.
    connect(m_filterSegmentedControl, &QToolButton::clicked, this, &SQLiteDataFilterBar::onFilter);
    connect(m_applySegmentedControl, &QToolButton::clicked, this, &SQLiteDataFilterBar::onApplyFilter);
    connect(m_clearSegmentedControl, &QToolButton::clicked, this, &SQLiteDataFilterBar::onClearFilter);
    return controls;
}

FilterDetails& SQLiteDataFilterBar::filterDetailsForTableNamed(const QString& tableName)
{
    VT_ASSERT(!tableName.isNull(), "TableName is nil");
    // Inserts an empty entry for a new name. The reference points into the hash, so don't keep it
    // across a call that may insert another table or across forgetAllTables.
    return m_tableFiltersDetails[tableName];
}

// Stores only the editor's rows; the applied clause and the visible flag of the entry stay as they
// are. A null name is skipped here, before it could reach the assertion in
// filterDetailsForTableNamed.
void SQLiteDataFilterBar::saveConditions(const QString& tableName)
{
    if (m_filterPredicateEditor && !tableName.isNull())
        filterDetailsForTableNamed(tableName).setPredicate(m_filterPredicateEditor->objectValue());
}

QMap<QString, QString> SQLiteDataFilterBar::formattingDictionary(const QStringList& columnNames)
{
    // Operator words of the key and their titles; the ones the template does not offer
    // are there but never shown.
    static const QList<std::pair<QString, QString>> words{
        {QStringLiteral("is"), QStringLiteral("is")},
        {QStringLiteral("is not"), QStringLiteral("is not")},
        {QStringLiteral("contains"), QStringLiteral("like")},
        {QStringLiteral("begins with"), QStringLiteral("begins with")},
        {QStringLiteral("ends with"), QStringLiteral("ends with")},
        {QStringLiteral("is like"), QStringLiteral("is like")},
        {QStringLiteral("like"), QStringLiteral("like")},
        {QStringLiteral("in"), QStringLiteral("in")},
        {QStringLiteral("matches"), QStringLiteral("matches")},
        {QStringLiteral("is greater than"), QStringLiteral("is greater than")},
        {QStringLiteral("is greater than or equal to"), QStringLiteral("is greater than or equal to")},
        {QStringLiteral("is less than"), QStringLiteral("is less than")},
        {QStringLiteral("is less than or equal to"), QStringLiteral("is less than or equal to")},
    };
    QMap<QString, QString> dictionary;
    for (const QString& name : columnNames) {
        for (const auto& [word, title] : words) {
            // For a column "age" and the word "contains" this maps "%[age]@ %[contains]@ %@" to
            // "%1$[age]@ %2$[like]@ %3$@". The parts are joined with + because QString::arg would
            // take the "%1" and "%2" of the text as its own place markers.
            dictionary.insert(QStringLiteral("%[") + name + QStringLiteral("]@ %[") + word + QStringLiteral("]@ %@"),
                              QStringLiteral("%1$[") + name + QStringLiteral("]@ %2$[") + title
                                  + QStringLiteral("]@ %3$@"));
        }
    }
    return dictionary;
}

QList<std::shared_ptr<FilterRowTemplate>> SQLiteDataFilterBar::rowTemplates(const QStringList& columnNames)
{
    QList<Operator> operators;
    for (const auto& [op, title] : operatorTitles())
        operators.append(op);
    auto columns = std::make_shared<FilterRowTemplate>(columnNames, FilterRowTemplate::ValueType::String, operators,
                                                       FilterRowTemplate::CaseInsensitive
                                                           | FilterRowTemplate::DiacriticInsensitive);
    columns->setValueWidth(ValueWidth);
    // The compound template lists Or before And; updateFiltering later tells them apart by the
    // text shown in the row.
    return {std::make_shared<FilterRowTemplate>(
                QList{FilterRowTemplate::CompoundType::Or, FilterRowTemplate::CompoundType::And}),
            columns};
}

// Rebuilds the editor for the tab's current table and restores its conditions and visibility
// without animation. It starts no read. The rows of the table shown before are dropped here, so
// saveConditions must have been called for that table first.
void SQLiteDataFilterBar::initializeFiltering()
{
    VT_ASSERT_MAIN_THREAD();
    if (!m_filterPredicateEditor)
        return;
    m_filterPredicateEditor->removeAllRows();
    const std::shared_ptr<SQLiteTable>& table = m_tab->table();
    const QStringList columns = columnNamesOf(table.get());
    m_filterPredicateEditor->setFormattingDictionary(formattingDictionary(columns));
    // No table or no columns: there is nothing to filter by, so the button is disabled and the bar
    // hidden. The table's remembered filterVisible is not changed.
    if (columns.isEmpty()) {
        m_filterSegmentedControl->setChecked(false);
        m_filterSegmentedControl->setEnabled(false);
        collapseFilterView(false);
        return;
    }
    m_filterPredicateEditor->setRowTemplates(rowTemplates(columns));
    // The table can't be null here, since a null table gives no column names and has returned
    // above.
    FilterDetails& details = filterDetailsForTableNamed(table->name());
    // Conditions put away earlier come back as they were; a table without any starts with one
    // fresh row.
    if (details.predicate())
        m_filterPredicateEditor->setObjectValue(*details.predicate());
    else
        m_filterPredicateEditor->addRow();
    m_filterSegmentedControl->setEnabled(true);
    if (details.filterVisible()) {
        m_filterSegmentedControl->setChecked(true);
        expandFilterView(false);
    } else {
        m_filterSegmentedControl->setChecked(false);
        collapseFilterView(false);
    }
}

// Decides by the bar's own state, not by the button's, and then sets the button to match. Hiding
// also clears the applied filter and reloads, while the conditions stay in the editor for the next
// time.
void SQLiteDataFilterBar::onFilter()
{
    const std::shared_ptr<SQLiteTable>& table = m_tab->table();
    if (!table || !m_filterView)
        return;
    FilterDetails& details = filterDetailsForTableNamed(table->name());
    // isHidden tells whether the bar itself was hidden; isVisible would also be false while a
    // parent, such as the whole tab, is not shown.
    if (m_filterView->isHidden()) {
        details.setFilterVisible(true);
        logInfo(QStringLiteral("Displaying Filters"));
        expandFilterView(true);
        m_filterSegmentedControl->setChecked(true);
    } else {
        details.setFilterVisible(false);
        clearFilter();
        logInfo(QStringLiteral("Hiding Filters"));
        collapseFilterView(false);
        m_filterSegmentedControl->setChecked(false);
    }
}

void SQLiteDataFilterBar::onApplyFilter()
{
    logInfo(QStringLiteral("Apply filter called"));
    updateFiltering();
}

// Collects the condition rows into three parallel lists, where one index stands for one condition.
// With the rows Any, name contains "ab" and age is greater than "3", the lists are {name, age},
// {like, is greater than} and {ab, 3}, joined by "OR".
void SQLiteDataFilterBar::updateFiltering()
{
    logInfo(QStringLiteral("Updating filter"));
    const std::shared_ptr<SQLiteTable>& table = m_tab->table();
    if (!table || !m_filterView)
        return;
    // A hidden bar means no filter, so applying then clears and reloads instead of using
    // conditions the user can't see.
    if (m_filterView->isHidden()) {
        clearFilter();
        return;
    }
    QStringList columns;
    QStringList conditions;
    QVariantList values;
    bool any = false;
    for (int row = 0; row < m_filterPredicateEditor->numberOfRows(); ++row) {
        // A compound row adds no condition, it only sets the joining word. One word joins the
        // whole clause: if there were several such rows the last would decide, and with none it is
        // "AND".
        if (m_filterPredicateEditor->isCompoundRow(row)) {
            any = m_filterPredicateEditor->displayValues(row).value(0).compare(QLatin1String("Any"), Qt::CaseInsensitive) == 0;
            continue;
        }
        // The column's own name and the operator's fixed title, whatever the menus show.
        columns.append(m_filterPredicateEditor->keyPathOfRow(row));
        conditions.append(titleOfOperator(m_filterPredicateEditor->operatorOfRow(row)));
        values.append(m_filterPredicateEditor->valueText(row));
    }
    FilterDetails& details = filterDetailsForTableNamed(table->name());
    if (columns.isEmpty()) {
        // No condition is no filter (a bare "WHERE " would only make the read fail).
        details.setAppliedFilter(QString());
        details.setAppliedFilterParameter({});
    } else {
        QVariantMap parameters;
        // The clause and its parameters belong together: generateClauseWith fills the map for the
        // names it puts into the clause, so both must be stored before the reload below reads
        // them.
        details.setAppliedFilter(table->generateClauseWith(columns, conditions, values, &parameters,
                                                           any ? QStringLiteral("OR") : QStringLiteral("AND")));
        details.setAppliedFilterParameter(parameters);
    }
    m_tab->reloadData();
}

// Leaves the bar open and its conditions in place, so Apply can bring the same filter back.
void SQLiteDataFilterBar::onClearFilter()
{
    clearFilter();
}

// Drops the applied clause and reloads. If exactly one cell was selected, its row is looked for
// among the unfiltered rows and the cell is selected again.
void SQLiteDataFilterBar::clearFilter()
{
    logInfo(QStringLiteral("Clear filter called"));
    const std::shared_ptr<SQLiteTable> table = m_tab->table();
    if (!table)
        return;
    VTResultsTableView* grid = m_tab->grid() ? m_tab->grid()->resultsTableView() : nullptr;
    QVariantList remembered;
    VTRowAndCol cell;
    // The row is remembered by its values, since its number changes with the filter: row 2 of the
    // filtered rows may be row 57 of all rows. Without a single selected cell the list stays empty
    // and nothing is restored.
    if (grid && grid->selectedCellCount() == 1) {
        cell = grid->selectedCells().constFirst();
        const VTResultSetTableModel* model = m_tab->grid()->model();
        for (int column = 0; column < model->columnCount(); ++column)
            remembered.append(model->value(cell.row(), column));
    }
    FilterDetails& details = filterDetailsForTableNamed(table->name());
    details.setAppliedFilter(QString());
    details.setAppliedFilterParameter({});
    if (!remembered.isEmpty()) {
        // The rows come back on the main thread after the read; the cell is found then.
        auto connection = std::make_shared<QMetaObject::Connection>();
        // The name is kept to recognise the table later, as the tab may show another one by the
        // time the rows arrive.
        const QString tableName = table->name();
        const QPointer<SQLiteDataViewController> tab(m_tab);
        *connection = connect(m_tab, &SQLiteDataViewController::rowsShown, this,
                              [tab, connection, remembered, cell, tableName](bool succeeded) {
            // Disconnects before anything else, so the handler runs for one read only. The handle
            // is in a shared pointer because the lambda is built before connect returns it. After
            // a failed read or a change of table the selection is given up.
            QObject::disconnect(*connection);
            if (!tab || !succeeded || !tab->table() || tab->table()->name() != tableName)
                return;
            VTResultSetTableModel* model = tab->grid()->model();
            const qsizetype rows = model->availableRowCount();
            for (qsizetype row = 0; row < rows; ++row) {
                // With a different number of columns no row can match, and nothing is selected.
                // Otherwise the values are compared until the first difference; of several equal
                // rows the first one is taken.
                bool same = model->columnCount() == remembered.size();
                for (int column = 0; same && column < remembered.size(); ++column)
                    same = model->value(row, column) == remembered.at(column);
                if (!same)
                    continue;
                logInfo(vtFormat("Found selection row at index %ld", qint64(row)));
                // The match may lie beyond the rows the model has handed to the view. With 256
                // rows fetched and a match at 700, this goes on until rowCount is at least 701 or
                // no more can be fetched.
                while (model->rowCount() <= row && model->canFetchMore({}))
                    model->fetchMore({});
                VTResultsTableView* table = tab->grid()->resultsTableView();
                table->fixTableScrollPosition();
                table->selectRow(row, cell.col());
                const QPointer<VTResultsTableView> shown(table);
                VTDispatch::after(ScrollToSelectionDelay, [shown, row, column = cell.col()] {
                    // The grid may have been destroyed during the delay; the QPointer is null
                    // then.
                    if (!shown)
                        return;
                    shown->scrollTo(shown->model()->index(int(row), int(column)));
                    shown->viewport()->update();
                }, table);
                return;
            }
        });
    }
    // Must come after the connect above, or rowsShown of this very read could be missed.
    m_tab->reloadData();
    if (grid)
        grid->viewport()->update();
}

// With three rows of 25 pixels the bar is 3 * 25 - 1 = 74 high; in a split view of 400 with a
// handle of 5 the grid gets 400 - 74 - 5 = 321. From the eleventh row on the height no longer
// grows. Without a split view both frames are null.
std::pair<QRect, QRect> SQLiteDataFilterBar::calculateFilterFrame() const
{
    if (!m_dataSplitView)
        return {};
    const int rows = std::min(m_filterPredicateEditor->numberOfRows(), MaximumShownRows);
    const int height = std::max(0, m_filterPredicateEditor->rowHeight() * rows - 1);
    const QRect current = m_filterView->geometry();
    const QRect filter(current.x(), current.y(), current.width(), height);
    const QRect data(0, 0, m_dataSplitView->width(),
                     m_dataSplitView->height() - height - m_dataSplitView->handleWidth());
    return {filter, data};
}

// Keeps the divider between one row and the full height of the rows, at most
// MaximumDividerPosition - 1. With rows of 25 pixels, three rows allow 25 to 74 and twelve rows 25
// to 299.
void SQLiteDataFilterBar::updateDividerLimits()
{
    const int rowHeight = m_filterPredicateEditor->rowHeight();
    const int editorHeight = rowHeight * m_filterPredicateEditor->numberOfRows();
    m_filterView->setMinimumHeight(rowHeight);
    m_filterView->setMaximumHeight(std::max(rowHeight, std::min(MaximumDividerPosition, editorHeight) - 1));
    // The bar is a point short of its rows (the last row's margin); only rows beyond
    // the bar's height need the scroll bar.
    const bool overflows = m_filterPredicateEditor->numberOfRows() > MaximumShownRows
                           || editorHeight > MaximumDividerPosition;
    m_filterView->setVerticalScrollBarPolicy(overflows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Moves the divider to the height from calculateFilterFrame, at once or in steps from the present
// size.
void SQLiteDataFilterBar::setFrames(bool animated)
{
    // An animation still running would go on setting sizes towards its old target.
    if (m_animation)
        m_animation->stop();
    // The limits go first, because the splitter holds each size within the widget's minimum and
    // maximum; with the old limits a new row would find no room.
    updateDividerLimits();
    const int target = calculateFilterFrame().first.height();
    const int total = m_dataSplitView->height();
    const auto apply = [this, total](int filterHeight) {
        // Animation steps call this later, so the split view is checked each time.
        if (m_dataSplitView)
            m_dataSplitView->setSizes({filterHeight, std::max(0, total - filterHeight)});
    };
    if (!animated) {
        apply(target);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(AnimationMilliseconds);
    animation->setStartValue(m_dataSplitView->sizes().value(0));
    animation->setEndValue(target);
    connect(animation, &QVariantAnimation::valueChanged, this, [apply](const QVariant& value) { apply(value.toInt()); });
    m_animation = animation;
    // The animation deletes itself when it stops, and the QPointer m_animation then becomes null.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SQLiteDataFilterBar::expandFilterView(bool animated)
{
    if (!m_filterView)
        return;
    // Shown before it is sized, as a splitter gives no room to a hidden widget.
    m_filterView->show();
    m_applySegmentedControl->show();
    m_clearSegmentedControl->show();
    // Records the count this size is made for, so that ruleEditorRowsDidChange acts only on a
    // later change.
    m_previousPredicateRowCount = m_filterPredicateEditor->numberOfRows();
    setFrames(animated);
    m_dataSplitView->update();
}

// The argument is ignored: collapsing is always immediate. Neither the applied filter nor the
// remembered visibility changes here; onFilter takes care of both.
void SQLiteDataFilterBar::collapseFilterView(bool)
{
    if (!m_filterView)
        return;
    if (m_animation)
        m_animation->stop();
    m_applySegmentedControl->hide();
    m_clearSegmentedControl->hide();
    // A hidden bar takes no room and the split view hides its divider.
    m_filterView->hide();
    m_dataSplitView->update();
}

// Only a different number of rows leads to a new size; a signal with the same count is ignored.
// While the bar is hidden the count is just noted, and expandFilterView sizes the bar when it is
// shown.
void SQLiteDataFilterBar::ruleEditorRowsDidChange()
{
    if (!m_filterPredicateEditor || m_filterPredicateEditor->numberOfRows() == m_previousPredicateRowCount)
        return;
    m_previousPredicateRowCount = m_filterPredicateEditor->numberOfRows();
    if (m_filterView && !m_filterView->isHidden())
        setFrames(true);
}
