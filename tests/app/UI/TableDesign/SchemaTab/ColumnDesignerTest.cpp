/*
 * Drives the column designer of a table against a real SQLite document and checks the result in
 * three places: the database, the live table model and the grid. An edit goes through the grid
 * model or the grid's buttons, may stop at an alert or a confirm sheet, and is then queued as a
 * rebuild of the table. Tests therefore have to call settle() before they read the new structure.
 * Refused edits are checked the other way round, by showing that the columns and rows are as they
 * were.
 */
#include "ConfirmChangesWindowController.h"
#include "DesignerTestSupport.h"
#include "SQLiteChange.h"
#include "SQLiteChangeListModel.h"
#include "SQLTableManager.h"
#include "SQLiteColumnGridModel.h"
#include "SQLiteColumnGridView.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableColumnDesignerViewController.h"
#include "SQLiteTableDesignerDelegate.h"
#include "TableDesignerWindowController.h"

#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QTest>
#include <QTableView>
#include <QToolButton>

namespace {

using Model = SQLiteColumnGridModel;

struct CountingDelegate : SQLiteTableDesignerDelegate
{
    // Counting the calls, rather than setting a flag, lets a test notice a notification that
    // arrives twice.
    void tableStructureUpdated() override { ++updates; }
    int updates = 0;
};

// Fixture that opens a document with a set of small tables and puts one designer controller on it.
// Tests choose a table with select(), edit, call settle() and then query the database.
class ColumnDesignerTest : public DesignerTest
{
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        // Each table carries the trap its tests need. In people, age 31 occurs twice, Bob's nick
        // is NULL and the view adults reads name. In film, the column length shares its name with
        // the function length(), and one table constraint names two columns. The ranked table has
        // an ON CONFLICT clause, and solo has a single column.
        openWith(QStringLiteral(
            "CREATE TABLE people (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, age INTEGER, nick TEXT);"
            "INSERT INTO people (name, age, nick) VALUES ('Ann', 31, 'a'), ('Bob', 31, NULL), ('Cy', 7, 'c');"
            "CREATE VIEW adults AS SELECT name FROM people WHERE age >= 18;"
            "CREATE TABLE solo (only_one TEXT);"
            "CREATE TABLE codes (id INTEGER PRIMARY KEY, code char(128), label TEXT);"
            "INSERT INTO codes (code, label) VALUES ('7', 'seven');"
            "CREATE TABLE film (id INTEGER PRIMARY KEY, title TEXT CHECK (length(title) > 0), "
            "length INTEGER CHECK (length > 0), rating TEXT, CONSTRAINT short CHECK (length < 1000 OR rating = 'long'));"
            "INSERT INTO film (title, length, rating) VALUES ('Up', 90, 'G');"
            "CREATE TABLE ranked (id INTEGER PRIMARY KEY, score INTEGER UNIQUE ON CONFLICT REPLACE);"));
        controller = std::make_unique<SQLiteTableColumnDesignerViewController>();
        // The document and the delegate are set before any table is chosen, so the first edit
        // already has both.
        controller->setDocument(doc);
        controller->setDelegate(&delegate);
        controller->view()->resize(800, 400);
    }

    void TearDown() override
    {
        // The controller is released before the base class tears down, as it works on the document
        // that the base fixture provides.
        controller.reset();
        DesignerTest::TearDown();
    }

    void select(const QString& name)
    {
        // The table comes from live() by name at each call, so a test that selects again after a
        // rebuild gets the current object.
        controller->setTable(live(name));
        controller->reloadData();
    }

    // Runs the rebuilds the edits queued.
    void settle() { settleEdits(100); }

    // Asks to delete the column at `row` and answers Delete.
    void deleteRow(int row)
    {
        // The row must be selected first, because the delete button acts on the selection.
        controller->columnGridView()->selectRow(row);
        controller->columnGridView()->segment(SQLiteColumnGridView::DeleteSegment)->click();
        QMessageBox* alert = alertOn(doc->windowForSheet());
        ASSERT_TRUE(alert);
        // Button 0 is Delete and button 1 is Cancel. Changes that need confirming open a further
        // sheet after this click, which the calling test has to answer.
        alert->buttons().at(0)->click();
    }

