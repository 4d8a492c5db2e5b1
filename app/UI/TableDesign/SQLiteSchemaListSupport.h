#pragma once

#include <QString>

#include <functional>
#include <memory>

class QAbstractItemModel;
class QTableView;
class QWidget;
class SQLiteDocument;
class SQLiteTable;

// What the Schema tab's index, foreign-key and trigger lists share: their table view,
// and the two ways they apply an edit at once through the document's rebuild.
class SQLiteSchemaListSupport
{
public:
    SQLiteSchemaListSupport() = delete;

    // A read-only list of whole rows, one selected at a time, without row numbers.
    [[nodiscard]] static QTableView* makeListView(const QString& objectName, QAbstractItemModel* model,
                                                  QWidget* parent);
    // -1 when none is.
    [[nodiscard]] static int selectedRow(const QTableView* view);
    // Whether an edit of the list can be applied to `table`: a table the rebuild can
    // keep whole, as the column grid decides. A view's triggers are made again without
    // a rebuild, so `viewsToo` lets a view through.
    [[nodiscard]] static bool canApplyEdits(const SQLiteTable* table, bool viewsToo);
    // Rebuilds `live` into the working copy, which takes a process-unique name for the
    // rebuild; `success` runs once the database has it.
    static void rebuildFromWorkingCopy(SQLiteDocument& document, const std::shared_ptr<SQLiteTable>& live,
                                       const std::shared_ptr<SQLiteTable>& workingCopy, std::function<void()> success);
    // Rebuilds `live` into a copy made when the rebuild runs, with `remove` applied to it;
    // once the database has it, `remove` is applied to `live` too (the model the other
    // views share) and then `success` runs.
    static void removeAtOnce(SQLiteDocument& document, const std::shared_ptr<SQLiteTable>& live,
                             const std::function<void(SQLiteTable&)>& remove, std::function<void()> success);
};
