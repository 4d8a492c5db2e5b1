/*
 * Builds tables in memory, sets the process's preferences to known values and reads a tree back
 * through the rows its outline shows. A test makes a TreePreferences first, then the controller,
 * fills it with makeTable results and finds rows by title to click or inspect. The preferences and
 * the message log act on the whole process, so their objects undo their changes in their
 * destructors and must end in the reverse order of their making.
 */
#pragma once
// Schema models made in memory and a database tree over them, with what its delegate
// heard and what QAbstractItemModelTester found.

#include "ApplicationPreferences.h"
#include "DatabaseTreeViewDelegate.h"
#include "SQLiteDatabaseTreeModel.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SourceListItem.h"

#include <QAbstractItemModelTester>
#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace TreeTestSupport {

struct Column
{
    QString name;
    bool primaryKey = false;
};

// Without a `rowCount` the table is handed an empty optional, which differs from a count of 0. The
// default column list is a single primary key "id".
inline std::shared_ptr<SQLiteTable> makeTable(const QString& name, const QList<Column>& columns = {{"id", true}},
                                              std::optional<qint64> rowCount = std::nullopt, bool isView = false)
{
    auto table = std::make_shared<SQLiteTable>();
    table->setName(name);
    table->setIsView(isView);
    table->setRowCount(rowCount);
    QList<std::shared_ptr<SQLiteTableColumn>> models;
    for (const Column& column : columns) {
        auto model = std::make_shared<SQLiteTableColumn>();
        model->setName(column.name);
        model->setIsPrimaryKey(column.primaryKey);
        model->setParentTable(table);
        models << model;
    }
    table->setColumns(models);
    return table;
}

// The selection changes the tree reported, as "name" or "-" for none.
class RecordingDelegate : public DatabaseTreeViewDelegate
{
public:
    void databaseTreeViewSelectedItemChanged(SQLiteDatabaseTreeViewController*,
                                             const std::shared_ptr<SourceListItem>& item) override
    {
        heard << (item ? item->title() : QStringLiteral("-"));
        lastItem = item;
    }
    QStringList heard;
    // Holding the item shared keeps it alive for the test even if the tree lets go of it.
    std::shared_ptr<SourceListItem> lastItem;
};

// Collects the failures QAbstractItemModelTester reports while it lives.
class ModelTesterLog
{
public:
    ModelTesterLog()
    {
        // The list is shared by the process: a new log empties it, even while another log lives.
        QMutexLocker locker(&mutex());
        failures().clear();
        m_previous = qInstallMessageHandler(&ModelTesterLog::handler);
    }
    ~ModelTesterLog() { qInstallMessageHandler(m_previous); }
    static QStringList taken()
    {
        QMutexLocker locker(&mutex());
        // A copy is answered and the list stays as it is, so a second call gives the same failures
        // again.
        return failures();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Hears testers that report by warning, which use the category "qt.modeltest". The
        // category may be null, so it is tested first. Other messages are not passed on to the
        // previous handler while this one is installed.
        if (type != QtDebugMsg && context.category && QLatin1String(context.category) == QLatin1String("qt.modeltest")) {
            QMutexLocker locker(&mutex());
            failures() << message;
        }
    }
    // Static, because a Qt message handler is a plain function and has no object to keep the list
    // in.
    static QStringList& failures()
    {
        static QStringList list;
        return list;
    }
    static QMutex& mutex()
    {
        static QMutex lock;
        return lock;
    }
    QtMessageHandler m_previous = nullptr;
};

// Keeps the tree preferences of the process as they were.
class TreePreferences
{
public:
    // The initialisers save the current values before the body overwrites them.
    TreePreferences()
        : m_systemTables(prefs().enableSystemTables()), m_columns(prefs().displayColumnsInTreeView()),
          m_counts(prefs().enableTableRowCounts())
    {
        prefs().setEnableSystemTables(false);
        prefs().setDisplayColumnsInTreeView(true);
        prefs().setEnableTableRowCounts(true);
    }
    ~TreePreferences()
    {
        prefs().setEnableSystemTables(m_systemTables);
        prefs().setDisplayColumnsInTreeView(m_columns);
        prefs().setEnableTableRowCounts(m_counts);
    }
    static ApplicationPreferences& prefs() { return ApplicationPreferences::sharedInstance(); }

private:
    bool m_systemTables;
    bool m_columns;
    bool m_counts;
};

// The shown rows, each indented by two spaces a level, from the top.
inline QStringList shownRows(SQLiteDatabaseTreeViewController& tree)
{
    QStringList rows;
    VTOutlineView* outline = tree.outlineView();
    for (int row = 0; row < outline->numberOfRows(); ++row) {
        const QModelIndex index = outline->itemAtRow(row);
        int depth = 0;
        // The invisible root is an invalid index and ends the climb, so a top row has depth 0 and
        // a row with two ancestors gets four spaces.
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            ++depth;
        rows << QString(depth * 2, QLatin1Char(' ')) + index.data().toString();
    }
    return rows;
}

// The index of the shown row titled `title` (under the table `table` when given).
inline QModelIndex rowTitled(SQLiteDatabaseTreeViewController& tree, const QString& title,
                             const QString& table = QString())
{
    VTOutlineView* outline = tree.outlineView();
    // Only rows the outline shows are searched, and the first match from the top wins. With
    // `table` given the direct parent must have that title, which tells the "id" of one table from
    // that of another. No match gives an invalid index.
    for (int row = 0; row < outline->numberOfRows(); ++row) {
        const QModelIndex index = outline->itemAtRow(row);
        if (index.data().toString() != title)
            continue;
        if (table.isEmpty() || index.parent().data().toString() == table)
            return index;
    }
    return {};
}

// Selects the row as a click would.
inline void clickRow(SQLiteDatabaseTreeViewController& tree, const QModelIndex& index)
{
    VTOutlineView* outline = tree.outlineView();
    // The index is turned into its present row number here; no mouse event is sent.
    outline->selectRowIndexes({outline->rowForItem(index)}, false);
}

} // namespace TreeTestSupport
