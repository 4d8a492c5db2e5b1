// The tree's menus and schema actions in a real document window, on real database files.
#include "AlertTestSupport.h"
#include "ConfirmChangesWindowController.h"
#include "DatabaseTreeActions.h"
#include "RenameTableWindowController.h"
#include "TableDesignerWindowController.h"
#include "NewCSVVirtualTableViewController.h"
#include "VTFilePanel.h"
#include "DocumentWindowFixture.h"
#include "SQLiteChange.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"
#include "TreeTestSupport.h"
#include "VTOutlineView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QContextMenuEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace TreeTestSupport;

namespace {

// Orders reference customers (and customers' ids by a named column); a view and a
// trigger name customers.
const char* const ShopSchema = R"(
CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);
CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER REFERENCES customers(id) ON DELETE CASCADE, total REAL);
CREATE TABLE lonely(only_column TEXT);
CREATE VIEW big_customers AS SELECT name FROM customers WHERE id > 1;
CREATE TABLE audit(what TEXT);
CREATE TRIGGER customers_added AFTER INSERT ON customers BEGIN INSERT INTO audit VALUES ('added'); END;
INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bob');
INSERT INTO orders VALUES (10, 1, 5.0), (11, 2, 7.5), (12, 2, 1.0);
INSERT INTO lonely VALUES ('x');
)";

// Opens the shop database in a document window and works on its tree. Questions appear as alerts
// that the tests answer with press(), while sheets are either replaced through tree->sheets() or
// found on screen with shownSheet(). After an action, settle() has to run before the database or
// the tree is checked, because the work is queued.
class DatabaseTreeActionsTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        const QString path = dir.filePath(QStringLiteral("shop.db"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, QString::fromUtf8(ShopSchema)));
        openInWindow(path);
        // An assertion that fails inside a helper only leaves that helper, so the failure is
        // looked up here before doc is used.
        if (HasFatalFailure())
            return;
        tree = doc->databaseTreeViewController();
        ASSERT_NE(tree, nullptr);
    }

    // Clicks the row called `title`. For a column, `table` names its parent, which tells apart
    // columns of the same name, such as the id of customers and the id of orders.
    void select(const QString& title, const QString& table = QString())
    {
        // A column's row can be clicked only once its table is expanded.
        if (!table.isEmpty())
            tree->outlineView()->expand(rowTitled(*tree, table));
        const QModelIndex index = rowTitled(*tree, title, table);
        ASSERT_TRUE(index.isValid()) << title.toStdString();
        clickRow(*tree, index);
    }

    // The visible sheet of that kind on the document's window, if any.
    template<typename Sheet>
    Sheet* shownSheet()
    {
        for (Sheet* sheet : tree->windowForSheet()->findChildren<Sheet*>())
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    }

    // Presses the button titled `title` of the alert on screen.
    void press(const QString& title)
    {
        // The alert must already be up, since this does not wait for one.
        QMessageBox* alert = tree->actions()->currentAlert();
        ASSERT_NE(alert, nullptr);
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == title) {
                button->click();
                // Leaving here means the failure below is reached only when no button has that
                // title.
                return;
            }
        }
        FAIL() << "no button " << title.toStdString();
    }

    // Waits until the queued work ran and the schema was read again when it changed.
    void settle()
    {
        ASSERT_TRUE(TestSupport::pumpUntil([this] { return !tree->actions()->isBusy(); }));
        TestSupport::pumpEvents(50);
    }

    // Collects the first column of each row as text, so a count of three comes back as {"3"}. A
    // null cursor gives an empty list, the same as a statement without rows.
    QStringList query(const QString& sql)
    {
        QStringList values;
        auto cursor = doc->database()->executeQuery(sql);
        while (cursor && cursor->next())
            values << cursor->value(0).toString();
        return values;
    }

    // Empty when no alert is up, so a comparison with an expected message fails instead of
    // crashing.
    QString alertText()
    {
        QMessageBox* alert = tree->actions()->currentAlert();
        return alert ? alert->text() : QString();
    }

    TreePreferences preferences;
    QTemporaryDir dir;
    SQLiteDatabaseTreeViewController* tree = nullptr;
};

// Looks an action up by its object name, not by the label the user sees. Returns null if the menu
// has no such action.
QAction* item(QMenu* menu, const QString& name)
{
    return menu->findChild<QAction*>(name);
}

} // namespace

