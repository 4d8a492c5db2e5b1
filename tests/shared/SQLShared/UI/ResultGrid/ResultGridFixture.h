/*
 * Puts a live result grid on screen for tests. record() makes a result from column names and rows,
 * Grid hands it to a view controller with an optional helper, and the accessors read what the
 * model and table then show. Result and helper go in before loadView(), so the view is built with
 * both in place.
 */
#pragma once
// A result grid on screen over a record of rows, with an engine helper that knows its
// keys at once.

#include "HeaderClick.h"
#include "ResultSetViewControllerHelper.h"
#include "VTDatabaseResultSet.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"

#include <QApplication>
#include <QHeaderView>

#include <memory>

namespace ResultGridFixture {

// An engine that knows its keys at once: the columns named in `keys`.
class KeyedHelper : public ResultSetViewControllerHelper
{
public:
    explicit KeyedHelper(QStringList keys) : ResultSetViewControllerHelper(nullptr), m_keys(std::move(keys)) {}
    // Nothing is reported from here: a test calls loadedPrimaryKeysForTable() on the controller
    // itself when the keys should take effect.
    void beginLoadingPrimaryKeys() override {}
    std::optional<QStringList> primaryKeyColumnNames() override { return m_keys; }
    int dataTypeForTableColumn(const QString&, const QVariant& object) override
    {
        return object.typeId() == QMetaType::QString ? Text : PlainValue;
    }

private:
    QStringList m_keys;
};

// With finished as false a test can go on replacing rows and updating the grid, as a run would.
inline std::shared_ptr<VTDatabaseResultSet> record(const QStringList& columns, const QList<QVariantList>& rows,
                                                   bool finished = true)
{
    auto set = std::make_shared<VTDatabaseResultSet>();
    set->setColumnNames(columns);
    set->setRows(VTResultRows(rows));
    set->setFinished(finished);
    return set;
}

struct Grid
{
    explicit Grid(std::shared_ptr<VTDatabaseResultSet> set, std::shared_ptr<ResultSetViewControllerHelper> helper = {})
    {
        controller.setResultSet(set);
        if (helper) {
            controller.setResultSetQueryDetails(helper);
            // The helper gets a bare pointer, which does not keep the result alive.
            helper->setResultSet(set.get());
            helper->setDelegate(&controller);
        }
        controller.loadView();
        controller.resize(800, 500);
        controller.show();
        // Lets the pending show and layout events run before a test measures or clicks.
        QApplication::processEvents();
    }

    [[nodiscard]] VTResultSetTableModel* model() const { return controller.model(); }
    [[nodiscard]] VTResultsTableView* table() const { return controller.resultsTableView(); }
    [[nodiscard]] QString text(int row, int column) const { return model()->index(row, column).data().toString(); }

    void clickHeader(int section) { TestSupport::clickHeaderSection(table()->horizontalHeader(), section); }

    VTResultSetViewController controller;
};

} // namespace ResultGridFixture