    // The statement fails with a CHECK constraint error.
    void expectCheckFails(const QString& sql)
    {
        // The statement goes straight to the database, so it is the stored table definition that
        // refuses it and not the designer.
        VTError error;
        EXPECT_FALSE(doc->database()->executeBatch(sql, &error)) << sql.toStdString();
        // Looking at the message as well keeps a statement that fails for another reason, such as
        // a misspelt column, from passing as a CHECK failure.
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("CHECK constraint failed")))
            << sql.toStdString() << ": " << error.toString().toStdString();
    }

    std::unique_ptr<SQLiteTableColumnDesignerViewController> controller;
    CountingDelegate delegate;
};

} // namespace

// A rename has to reach the stored rows, the view that reads the column and the table object
// already held by the controller.
TEST_F(ColumnDesignerTest, RenamingAColumnKeepsItsDataAndTheLiveModelFollows)
{
    select(QStringLiteral("people"));
    // The pointer is kept across the rebuild to show that this same object is updated, not just a
    // newly loaded one.
    const auto table = controller->table();
    ASSERT_TRUE(controller->gridModel()->setObjectValue(QStringLiteral("fullName"), Model::FieldColumn, 1));
    // Nothing changed before the rebuild ran.
    EXPECT_EQ(table->columns().at(1)->name(), QStringLiteral("name"));
    // The view "adults" names the column: the confirm sheet lists it first.
    ConfirmChangesWindowController* sheet = confirmSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->model()->rowCount(), 1);
    EXPECT_TRUE(sheet->model()->objectValue(QStringLiteral("details"), 0).toString().contains("adults"));
    // Accepting the sheet lets the rename go on, and settle() then waits for the rebuild to
    // finish.
    sheet->onAccept();
    settle();
    EXPECT_EQ(columnNames("people"), (QStringList{"id", "fullName", "age", "nick"}));
    // The view answers to the new column name, so it was rewritten along with the table. Cy is 7
    // and stays outside the age limit of 18.
    EXPECT_EQ(scalar("SELECT group_concat(fullName, ',') FROM adults").toString(), QStringLiteral("Ann,Bob"));
    // The inner ORDER BY fixes the order in which the names are joined, so the test compares all
    // three rows in id order.
    EXPECT_EQ(scalar("SELECT group_concat(fullName, ',') FROM (SELECT fullName FROM people ORDER BY id)").toString(),
              QStringLiteral("Ann,Bob,Cy"));
    EXPECT_EQ(table->columns().at(1)->name(), QStringLiteral("fullName"));
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_TRUE(live(QStringLiteral("people"))->getColumnByName(QStringLiteral("fullName")));
}

// When the text of a dependent object was changed by hand, the whole edit is turned down with an
// alert rather than applied without that text.
TEST_F(ColumnDesignerTest, ADependentsTextEditedInThePreviewIsNotLostSilently)
{
    select(QStringLiteral("people"));
    ASSERT_TRUE(controller->gridModel()->setObjectValue(QStringLiteral("fullName"), Model::FieldColumn, 1));
    ConfirmChangesWindowController* sheet = confirmSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->changes().size(), 1);
    // As the preview sheet does when its text is accepted.
    sheet->changes().first()->setUpdatedSQL(QStringLiteral("CREATE VIEW adults AS SELECT 1"));
    sheet->onAccept();
    QMessageBox* alert = alertOn(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("The edited text cannot be applied."));
    dismiss(alert);
    settle();
    // Both the column and the view are unchanged, so the refusal came before any part of the
    // rename was applied.
    EXPECT_EQ(columnNames("people"), (QStringList{"id", "name", "age", "nick"}));
    EXPECT_EQ(scalar("SELECT group_concat(name, ',') FROM adults").toString(), QStringLiteral("Ann,Bob"));
}