TEST_F(DatabaseTreeActionsTest, RightClicksSelectTheirRowAndAnswerItsMenu)
{
    VTOutlineView* outline = tree->outlineView();
    // Builds the event and hands it straight to the tree, so the chosen menu is returned without
    // being opened. An invalid index stands for empty space: the point lies 5000 pixels down,
    // below the rows.
    const auto rightClick = [&](const QModelIndex& index, QContextMenuEvent::Reason reason) {
        const QPoint at = index.isValid() ? outline->visualRect(index).center() : QPoint(5, 5000);
        QContextMenuEvent event(reason, at, outline->viewport()->mapToGlobal(at));
        return tree->menuForEvent(&event);
    };
    // Without this the column has no visible rectangle, and the click would land elsewhere.
    outline->expand(rowTitled(*tree, "orders"));
    EXPECT_EQ(rightClick(rowTitled(*tree, "total", "orders"), QContextMenuEvent::Mouse), tree->columnMenu());
    EXPECT_EQ(tree->currentlySelectedItem()->title(), "total");
    EXPECT_EQ(rightClick(rowTitled(*tree, "big_customers"), QContextMenuEvent::Mouse), tree->tableMenu());
    EXPECT_EQ(tree->currentlySelectedItem()->title(), "big_customers");
    // Sections, empty space and the keyboard's menu key get no menu, and the selection stays.
    EXPECT_EQ(rightClick(rowTitled(*tree, "Tables"), QContextMenuEvent::Mouse), nullptr);
    EXPECT_EQ(rightClick(QModelIndex(), QContextMenuEvent::Mouse), nullptr);
    // The row is a real table here, so it is the keyboard reason alone that yields no menu.
    EXPECT_EQ(rightClick(rowTitled(*tree, "orders"), QContextMenuEvent::Keyboard), nullptr);
    EXPECT_EQ(tree->currentlySelectedItem()->title(), "big_customers");
}

TEST_F(DatabaseTreeActionsTest, DeleteRenameAndAlterNeedASelection)
{
    QMenu* menu = tree->tableMenu();
    struct Case
    {
        // The object name of the menu action, paired with whether it should be enabled while
        // nothing is selected.
        const char* name;
        bool withoutSelection;
    };
    const Case cases[]{{"onDeleteTable", false}, {"onRenameTable", false}, {"onAlterMenu", false},
                       {"onNewTable", true},     {"onVacuum", true},      {"onRefreshSchema", true}};
    tree->deselectAll();
    for (const Case& c : cases)
        EXPECT_EQ(tree->validateMenuItem(item(menu, c.name)), c.withoutSelection) << c.name;

    // With a table selected all six actions are enabled, including the three that need no
    // selection.
    select("orders");
    for (const Case& c : cases)
        EXPECT_TRUE(tree->validateMenuItem(item(menu, c.name))) << c.name;
    // The column menu has its own action under the same object name, and it is enabled for a
    // column.
    select("customer", "orders");
    EXPECT_TRUE(tree->validateMenuItem(item(tree->columnMenu(), "onDeleteTable")));
}

TEST_F(DatabaseTreeActionsTest, DeletingAViewDropsItAndCancellingSendsNothing)
{
    select("big_customers");
    tree->onDeleteTable();
    EXPECT_EQ(alertText(), "Do you really want to delete the view 'big_customers'?");
    press("Cancel");
    settle();
    // The view is still in the schema table, so cancelling stopped before any statement was run.
    EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'view'"), QStringList{"big_customers"});

    select("big_customers");
    tree->onDeleteTable();
    press("Delete");
    settle();
    EXPECT_TRUE(query("SELECT name FROM sqlite_master WHERE type = 'view'").isEmpty());
    EXPECT_FALSE(rowTitled(*tree, "big_customers").isValid());
    // The document counts as edited although no transaction is open on the connection, so the
    // edited state cannot be read off inTransaction().
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_FALSE(doc->database()->inTransaction());
}

// With foreign keys enforced, SQLite's DROP TABLE first deletes the table's rows. The key of
// orders says ON DELETE CASCADE, so a plain drop of customers could empty orders as well.
TEST_F(DatabaseTreeActionsTest, DeletingAReferencedTableKeepsTheChildRows)
{
    select("customers");
    tree->onDeleteTable();
    EXPECT_EQ(alertText(), "Do you really want to delete the table 'customers'?");
    press("Delete");
    settle();
    EXPECT_FALSE(query("SELECT name FROM sqlite_master WHERE name = 'customers'").size());
    // The foreign key went with its target; no cascade took the orders along.
    EXPECT_EQ(query("SELECT count(*) FROM orders"), QStringList{"3"});
    // The order rows stay, but their table no longer declares a key, since the table it pointed to
    // is gone.
    EXPECT_TRUE(query("PRAGMA foreign_key_list(orders)").isEmpty());
    EXPECT_EQ(query("PRAGMA integrity_check"), QStringList{"ok"});
    EXPECT_FALSE(doc->database()->inTransaction());

    // No transaction was left open: a rename after it works on its own.
    select("orders");
    // Calls the rename directly, past the sheet that asks for a name. Nothing else left in this
    // schema names orders, so there is no confirmation to answer.
    tree->actions()->processTableRename(std::dynamic_pointer_cast<SQLiteTable>(tree->currentlySelectedItem()->data()),
                             QStringLiteral("purchases"));
    settle();
    EXPECT_EQ(query("SELECT count(*) FROM purchases"), QStringList{"3"});
}

TEST_F(DatabaseTreeActionsTest, TheLastColumnCannotBeDeleted)
{
    select("only_column", "lonely");
    // The same action serves tables, views and columns; what it deletes depends on the selected
    // row. Here that is the only column of its table.
    tree->onDeleteTable();
    EXPECT_EQ(alertText(), "You cannot remove the last column from an SQLite table.");
    press("OK");
    settle();
    EXPECT_EQ(query("SELECT only_column FROM lonely"), QStringList{"x"});
}

TEST_F(DatabaseTreeActionsTest, DeletingAColumnRemovesTheForeignKeysThatTargetIt)
{
    // The view big_customers names the column: the removal is undone and says why.
    select("id", "customers");
    // The question still comes first. The refusal appears only after Delete is pressed, when the
    // view turns out to need the column.
    tree->onDeleteTable();
    EXPECT_EQ(alertText(), "Do you really want to delete the column 'id'?");
    press("Delete");
    settle();
    // The refusal is awaited on the document's window instead of being read through press() and
    // alertText().
    QMessageBox* refusal = TestSupport::waitForAlert(doc->windowForSheet());
    ASSERT_TRUE(refusal);
    // The view's name may stand in the main text or in the details, so both are searched.
    const QString why = refusal->text() + QLatin1Char(' ') + refusal->informativeText();
    EXPECT_TRUE(why.contains(QStringLiteral("big_customers"))) << why.toStdString();
    refusal->buttons().constFirst()->click();
    settle();
    // Both columns are back, and the view still answers with its condition id > 1, which only Bob
    // with id 2 meets.
    EXPECT_EQ(query("SELECT name FROM pragma_table_info('customers')"), (QStringList{"id", "name"}));
    EXPECT_EQ(query("SELECT name FROM big_customers"), QStringList{"Bob"});

    // With a view that does not need it, the column goes with the keys that target it.
    VTError error;
    // The new view reads just the name, so nothing but the key of orders depends on id any more.
    ASSERT_TRUE(doc->database()->executeBatch(
        QStringLiteral("DROP VIEW big_customers; CREATE VIEW big_customers AS SELECT name FROM customers;"), &error))
        << error.toString().toStdString();
    select("id", "customers");
    tree->onDeleteTable();
    EXPECT_EQ(alertText(), "Do you really want to delete the column 'id'?");
    press("Delete");
    settle();
    // id is the primary key, which SQLite's own DROP COLUMN refuses to remove, so this result
    // needs more than that one statement. The checks that follow make sure the names and the three
    // orders came through.
    EXPECT_EQ(query("SELECT name FROM pragma_table_info('customers')"), QStringList{"name"});
    EXPECT_EQ(query("SELECT name FROM customers ORDER BY name"), (QStringList{"Ann", "Bob"}));
    EXPECT_TRUE(query("PRAGMA foreign_key_list(orders)").isEmpty());
    EXPECT_EQ(query("SELECT count(*) FROM orders"), QStringList{"3"});
    EXPECT_FALSE(doc->database()->inTransaction());
}