// Runs a series of edits on two columns of one table and checks that all three rows survive them.
TEST_F(ColumnDesignerTest, TypeLengthDefaultAndNullEditsKeepEveryRow)
{
    select(QStringLiteral("people"));
    Model* model = controller->gridModel();
    const auto table = controller->table();
    // Each edit is settled before the next one, so the length is added to a column that is already
    // VARCHAR and the steps build on each other.
    model->setObjectValue(QStringLiteral("VARCHAR"), Model::DataTypeColumn, 3);
    settle();
    model->setObjectValue(QStringLiteral("12"), Model::DataTypeLengthColumn, 3);
    settle();
    model->setObjectValue(QStringLiteral("O'Brien"), Model::DefaultColumn, 3);
    settle();
    EXPECT_EQ(scalar("SELECT type FROM pragma_table_info('people') WHERE name = 'nick'").toString(),
              QStringLiteral("VARCHAR(12)"));
    // The default typed as O'Brien is stored as an SQL literal: quotes are put around it and the
    // inner quote is doubled, giving 'O''Brien'.
    EXPECT_EQ(scalar("SELECT dflt_value FROM pragma_table_info('people') WHERE name = 'nick'").toString(),
              QStringLiteral("'O''Brien'"));
    EXPECT_EQ(table->columns().at(3)->defaultValue().value_or(QString()), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(scalar("SELECT count(*) FROM people").toInt(), 3);
    EXPECT_EQ(scalar("SELECT nick FROM people WHERE name = 'Ann'").toString(), QStringLiteral("a"));

    // "nick" holds a NULL: switching NULL off is refused with the alert on the window.
    EXPECT_FALSE(model->setObjectValue(false, Model::AllowNullColumn, 3));
    QMessageBox* alert = alertOn(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("The column 'nick' currently contains nulls."));
    dismiss(alert);
    // "name" holds none: allowed, and the delegate hears of it.
    EXPECT_TRUE(model->setObjectValue(false, Model::AllowNullColumn, 1));
    settle();
    // The column name is quoted because NOTNULL is a keyword in SQLite.
    EXPECT_EQ(scalar("SELECT \"notnull\" FROM pragma_table_info('people') WHERE name = 'name'").toInt(), 1);
    EXPECT_FALSE(table->columns().at(1)->allowsNulls());
    // Five edits were tried by now, but the count is 1. The type, length and default edits and the
    // refused NULL switch did not raise it.
    EXPECT_EQ(delegate.updates, 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM people").toInt(), 3);
}

// The duplicates are found by the database during the rebuild, so this covers a failure after the
// edit was queued, not one refused in advance.
TEST_F(ColumnDesignerTest, AKeyOverDuplicatesShowsTheDatabaseErrorAndTheModelKeepsItsState)
{
    select(QStringLiteral("people"));
    Model* model = controller->gridModel();
    const auto table = controller->table();
    // The old key is removed first and settled. The table then has no key, which makes it easy to
    // see below that the failed attempt left none behind.
    model->setObjectValue(false, Model::PrimaryColumn, 0);
    settle();
    ASSERT_FALSE(table->columns().at(0)->isPrimaryKey());
    // "age" holds 31 twice.
    model->setObjectValue(true, Model::PrimaryColumn, 2);
    // The alert appears only once the rebuild has run and failed, so the wait has to come before
    // looking for it.
    settle();
    QMessageBox* alert = alertOn(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("UNIQUE"))) << alert->text().toStdString();
    dismiss(alert);
    EXPECT_FALSE(table->columns().at(2)->isPrimaryKey());
    EXPECT_TRUE(table->primaryKeys().isEmpty());
    // The grid must show the unticked state again; a tick left there would disagree with both the
    // table object and the database.
    EXPECT_EQ(model->objectValue(Model::PrimaryColumn, 2), QVariant(false));
    EXPECT_EQ(scalar("SELECT count(*) FROM pragma_table_info('people') WHERE pk > 0").toInt(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM people").toInt(), 3);
}

// Moving a column must keep the selection on that column and take its data along.
TEST_F(ColumnDesignerTest, MovesApplyAndReselect)
{
    select(QStringLiteral("people"));
    SQLiteColumnGridView* grid = controller->columnGridView();
    grid->selectRow(3);
    // Row 3 is the last of the four columns, so there is nowhere further down to go.
    EXPECT_FALSE(grid->segment(SQLiteColumnGridView::MoveDownSegment)->isEnabled());
    grid->segment(SQLiteColumnGridView::MoveUpSegment)->click();
    // The selection is empty while the rebuild is pending and comes back when it is done.
    EXPECT_EQ(grid->selectedRow(), -1);
    settle();
    EXPECT_EQ(columnNames("people"), (QStringList{"id", "name", "nick", "age"}));
    // The column nick moved from row 3 to row 2, and the selection followed it instead of staying
    // at the old position.
    EXPECT_EQ(grid->selectedRow(), 2);
    grid->selectRow(0);
    EXPECT_FALSE(grid->segment(SQLiteColumnGridView::MoveUpSegment)->isEnabled());
    EXPECT_EQ(scalar("SELECT nick FROM people WHERE name = 'Cy'").toString(), QStringLiteral("c"));
}

// Covers both answers to the question, and the table whose last column may not go at all.
TEST_F(ColumnDesignerTest, DeletingAsksFirst)
{
    select(QStringLiteral("people"));
    SQLiteColumnGridView* grid = controller->columnGridView();
    grid->selectRow(3);
    grid->segment(SQLiteColumnGridView::DeleteSegment)->click();
    QMessageBox* alert = alertOn(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Do you really want to delete the column 'nick'?"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Once a column has been removed, it cannot be recovered."));
    ASSERT_EQ(alert->buttons().size(), 2);
    // "Cancel" leaves the column.
    alert->buttons().at(1)->click();
    // Waiting after Cancel as well gives a wrongly queued rebuild the chance to run and be
    // noticed.
    settle();
    EXPECT_EQ(columnNames("people"), (QStringList{"id", "name", "age", "nick"}));

    // The row is selected anew, so the second attempt does not depend on what Cancel did to the
    // selection.
    grid->selectRow(3);
    grid->segment(SQLiteColumnGridView::DeleteSegment)->click();
    alert = alertOn(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->buttons().at(0)->text(), QStringLiteral("Delete"));
    alert->buttons().at(0)->click();
    settle();
    EXPECT_EQ(columnNames("people"), (QStringList{"id", "name", "age"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM people").toInt(), 3);

    // The only column of a table is refused at once.
    select(QStringLiteral("solo"));
    controller->columnGridView()->selectRow(0);
    // The slot is called directly here, so the refusal is tested in the controller itself,
    // whatever state the button is in.
    controller->onDeleteColumn();
    alert = alertOn(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("You cannot remove the last column from an SQLite table."));
    dismiss(alert);
}

// Adding a column opens the table designer as a sheet that already contains the new column under a
// default name.
TEST_F(ColumnDesignerTest, AddingOpensTheDesignerSheetForOneNewColumn)
{
    select(QStringLiteral("people"));
    controller->columnGridView()->segment(SQLiteColumnGridView::AddSegment)->click();
    TableDesignerWindowController* sheet = controller->tableDesignerWindowController();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isVisible(); }));
    EXPECT_TRUE(sheet->isNewColumn());
    // The four columns of people and the new one make 5 rows, with the new one at the end.
    EXPECT_EQ(sheet->gridModel()->rowCount(), 5);
    EXPECT_EQ(sheet->table()->columns().constLast()->name(), QStringLiteral("NewColumn0"));
    // The count is taken before accepting, because the test then waits for it to rise as the sign
    // that the document was loaded again.
    const int loadsBefore = loads;
    sheet->onAccept();
    ASSERT_TRUE(TestSupport::pumpUntil([this, loadsBefore] { return loads > loadsBefore; }));
    EXPECT_EQ(columnNames("people"), (QStringList{"id", "name", "age", "nick", "NewColumn0"}));
}

// Four kinds of objects must refuse edits: a table backed by a CSV file, SQLite's own sequence
// table, a statistics table and a view.
TEST_F(ColumnDesignerTest, SystemTablesCsvTablesAndViewsAreNotEdited)
{
    // The file has to exist and be closed before the virtual table is created over it, so that its
    // header and row are on disk.
    QFile csv(dir.filePath(QStringLiteral("orders.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("id,item\r\n1,pen\r\n");
    csv.close();
    VTError error;
    ASSERT_TRUE(doc->database()->executeBatch(
        QStringLiteral("CREATE VIRTUAL TABLE orders USING CSVFILE('%1')").arg(csv.fileName()), &error))
        << error.toString().toStdString();
    VTError loadError;
    QList<std::shared_ptr<SQLiteTable>> system;
    // User tables and system tables come back in separate lists. The two are joined below, as
    // orders and sqlite_sequence need not be in the same one.
    const QList<std::shared_ptr<SQLiteTable>> tables =
        SQLTableManager::tablesForDatabase(doc->database().get(), &system, &loadError);
    QList<std::shared_ptr<SQLiteTable>> refused;
    for (const auto& table : tables + system) {
        if (table->name() == QLatin1String("orders") || table->name() == QLatin1String("sqlite_sequence"))
            refused << table;
    }
    // The reader lists no statistics tables; the rule goes by the name.
    auto statistics = live(QStringLiteral("solo"))->copyTable();
    statistics->setName(QStringLiteral("sqlite_stat1"));
    refused << statistics;
    // Two tables found by name and the renamed copy make 3. Without this check a missing table
    // would shorten the loop and the test would still pass.
    ASSERT_EQ(refused.size(), 3);
    for (const auto& table : std::as_const(refused)) {
        SCOPED_TRACE(table->name().toStdString());
        controller->setTable(table);
        controller->reloadData();
        Model* model = controller->gridModel();
        EXPECT_FALSE(model->setObjectValue(QStringLiteral("x"), Model::FieldColumn, 0));
        EXPECT_FALSE(model->flags(model->index(0, Model::FieldColumn)).testFlag(Qt::ItemIsEditable));
        EXPECT_FALSE(model->flags(model->index(0, Model::PrimaryColumn)).testFlag(Qt::ItemIsEnabled));
        // All four segments of the button bar are expected to be disabled: add, delete, move up
        // and move down.
        for (int segment = 0; segment < 4; ++segment)
            EXPECT_FALSE(controller->columnGridView()->segment(segment)->isEnabled()) << segment;
        // Calling the handler directly goes past the disabled button and shows that the controller
        // itself opens no sheet.
        controller->onColumnSegment(SQLiteColumnGridView::AddSegment);
        EXPECT_FALSE(controller->tableDesignerWindowController());
    }

    // A view shows its columns without the key, auto-increment, allow-null and default columns.
    select(QStringLiteral("adults"));
    QTableView* grid = controller->columnGridView()->tableView();
    for (int column = 0; column < controller->gridModel()->columnCount(); ++column) {
        // The hidden positions are 0, 1, 5 and 6; the remaining columns, which include name and
        // type, stay visible.
        const bool hidden = column == 0 || column == 1 || column == 5 || column == 6;
        EXPECT_EQ(grid->isColumnHidden(column), hidden) << column;
    }
    EXPECT_FALSE(controller->gridModel()->flags(controller->gridModel()->index(0, Model::FieldColumn))
                     .testFlag(Qt::ItemIsEditable));
    select(QStringLiteral("people"));
    // The grid is reused between objects, so choosing a table after a view must bring the hidden
    // columns back.
    EXPECT_FALSE(grid->isColumnHidden(0));
}

// Covers two document states and, at the end, the limits for dragging the split view dividers.
TEST_F(ColumnDesignerTest, ConvertedAccessDocumentsHideTheButtonsAndRestoredVersionsClear)
{
    select(QStringLiteral("people"));
    doc->setIsMDB(true);
    // The document is handed over again after the flag has changed, and the buttons and the edit
    // state are checked after the reload.
    controller->setDocument(doc);
    controller->reloadData();
    EXPECT_TRUE(controller->columnGridView()->segmentedControl()->isHidden());
    EXPECT_FALSE(controller->gridModel()->shouldEdit());
    doc->setIsMDB(false);
    controller->setDocument(doc);
    controller->restoredFromVersions();
    // After a restore the controller holds no table, the grid is empty and even adding is
    // disabled, so no edit can reach the old table object.
    EXPECT_FALSE(controller->table());
    EXPECT_EQ(controller->gridModel()->rowCount(), 0);
    EXPECT_FALSE(controller->columnGridView()->segment(SQLiteColumnGridView::AddSegment)->isEnabled());

    controller->view()->resize(400, 500);
    // With a height of 500, divider 0 is kept between 100 and 400: 20 is raised to 100, 150 stays
    // and 480 is lowered to 400. Divider 1 gets a minimum of 100 and keeps its proposed maximum of
    // 480.
    EXPECT_EQ(controller->splitViewConstrainMinCoordinate(20, 0), 100);
    EXPECT_EQ(controller->splitViewConstrainMinCoordinate(150, 0), 150);
    EXPECT_EQ(controller->splitViewConstrainMinCoordinate(150, 1), 100);
    EXPECT_EQ(controller->splitViewConstrainMaxCoordinate(480, 0), 400);
    EXPECT_EQ(controller->splitViewConstrainMaxCoordinate(480, 1), 480);
}

// Goes through the real cell editor, because the type and its length share one declaration and
// have to change together.
TEST_F(ColumnDesignerTest, AChosenTypeTakesItsOwnLength)
{
    select(QStringLiteral("codes"));
    QTableView* grid = controller->columnGridView()->tableView();
    // Sets the type of the column code, either by picking a list entry or by typing free text, and
    // waits for the rebuild.
    const auto choose = [&](const QString& type, bool fromTheList) {
        const QModelIndex cell = grid->model()->index(1, Model::DataTypeColumn);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        // The combo box exists only while the cell is being edited, so it is looked up by its
        // object name after edit() and not kept between calls.
        auto* combo = grid->findChild<QComboBox*>(QStringLiteral("DataTypeComboBox"));
        ASSERT_NE(combo, nullptr);
        if (fromTheList) {
            // MatchFixedString ignores case, so an entry is found however the list spells it. A
            // missing entry gives -1 and stops the helper.
            const int item = combo->findText(type, Qt::MatchFixedString);
            ASSERT_GE(item, 0) << type.toStdString();
            combo->setCurrentIndex(item);
        } else
            combo->setEditText(type);
        // Return commits the editor, which is what passes the new type on to the model.
        QTest::keyClick(combo, Qt::Key_Return);
        settle();
    };
    const auto declared = [&] {
        return scalar("SELECT type FROM pragma_table_info('codes') WHERE name = 'code'").toString();
    };
    ASSERT_EQ(declared(), QStringLiteral("char(128)"));
    // The old declaration was char(128). Choosing INTEGER must drop the 128 too, or the result
    // would read INTEGER(128).
    choose(QStringLiteral("INTEGER"), true);
    EXPECT_EQ(declared(), QStringLiteral("INTEGER"));
    EXPECT_EQ(grid->model()->index(1, Model::DataTypeLengthColumn).data().toString(), QString());
    // A length typed with the type goes with it.
    choose(QStringLiteral("VARCHAR(64)"), false);
    EXPECT_EQ(declared(), QStringLiteral("VARCHAR(64)"));
    EXPECT_EQ(grid->model()->index(1, Model::DataTypeLengthColumn).data().toString(), QStringLiteral("64"));
    // The stored value still reads 7 after passing through an INTEGER column and back to a text
    // type.
    EXPECT_EQ(scalar("SELECT code FROM codes").toString(), QStringLiteral("7"));
}

// CHECK constraints live in the text of the table definition, so each rebuild has to carry them
// over, and a rename has to change them.
TEST_F(ColumnDesignerTest, ChecksAreKeptThroughRenameRetypeAndDrop)
{
    select(QStringLiteral("film"));
    Model* model = controller->gridModel();
    ASSERT_TRUE(model->setObjectValue(QStringLiteral("minutes"), Model::FieldColumn, 2));
    settle();
    // No alert within 200 ms means that the rebuild with the renamed column went through.
    EXPECT_FALSE(alertWithin(doc->windowForSheet(), 200));
    model->setObjectValue(QStringLiteral("VARCHAR(40)"), Model::DataTypeColumn, 1);
    settle();
    EXPECT_FALSE(alertWithin(doc->windowForSheet(), 200));
    EXPECT_EQ(columnNames("film"), (QStringList{"id", "title", "minutes", "rating"}));
    EXPECT_EQ(scalar("SELECT type FROM pragma_table_info('film') WHERE name = 'title'").toString(),
              QStringLiteral("VARCHAR(40)"));
    const QString stored = scalar("SELECT sql FROM sqlite_master WHERE name = 'film'").toString();
    // Here length was the column and has become minutes. In the next check length(title) is a call
    // of the function and must stay as it is.
    EXPECT_TRUE(stored.contains(QStringLiteral("CHECK (minutes > 0)"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("CHECK (length(title) > 0)"))) << stored.toStdString();
    // Each statement breaks exactly one constraint: 0 is not above 0, the empty title has length
    // 0, and 2000 with rating G fails both halves of the table constraint.
    expectCheckFails(QStringLiteral("INSERT INTO film (title, minutes) VALUES ('Down', 0)"));
    expectCheckFails(QStringLiteral("INSERT INTO film (title, minutes) VALUES ('', 10)"));
    expectCheckFails(QStringLiteral("INSERT INTO film (title, minutes, rating) VALUES ('Long', 2000, 'G')"));

    // Two constraints name "minutes": the confirm sheet lists them before they go, and
    // Cancel keeps the column.
    deleteRow(2);
    ConfirmChangesWindowController* sheet = confirmSheet();
    ASSERT_TRUE(sheet);
    // The column's own check and the named table constraint both mention minutes, which gives two
    // entries. The check on title does not and is not listed.
    ASSERT_EQ(sheet->model()->rowCount(), 2);
    EXPECT_EQ(sheet->model()->objectValue(QStringLiteral("details"), 0).toString(),
              QStringLiteral("Dropping the constraint CHECK (minutes > 0), which names the column minutes."));
    EXPECT_EQ(sheet->model()->objectValue(QStringLiteral("details"), 1).toString(),
              QStringLiteral("Dropping the constraint CONSTRAINT short CHECK (minutes < 1000 OR rating = 'long'), "
                             "which names the column minutes."));
    // Delete was already confirmed in the alert, so this shows that cancelling the second step
    // still stops the whole change.
    sheet->onCancel();
    settle();
    EXPECT_EQ(columnNames("film"), (QStringList{"id", "title", "minutes", "rating"}));

    deleteRow(2);
    sheet = confirmSheet();
    ASSERT_TRUE(sheet);
    sheet->onAccept();
    settle();
    EXPECT_EQ(columnNames("film"), (QStringList{"id", "title", "rating"}));
    EXPECT_EQ(scalar("SELECT title || '|' || rating FROM film").toString(), QStringLiteral("Up|G"));
    // The check on title does not name the dropped column and must still hold after the rebuild.
    expectCheckFails(QStringLiteral("INSERT INTO film (title) VALUES ('')"));
    EXPECT_EQ(scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    EXPECT_FALSE(scalar("PRAGMA foreign_key_check").isValid());
}

// The clause ON CONFLICT REPLACE would be lost in a rebuild, so the table is locked from the start
// and a label gives the reason.
TEST_F(ColumnDesignerTest, ATableWithClausesThatCannotBeKeptShowsWhyBeforeAnyEdit)
{
    select(QStringLiteral("ranked"));
    Model* model = controller->gridModel();
    const auto* label = controller->columnGridView()->findChild<QLabel*>(QStringLiteral("uneditableReasonLabel"));
    ASSERT_TRUE(label);
    // The test asks for visibility relative to the grid view, which works even when the window
    // itself is not on screen.
    EXPECT_TRUE(label->isVisibleTo(controller->columnGridView()));
    EXPECT_TRUE(label->text().contains(QStringLiteral("ON CONFLICT"))) << label->text().toStdString();
    for (int column : {Model::FieldColumn, Model::DataTypeColumn, Model::PrimaryColumn, Model::DefaultColumn}) {
        EXPECT_FALSE(model->flags(model->index(1, column)).testFlag(Qt::ItemIsEditable)) << column;
        EXPECT_FALSE(model->flags(model->index(1, column)).testFlag(Qt::ItemIsEnabled)) << column;
    }
    // A row is selected first, so the disabled delete and move buttons cannot be explained by a
    // missing selection.
    controller->columnGridView()->selectRow(1);
    for (int segment = 0; segment < 4; ++segment)
        EXPECT_FALSE(controller->columnGridView()->segment(segment)->isEnabled()) << segment;
    EXPECT_FALSE(model->setObjectValue(QStringLiteral("points"), Model::FieldColumn, 1));
    settle();
    // The refusal is quiet: the label already gives the reason, so no alert follows the rejected
    // edit.
    EXPECT_FALSE(alertWithin(doc->windowForSheet(), 200));
    EXPECT_EQ(columnNames("ranked"), (QStringList{"id", "score"}));

    // A table that can be kept whole shows no reason.
    select(QStringLiteral("film"));
    EXPECT_FALSE(label->isVisibleTo(controller->columnGridView()));
    // The same model and label serve both tables, so the lock must be lifted when another table is
    // chosen.
    EXPECT_TRUE(model->flags(model->index(1, Model::FieldColumn)).testFlag(Qt::ItemIsEditable));
}