TEST_F(DatabaseTreeActionsTest, RenamingATableOffersItsChangesAndRefusesToBreakWhatWasUnticked)
{
    QStringList offered;
    bool keepView = true;
    // Stands in for the name sheet and answers at once. The first argument of done is the result,
    // 1 for accepted and 0 for cancelled, followed by the new name.
    tree->sheets().rename = [](QWidget*, const QString& prompt, const QString& text, DatabaseTreeSheets::NameDone done) {
        EXPECT_EQ(prompt, "Enter new table name");
        EXPECT_EQ(text, "customers");
        done(1, QStringLiteral("clients"));
    };
    // Stands in for the sheet listing the dependent changes. It holds keepView by reference, so
    // the second half of the test changes its behaviour by setting the variable.
    tree->sheets().confirmChanges = [&offered, &keepView](QWidget*, SQLiteDocument*,
                                                          const QList<std::shared_ptr<SQLiteChange>>& changes,
                                                          DatabaseTreeSheets::Done done) {
        offered.clear();
        for (const auto& change : changes) {
            // Eleven characters are enough to tell the kinds apart: "CREATE VIEW" fits exactly,
            // while the other two are cut to "CREATE TRIG" and "CREATE TABL".
            offered << change->origionalSQL().left(11);
            // This is what unticking a row does: the change stays in the list but is not to be
            // applied.
            if (keepView && change->origionalSQL().startsWith(QLatin1String("CREATE VIEW")))
                change->setShouldApply(false);
        }
        done(1);
    };
    // SQLite's rename rewrites the view, the trigger on the table and the key of orders.
    const QString viewBefore = query("SELECT sql FROM sqlite_master WHERE name = 'big_customers'").value(0);
    select("customers");
    tree->onRenameTable();
    settle();
    // The renamed table itself is not offered; the one table in the list is orders, whose key
    // points to customers.
    EXPECT_EQ(offered, (QStringList{"CREATE VIEW", "CREATE TRIG", "CREATE TABL"}));
    // Left as it was, the view would name a table that is gone: nothing is renamed, and
    // the alert names the view.
    EXPECT_EQ(query("SELECT count(*) FROM customers"), QStringList{"2"});
    EXPECT_EQ(query("SELECT sql FROM sqlite_master WHERE name = 'big_customers'").value(0), viewBefore);
    EXPECT_TRUE(alertText().contains("big_customers")) << alertText().toStdString();
    // The refused rename leaves no trace: old name, old view text and an unedited document.
    EXPECT_FALSE(doc->isDocumentEdited());

    // From now on the stub leaves the view's change ticked, so the same rename can go through.
    keepView = false;
    select("customers");
    tree->onRenameTable();
    settle();
    EXPECT_EQ(query("SELECT count(*) FROM clients"), QStringList{"2"});
    EXPECT_EQ(query("SELECT * FROM big_customers"), QStringList{"Bob"});
    EXPECT_EQ(query("SELECT \"table\" FROM pragma_foreign_key_list('orders')"), QStringList{"clients"});
    EXPECT_FALSE(doc->database()->inTransaction());
}

TEST_F(DatabaseTreeActionsTest, RenamesToTheSameNameOrCancelledDoNothing)
{
    // Counts how often the confirmation is asked for, and answers each time with a cancel.
    int confirmations = 0;
    tree->sheets().confirmChanges = [&confirmations](QWidget*, SQLiteDocument*,
                                                     const QList<std::shared_ptr<SQLiteChange>>&,
                                                     DatabaseTreeSheets::Done done) {
        ++confirmations;
        done(0);
    };
    select("customers");
    const auto customers = std::dynamic_pointer_cast<SQLiteTable>(tree->currentlySelectedItem()->data());
    // Keeping the name ends before the confirmation. The next call gets as far as asking and is
    // cancelled there, which makes one confirmation out of two calls.
    tree->actions()->processTableRename(customers, QStringLiteral("customers"));
    tree->actions()->processTableRename(customers, QStringLiteral("clients"));
    settle();
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(query("SELECT count(*) FROM customers"), QStringList{"2"});
    EXPECT_FALSE(doc->isDocumentEdited());
    // The document's own rename sheet, cancelled.
    tree->onRenameTable();
    RenameTableWindowController* sheet = nullptr;
    // The sheet is not expected at once; events run until a visible one is found. The lambda
    // stores the pointer and tests it in one step.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return (sheet = shownSheet<RenameTableWindowController>()) != nullptr; }));
    sheet->onCancel();
    settle();
    EXPECT_EQ(query("SELECT count(*) FROM customers"), QStringList{"2"});
    EXPECT_FALSE(doc->isDocumentEdited());
}

// The tree opens the designer's own sheets: the name sheet, then the sheet that lists
// what the rename changes elsewhere, both accepted as a user would.
TEST_F(DatabaseTreeActionsTest, TheTreeRenamesThroughTheDesignersSheets)
{
    // No sheet is replaced in this test, so the real windows have to appear one after the other,
    // the second only once the first is accepted.
    select("customers");
    tree->onRenameTable();
    RenameTableWindowController* rename = nullptr;
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return (rename = shownSheet<RenameTableWindowController>()) != nullptr; }));
    EXPECT_EQ(rename->displayTextField()->text(), "Enter new table name");
    EXPECT_EQ(rename->inputTextField()->text(), "customers");
    rename->inputTextField()->setText(QStringLiteral("clients"));
    rename->onAccept();
    ConfirmChangesWindowController* confirm = nullptr;
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return (confirm = shownSheet<ConfirmChangesWindowController>()) != nullptr; }));
    // The list cannot be empty, since the view, the trigger and the key of orders all refer to
    // customers.
    EXPECT_FALSE(confirm->changes().isEmpty());
    confirm->onAccept();
    // Waits for the outcome itself: the two customers must be readable under the new name before
    // settle() and the remaining checks run.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return query("SELECT count(*) FROM clients") == QStringList{"2"}; }));
    settle();
    EXPECT_EQ(query("SELECT \"table\" FROM pragma_foreign_key_list('orders')"), QStringList{"clients"});
    EXPECT_TRUE(rowTitled(*tree, "clients").isValid());
    EXPECT_TRUE(doc->isDocumentEdited());

    // "New table" opens the table designer with its template.
    tree->onNewTable();
    TableDesignerWindowController* designer = nullptr;
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return (designer = shownSheet<TableDesignerWindowController>()) != nullptr; }));
    ASSERT_NE(designer->table(), nullptr);
    EXPECT_EQ(designer->table()->name(), "MyNewTable");
    // With no original table the designer is creating a table, not altering one.
    EXPECT_EQ(designer->origionalTable(), nullptr);
    designer->onCancel();
    settle();
    // The template exists only in the designer, so cancelling leaves nothing in the database.
    EXPECT_TRUE(query("SELECT name FROM sqlite_master WHERE name = 'MyNewTable'").isEmpty());
}

TEST_F(DatabaseTreeActionsTest, RenamingAViewRecreatesItUnderTheNewName)
{
    // SQLite's ALTER TABLE does not rename views, so the view has to be dropped and created again.
    // The space in the new name also requires it to be quoted in the new statement.
    select("big_customers");
    tree->actions()->processTableRename(std::dynamic_pointer_cast<SQLiteTable>(tree->currentlySelectedItem()->data()),
                             QStringLiteral("best customers"));
    settle();
    // Exactly one view is left, so the old one did not stay beside its replacement.
    EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'view'"), QStringList{"best customers"});
    EXPECT_EQ(query("SELECT name FROM \"best customers\""), QStringList{"Bob"});
    EXPECT_TRUE(rowTitled(*tree, "best customers").isValid());
}

TEST_F(DatabaseTreeActionsTest, RenamingAColumnKeepsItsValues)
{
    // The view that reads the column is rewritten by the rename: it is listed first, as
    // the Schema tab lists it.
    QStringList offered;
    // The stub reads this by reference: 0 cancels the first rename, and 1 set later accepts the
    // second.
    qint64 answer = 0;
    tree->sheets().confirmChanges = [&offered, &answer](QWidget*, SQLiteDocument*,
                                                        const QList<std::shared_ptr<SQLiteChange>>& changes,
                                                        DatabaseTreeSheets::Done done) {
        // Notes what each change belongs to and its new text, joined by a bar, so one comparison
        // covers both.
        for (const auto& change : changes)
            offered << change->target()->displayName() + QLatin1Char('|') + change->updatedSQL();
        done(answer);
    };
    select("name", "customers");
    const auto column = std::dynamic_pointer_cast<SQLiteTableColumn>(tree->currentlySelectedItem()->data());
    tree->actions()->processColumnRename(column, QStringLiteral("full name"));
    // The look-up of what the rename changes runs on another thread.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !offered.isEmpty(); }));
    settle();
    // The new name contains a space, so it is quoted where the view reads the column. The
    // condition on id is untouched.
    EXPECT_EQ(offered, QStringList{"View: big_customers|CREATE VIEW big_customers AS SELECT \"full name\" FROM customers WHERE id > 1"});
    // The query still uses the old column name, which works only because the cancelled rename
    // changed nothing.
    EXPECT_EQ(query("SELECT name FROM customers ORDER BY id"), (QStringList{"Ann", "Bob"}));
    EXPECT_FALSE(doc->isDocumentEdited());

    answer = 1;
    // The same column object is used again, as the cancelled attempt left the schema as it was.
    tree->actions()->processColumnRename(column, QStringLiteral("full name"));
    settle();
    EXPECT_EQ(query("SELECT \"full name\" FROM customers ORDER BY id"), (QStringList{"Ann", "Bob"}));
    EXPECT_EQ(query("SELECT * FROM big_customers"), QStringList{"Bob"});
}

TEST_F(DatabaseTreeActionsTest, DesignersGetTheirTables)
{
    std::shared_ptr<SQLiteTable> designed;
    std::shared_ptr<SQLiteTable> original;
    // Records the tables the designer would be given and then cancels, so neither case below
    // writes to the database.
    tree->sheets().tableDesigner = [&](QWidget*, SQLiteDocument* document, const std::shared_ptr<SQLiteTable>& table,
                                       const std::shared_ptr<SQLiteTable>& originalTable, DatabaseTreeSheets::Done done) {
        EXPECT_EQ(document, doc);
        designed = table;
        original = originalTable;
        done(0);
    };
    // A new table does not depend on the selection, and this proves it with none.
    tree->deselectAll();
    tree->onNewTable();
    ASSERT_NE(designed, nullptr);
    EXPECT_EQ(designed->name(), "MyNewTable");
    // The template has one column, an INTEGER primary key, so it is a valid table before the user
    // adds anything.
    ASSERT_EQ(designed->columns().size(), 1);
    EXPECT_EQ(designed->columns().at(0)->name(), "Column1");
    EXPECT_EQ(designed->columns().at(0)->dataType(), "INTEGER");
    EXPECT_TRUE(designed->columns().at(0)->isPrimaryKey());
    EXPECT_EQ(original, nullptr);

    // A selected column alters its table, on a copy.
    select("total", "orders");
    tree->onAlterMenu();
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->name(), "orders");
    EXPECT_EQ(designed->name(), "orders");
    // Two objects with the same name: edits go to the copy, and the model's table stays intact if
    // the designer is cancelled.
    EXPECT_NE(designed, original);
    const int loadsBefore = loads;
    settle();
    // The designer was cancelled, so the schema is not read again.
    EXPECT_EQ(loads, loadsBefore);
}

TEST_F(DatabaseTreeActionsTest, VacuumAndRefreshKeepTheSchemaAndTheSelection)
{
    select("orders");
    // VACUUM rewrites the file without changing its content, so the document must not become
    // edited. SQLite refuses to run it inside an open transaction, which would show up here as an
    // alert.
    tree->onVacuum();
    settle();
    EXPECT_EQ(tree->actions()->currentAlert(), nullptr);
    EXPECT_FALSE(doc->isDocumentEdited());

    const int loadsBefore = loads;
    tree->onRefreshSchema();
    settle();
    // Only an increase is required, not an exact number of loads.
    EXPECT_GT(loads, loadsBefore);
    ASSERT_NE(tree->currentlySelectedItem(), nullptr);
    // The selection survives the new reading of the schema; it is checked by title, not by
    // comparing tree items.
    EXPECT_EQ(tree->currentlySelectedItem()->title(), "orders");
}

TEST_F(DatabaseTreeActionsTest, AFailedDeletionLeavesEverythingAndShowsTheError)
{
    // The child's rebuild is refused: the drop before it must not stay.
    const auto orders = std::dynamic_pointer_cast<SQLiteTable>(
        tree->model()->itemForIndex(rowTitled(*tree, "orders"))->data());
    // The model's text of it holds a clause that a rebuild cannot keep.
    orders->setOrigionalSQL(QStringLiteral("CREATE TABLE orders(id INTEGER PRIMARY KEY ON CONFLICT REPLACE, "
                                           "customer INTEGER REFERENCES customers(id) ON DELETE CASCADE, total REAL)"));
    const int loadsBefore = loads;
    // The deletion targets customers, but orders has to be rebuilt without its key, and that
    // second step is the one that fails.
    select("customers");
    tree->onDeleteTable();
    press("Delete");
    settle();
    // Delete has closed the question by now, so the text found here is that of the error.
    EXPECT_FALSE(alertText().isEmpty());
    EXPECT_EQ(query("SELECT count(*) FROM customers"), QStringList{"2"});
    // The key still points to customers, so the whole deletion was undone, not just the failed
    // rebuild.
    EXPECT_EQ(query("SELECT \"table\" FROM pragma_foreign_key_list('orders')"), QStringList{"customers"});
    EXPECT_FALSE(doc->database()->inTransaction());
    EXPECT_FALSE(doc->isDocumentEdited());
    // A deletion that changed nothing must not cause the schema to be read again.
    EXPECT_EQ(loads, loadsBefore);
}

TEST_F(DatabaseTreeActionsTest, TheWindowsButtonsReachTheTree)
{
    SQLiteDocumentWindow* window = doc->documentWindow();
    ASSERT_NE(window, nullptr);
    // The window's button shows the very menu the tree uses for its rows, so both share one set of
    // actions.
    EXPECT_EQ(window->menuPopupButton()->menu(), tree->tableMenu());
    int designs = 0;
    tree->sheets().tableDesigner = [&designs](QWidget*, SQLiteDocument*, const std::shared_ptr<SQLiteTable>&,
                                              const std::shared_ptr<SQLiteTable>&, DatabaseTreeSheets::Done done) {
        ++designs;
        done(0);
    };
    // The first segment asks for a new table. The stub answers within the click, so the count can
    // be checked without waiting.
    window->generalSegment(0)->click();
    EXPECT_EQ(designs, 1);

    // Nothing has been selected yet in the freshly opened window.
    EXPECT_FALSE(window->deleteTableMenuItem()->isEnabled());
    select("lonely");
    EXPECT_TRUE(window->deleteTableMenuItem()->isEnabled());
    EXPECT_TRUE(window->renameTableMenuItem()->isEnabled());
    // A disabled QAction ignores trigger(), so this relies on the selection made above.
    window->deleteTableMenuItem()->trigger();
    EXPECT_EQ(alertText(), "Do you really want to delete the table 'lonely'?");
    press("Cancel");
    settle();
}

TEST_F(DatabaseTreeActionsTest, ACSVTableFromTheTreeWorksAfterTheDocumentIsReopened)
{
    const QString csv = dir.filePath(QStringLiteral("prices.csv"));
    {
        // The inner block closes the file, and so writes its data out, before the panel picks it.
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("item|price\npen|2\nbook|12\n");
    }
    tree->onNewVirtualCSVTable();
    VTFilePanel* panel = tree->actions()->csvPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), "Pick a CSV file");
    NewCSVVirtualTableViewController* accessory = tree->actions()->newCSVVirtualTableViewController();
    ASSERT_NE(accessory, nullptr);
    panel->setDirectory(dir.path());
    panel->selectFile(csv);
    // Set after the file is chosen, because choosing one puts its base name, here "prices", into
    // this field.
    accessory->tableNameTextField()->setText(QStringLiteral("price list"));
    // The file is separated by bars, so this must be set for the header to split into the columns
    // item and price.
    accessory->csvSeperatorComboBox()->setEditText(QStringLiteral("|"));
    panel->accept();
    settle();
    ASSERT_EQ(tree->actions()->currentAlert(), nullptr) << alertText().toStdString();
    // Reading item and price by name shows that the first line served as the header, and the two
    // values show that the rows were split at the bar.
    EXPECT_EQ(query("SELECT item || '=' || price FROM \"price list\""), (QStringList{"pen=2", "book=12"}));
    EXPECT_TRUE(rowTitled(*tree, "price list").isValid());

    // The table reads its own copy: the picked file may go.
    ASSERT_TRUE(QFile::remove(csv));
    VTError error;
    ASSERT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
    // The path is taken while the document still exists; it is closed and deleted right after.
    const QString path = doc->filePath();
    doc->close();
    delete doc;
    doc = nullptr;
    loads = 0;
    openInWindow(path);
    // The rows are read through a new document with the picked file gone, so the table does not
    // depend on that file after a save.
    EXPECT_EQ(query("SELECT item FROM \"price list\""), (QStringList{"pen", "book"}));
}
