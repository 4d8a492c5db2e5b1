/*
 * Drives the table designer against a real SQLite database, from the edits in its column grid to
 * the schema and rows that result. A test builds a sheet, changes the name field or grid model,
 * and accepts. The sheet then either ends, shows an alert and stays open, or first puts up a
 * confirm sheet listing the dependent views and indexes, which must be accepted before anything is
 * written. The end code is shared through the base fixture, with -1 for a sheet that has not
 * ended, and the results are read back with plain SQL.
 */
#include "ConfirmChangesWindowController.h"
#include "SQLiteChange.h"
#include "DesignerTestSupport.h"
#include "SQLiteChangeListModel.h"
#include "SQLiteColumnGridModel.h"
#include "SQLiteColumnGridView.h"
#include "SQLiteTableColumn.h"
#include "TableDesignerWindowController.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTableView>
#include <QToolButton>

namespace {

using Model = SQLiteColumnGridModel;
using Mapping = SQLiteTableStatements::ColumnMapping;

// Each object in this schema has a part in some test: the view depends on people and its name
// column, the index on age, AUTOINCREMENT adds a counter to carry over, and solo has neither
// dependents nor a second column. The expected counts rest on these three rows, so changing them
// means changing the tests.
class TableDesignerTest : public DesignerTest
{
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        openWith(QStringLiteral(
            "CREATE TABLE people (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, age INTEGER);"
            "INSERT INTO people (name, age) VALUES ('Ann', 31), ('Bob', NULL), ('Cy', 7);"
            "CREATE INDEX people_age ON people (age);"
            "CREATE VIEW adults AS SELECT name FROM people WHERE age >= 18;"
            "CREATE TABLE solo (only_one TEXT);"));
    }

    // A designer as the openers make it: New Table (no live table), Alter, or a new column.
    TableDesignerWindowController* designer(const QString& liveName = QString(), bool isNewColumn = false)
    {
        // An empty live name gives the New Table case, where no original table is set. With a live
        // name the sheet gets a copy or a new-column template to edit, and the live table is
        // passed separately as the original.
        auto* sheet = new TableDesignerWindowController;
        if (liveName.isEmpty()) {
            sheet->setTable(TableDesignerWindowController::newTableTemplate());
        } else {
            const auto table = live(liveName);
            sheet->setTable(isNewColumn ? TableDesignerWindowController::newColumnTemplate(*table) : table->copyTable());
            sheet->setOrigionalTable(table);
        }
        sheet->setSqlDocument(doc);
        sheet->setIsNewColumn(isNewColumn);
        // Shown last, so the sheet comes up with its table, document and column mode already set.
        show(sheet);
        return sheet;
    }

    // Goes through the text field rather than the table object, so the sheet's own reading of the
    // name is tested too. It returns without waiting: the caller looks for an end, an alert or the
    // confirm sheet.
    void accept(TableDesignerWindowController* sheet, const QString& name)
    {
        sheet->tableNameTextField()->setText(name);
        sheet->onAccept();
    }

    // Types `text` into the cell editor the grid has open and presses Return.
    static void typeIntoOpenEditor(TableDesignerWindowController* sheet, const QString& text)
    {
        QTableView* grid = sheet->columnGridView()->tableView();
        QLineEdit* editor = nullptr;
        // The editor may open only once events run, and an item view makes its editors children of
        // the viewport, so the search is there. A failed ASSERT leaves just this helper; the
        // calling test goes on.
        ASSERT_TRUE(TestSupport::pumpUntil([&] {
            editor = grid->viewport()->findChild<QLineEdit*>();
            return editor && editor->isVisible();
        }));
        // The whole name is selected, so that typing replaces it.
        EXPECT_EQ(editor->selectedText(), editor->text());
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        TestSupport::pumpEvents(20);
        // Qt may delete a closed editor later, so a hidden one that still exists counts as closed.
        EXPECT_FALSE(grid->viewport()->findChild<QLineEdit*>() && grid->viewport()->findChild<QLineEdit*>()->isVisible());
    }
};

// A file with a table whose name has a letter outside ASCII.
class TableDesignerTwinNameTest : public TableDesignerTest
{
protected:
    void SetUp() override
    {
        // Calls the base class two levels up and skips TableDesignerTest::SetUp, because this test
        // needs its own two tables in place of people and solo.
        DesignerTest::SetUp();
        openWith(QStringLiteral("CREATE TABLE \"\u00E9\" (x); CREATE TABLE \"k\" (x);"));
    }
};

} // namespace

// SQLite folds ASCII letters only: "É" beside "é", and the KELVIN SIGN beside "k", are
// names of their own; "K" is "k".
TEST_F(TableDesignerTwinNameTest, ANameSQLiteKeepsApartIsTakenAndAnASCIITwinIsRefused)
{
    TableDesignerWindowController* refused = designer();
    // "K" differs from the existing "k" in ASCII case alone, which SQLite treats as the same name.
    accept(refused, QStringLiteral("K"));
    QMessageBox* alert = alertOn(refused);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("A table with the name 'K' already exists."));
    dismiss(alert);
    // Gives a late end the chance to arrive, so that -1 really means the refused sheet is still
    // open.
    TestSupport::pumpEvents(50);
    EXPECT_EQ(endedWith, -1);

    for (const QString& name : {QStringLiteral("\u00C9"), QStringLiteral("\u212A")}) {
        SCOPED_TRACE(name.toStdString());
        // The refused sheet stays and takes the next name; then a new one.
        TableDesignerWindowController* sheet = name == QStringLiteral("\u00C9") ? refused : designer();
        accept(sheet, name);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(endedWith, 1);
        // The comparison in SQL is exact, so the count is 1 only if the name was stored with the
        // very letter typed and not folded to its twin.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '%1'")
                             .arg(name))
                      .toInt(),
                  1);
    }
    // Two tables from the set-up plus the two just made: the refused "K" added none.
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table'").toInt(), 4);
}

TEST_F(TableDesignerTest, NewTableMakesMyNewTableWithAnIntegerKey)
{
    TableDesignerWindowController* sheet = designer();
    EXPECT_EQ(sheet->tableNameTextField()->text(), QStringLiteral("MyNewTable"));
    EXPECT_TRUE(sheet->withoutRowIdButton()->isEnabled());
    // An untouched template does not count as a change, yet accepting it still creates the table.
    EXPECT_FALSE(sheet->schemaChanged());
    sheet->onAccept();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(endedWith, 1);
    EXPECT_EQ(scalar("SELECT type FROM pragma_table_info('MyNewTable') WHERE name = 'Column1' AND pk = 1").toString(),
              QStringLiteral("INTEGER"));
    ASSERT_TRUE(live(QStringLiteral("MyNewTable")));
    EXPECT_TRUE(doc->isDocumentEdited());
    // An INTEGER PRIMARY KEY is the rowid.
    doc->database()->executeUpdate(QStringLiteral("INSERT INTO MyNewTable DEFAULT VALUES"));
    EXPECT_EQ(scalar("SELECT Column1 = rowid FROM MyNewTable").toInt(), 1);
}

TEST_F(TableDesignerTest, ANameTakenIgnoringCaseIsRefusedAndTheSheetStays)
{
    TableDesignerWindowController* sheet = designer();
    // The spaces and the line break are trimmed before the check, as the alert's 'PEOPLE' shows,
    // and the match with people ignores case.
    accept(sheet, QStringLiteral("  PEOPLE \n"));
    QMessageBox* alert = alertOn(sheet);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("A table with the name 'PEOPLE' already exists."));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Please choose another name."));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().at(0)->text(), QStringLiteral("OK"));
    dismiss(alert);
    TestSupport::pumpEvents(50);
    EXPECT_EQ(endedWith, -1);
    EXPECT_TRUE(sheet->isVisible());
    // A view's name is taken too.
    accept(sheet, QStringLiteral("Adults"));
    ASSERT_TRUE(alertOn(sheet));
    // Neither refused attempt may fall back to creating the table under the template's default
    // name.
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'MyNewTable'").toInt(), 0);
}

TEST_F(TableDesignerTest, RenamingAColumnKeepsItsRows)
{
    TableDesignerWindowController* sheet = designer(QStringLiteral("people"));
    // The arguments are value, field and row. Rows follow the table's columns from 0, so row 1 is
    // name, between id and age.
    ASSERT_TRUE(sheet->gridModel()->setObjectValue(QStringLiteral("fullName"), Model::FieldColumn, 1));
    // The mapping goes from the live column name to the new one. Untouched columns such as id and
    // age have no entry.
    EXPECT_EQ(sheet->columnRenameDictionary(), (Mapping{{"name", QStringLiteral("fullName")}}));
    EXPECT_TRUE(sheet->schemaChanged());
    sheet->onAccept();
    // The view reading the column is rewritten by the rename: it is listed first, as the
    // Schema tab lists it.
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] {
        return sheet->confirmChangesWindowController() && sheet->confirmChangesWindowController()->isVisible();
    }));
    ConfirmChangesWindowController* confirm = sheet->confirmChangesWindowController();
    // Only the view reads name. The index is on age, which keeps its name, so it is not listed.
    ASSERT_EQ(confirm->changes().size(), 1);
    EXPECT_EQ(confirm->model()->objectValue(QStringLiteral("object"), 0).toString(), QStringLiteral("View: adults"));
    EXPECT_TRUE(confirm->changes().first()->updatedSQL().contains(QStringLiteral("fullName")));
    confirm->onAccept();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(endedWith, 1);
    // Ann with 31 passes age >= 18, Cy with 7 does not, and Bob's NULL compares to neither true
    // nor false, which leaves one row.
    EXPECT_EQ(scalar("SELECT count(*) FROM adults").toInt(), 1);
    EXPECT_EQ(columnNames("people"), (QStringList{"id", "fullName", "age"}));
    // Ordered by id in the subquery so that the joined string shows each name still at its old
    // key.
    EXPECT_EQ(scalar("SELECT group_concat(fullName, ',') FROM (SELECT fullName FROM people ORDER BY id)").toString(),
              QStringLiteral("Ann,Bob,Cy"));
    // The index and the AUTOINCREMENT counter came along.
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'people_age'").toInt(), 1);
    // Three inserts brought the counter to 3. Were it lost with the old table, ids of deleted rows
    // could be given out again.
    EXPECT_EQ(scalar("SELECT seq FROM sqlite_sequence WHERE name = 'people'").toInt(), 3);
    EXPECT_EQ(scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
}

TEST_F(TableDesignerTest, TheColumnMappingFollowsRenamesAndAddedColumns)
{
    // A column added through the "+" of the Schema tab is in the mapping from the start
    // and its name is being edited.
    TableDesignerWindowController* added = designer(QStringLiteral("people"), true);
    // A column without a live counterpart is keyed by its new name and maps to nullopt, so there
    // is no old column to copy from.
    EXPECT_EQ(added->columnRenameDictionary(), (Mapping{{"NewColumn0", std::nullopt}}));
    EXPECT_TRUE(added->schemaChanged());
    // Rows 0 to 2 are id, name and age; the new column is appended as row 3 and selected.
    EXPECT_EQ(added->columnGridView()->selectedRow(), 3);
    typeIntoOpenEditor(added, QStringLiteral("Email"));
    // Renaming a new column replaces its key, where renaming a live column would keep the key and
    // change the value.
    EXPECT_EQ(added->columnRenameDictionary(), (Mapping{{"Email", std::nullopt}}));
    added->onAccept();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(columnNames("people"), (QStringList{"id", "name", "age", "Email"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM people WHERE Email IS NULL").toInt(), 3);

    // Renaming a live column twice gives one entry from its live name; deleting it
    // afterwards leaves the entry; a column added with "+" joins as new.
    TableDesignerWindowController* sheet = designer(QStringLiteral("people"));
    Model* model = sheet->gridModel();
    ASSERT_TRUE(model->setObjectValue(QStringLiteral("B"), Model::FieldColumn, 2));
    ASSERT_TRUE(model->setObjectValue(QStringLiteral("C"), Model::FieldColumn, 2));
    // Going from age to B to C must give age to C. An entry from B would name a column the live
    // table never had.
    EXPECT_EQ(sheet->columnRenameDictionary(), (Mapping{{"age", QStringLiteral("C")}}));
    sheet->columnGridView()->selectRow(2);
    sheet->onColumnSegment(SQLiteColumnGridView::DeleteSegment);
    EXPECT_EQ(model->rowCount(), 3);
    // The entry for the deleted column is now stale, which matters below, where a new column takes
    // the name age.
    EXPECT_EQ(sheet->columnRenameDictionary(), (Mapping{{"age", QStringLiteral("C")}}));
    sheet->onColumnSegment(SQLiteColumnGridView::AddSegment);
    EXPECT_EQ(sheet->columnRenameDictionary(),
              (Mapping{{"age", QStringLiteral("C")}, {"NewColumn0", std::nullopt}}));
    typeIntoOpenEditor(sheet, QStringLiteral("age"));
    // The new "age" is a new column: it starts empty rather than taking the old values.
    EXPECT_EQ(sheet->columnRenameDictionary(), (Mapping{{"age", std::nullopt}}));
    sheet->onAccept();
    // The index on the old column goes with it: the confirm sheet says so first.
    ConfirmChangesWindowController* confirm = confirmSheet();
    ASSERT_TRUE(confirm);
    ASSERT_EQ(confirm->model()->rowCount(), 1);
    EXPECT_EQ(confirm->model()->objectValue(QStringLiteral("object"), 0).toString(), QStringLiteral("Index: people_age"));
    confirm->onAccept();
    ASSERT_TRUE(waitForEnd());
    // Email has moved up into the place of the deleted column and the new age stands last,
    // although the name existed before.
    EXPECT_EQ(columnNames("people"), (QStringList{"id", "name", "Email", "age"}));
    // The old ages were 31, NULL and 7. Three NULLs show that no value was copied across under the
    // shared name.
    EXPECT_EQ(scalar("SELECT count(*) FROM people WHERE age IS NULL").toInt(), 3);
    EXPECT_EQ(scalar("SELECT count(*) FROM people").toInt(), 3);
}

TEST_F(TableDesignerTest, RenamingWithADependentViewUpdatesTheViewOnceConfirmed)
{
    TableDesignerWindowController* sheet = designer(QStringLiteral("people"));
    // Only the table name changes here; the grid is left alone, so the mapping plays no part.
    accept(sheet, QStringLiteral("persons"));
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] {
        return sheet->confirmChangesWindowController() && sheet->confirmChangesWindowController()->isVisible();
    }));
    ConfirmChangesWindowController* confirm = sheet->confirmChangesWindowController();
    ASSERT_EQ(confirm->changes().size(), 1);
    // Its previews colour the document's names.
    EXPECT_EQ(confirm->sqlDocument(), doc);
    EXPECT_EQ(confirm->model()->objectValue(QStringLiteral("object"), 0).toString(), QStringLiteral("View: adults"));
    confirm->onAccept();
    // Nothing but the name changed: the sheet ends without a rebuild.
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(endedWith, 1);
    // The old name is gone altogether, so the rename did not leave a second table behind.
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'people'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM adults").toInt(), 1);
    EXPECT_TRUE(scalar("SELECT sql FROM sqlite_master WHERE name = 'adults'").toString().contains("persons"));
    // The counter row is looked up by table name, so it has to move to persons with its value of
    // 3.
    EXPECT_EQ(scalar("SELECT seq FROM sqlite_sequence WHERE name = 'persons'").toInt(), 3);
    EXPECT_TRUE(doc->isDocumentEdited());
}

TEST_F(TableDesignerTest, CancellingTheConfirmationWritesNothing)
{
    TableDesignerWindowController* sheet = designer(QStringLiteral("people"));
    accept(sheet, QStringLiteral("persons"));
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] {
        return sheet->confirmChangesWindowController() && sheet->confirmChangesWindowController()->isVisible();
    }));
    // This cancels the confirm sheet alone. The designer beneath stays open with its own end code
    // still unset, and the database keeps people.
    sheet->confirmChangesWindowController()->onCancel();
    TestSupport::pumpEvents(50);
    EXPECT_EQ(endedWith, -1);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'people'").toInt(), 1);
}

TEST_F(TableDesignerTest, AFailedRenameRollsBackAndKeepsTheSheetOpen)
{
    // An index holds the name: no table clashes, but SQLite refuses it.
    TableDesignerWindowController* sheet = designer(QStringLiteral("solo"));
    // The column is changed as well as the table name, so the failure must undo or prevent both:
    // only_one is checked further down.
    ASSERT_TRUE(sheet->gridModel()->setObjectValue(QStringLiteral("renamed"), Model::FieldColumn, 0));
    accept(sheet, QStringLiteral("people_age"));
    QMessageBox* alert = alertOn(sheet);
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("people_age"))) << alert->text().toStdString();
    dismiss(alert);
    EXPECT_EQ(endedWith, -1);
    EXPECT_TRUE(sheet->isVisible());
    // The sheet's own table also goes back to the old name. With the failed name left in it, the
    // sheet would describe a table that does not exist.
    EXPECT_EQ(sheet->table()->name(), QStringLiteral("solo"));
    EXPECT_EQ(live(QStringLiteral("solo"))->name(), QStringLiteral("solo"));
    EXPECT_EQ(columnNames("solo"), (QStringList{"only_one"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'people_age'").toInt(), 0);
    // The transaction is closed: the connection can start its own.
    EXPECT_TRUE(doc->database()->executeUpdate(QStringLiteral("BEGIN")));
    EXPECT_TRUE(doc->database()->executeUpdate(QStringLiteral("ROLLBACK")));
}

TEST_F(TableDesignerTest, RenamingWithoutDependentsStillRebuildsAndCaseOnlyRenamesPass)
{
    TableDesignerWindowController* sheet = designer(QStringLiteral("solo"));
    // SOLO equals solo when case is ignored, so the check for taken names must not count the table
    // being renamed as a clash with itself.
    accept(sheet, QStringLiteral("SOLO"));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(endedWith, 1);
    // LIKE ignores ASCII case and finds the table under either spelling; the comparison with SOLO
    // then tells which one was stored.
    EXPECT_EQ(scalar("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'solo'").toString(),
              QStringLiteral("SOLO"));
}

TEST_F(TableDesignerTest, WithoutRowIdClearsAutoIncrementAndMakesKeysNotNull)
{
    TableDesignerWindowController* sheet = designer(QStringLiteral("people"));
    const auto id = sheet->table()->columns().at(0);
    // Set to true first, so that the false expected after the click can only come from the click.
    id->setAllowsNulls(true);
    ASSERT_TRUE(id->autoIncrement());
    sheet->withoutRowIdButton()->click();
    EXPECT_TRUE(sheet->table()->withoutRowId());
    EXPECT_FALSE(id->autoIncrement());
    EXPECT_FALSE(id->allowsNulls());
    // Only key columns are made NOT NULL; name, which is no key, still allows nulls.
    EXPECT_TRUE(sheet->table()->columns().at(1)->allowsNulls());
    // SQLite does not accept AUTOINCREMENT on a WITHOUT ROWID table, so the cell is closed as well
    // as cleared.
    EXPECT_FALSE(sheet->gridModel()->isCellEnabled(Model::AutoIncrementColumn, 0));

    // Removing the last key disables the box but leaves the flag on.
    sheet->gridModel()->setObjectValue(false, Model::PrimaryColumn, 0);
    EXPECT_FALSE(sheet->withoutRowIdButton()->isEnabled());
    EXPECT_TRUE(sheet->withoutRowIdButton()->isChecked());
    // With a key back in place the box can be used again, and the flag that stayed on goes into
    // the accepted table.
    sheet->gridModel()->setObjectValue(true, Model::PrimaryColumn, 0);
    EXPECT_TRUE(sheet->withoutRowIdButton()->isEnabled());

    sheet->onAccept();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(endedWith, 1);
    const QString sql = scalar("SELECT sql FROM sqlite_master WHERE name = 'people'").toString();
    EXPECT_TRUE(sql.contains(QStringLiteral("WITHOUT ROWID"))) << sql.toStdString();
    EXPECT_FALSE(sql.contains(QStringLiteral("AUTOINCREMENT"))) << sql.toStdString();
    // The column name is quoted because NOTNULL is an SQLite keyword. The value 1 shows that the
    // change made by the click reached the stored schema.
    EXPECT_EQ(scalar("SELECT \"notnull\" FROM pragma_table_info('people') WHERE name = 'id'").toInt(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM people").toInt(), 3);
}

TEST_F(TableDesignerTest, AFailedRebuildShowsTheErrorAndKeepsTheSheetOpen)
{
    // Gives all three rows the same name, so that a unique key on that column is bound to fail
    // while the rows are copied.
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("UPDATE people SET name = 'Ann'")));
    TableDesignerWindowController* sheet = designer(QStringLiteral("people"));
    // "name" holds duplicates: it cannot be the table's key.
    sheet->gridModel()->setObjectValue(false, Model::PrimaryColumn, 0);
    // The key moves from id to name in two steps, since each column has its own flag.
    sheet->gridModel()->setObjectValue(true, Model::PrimaryColumn, 1);
    sheet->onAccept();
    QMessageBox* alert = alertOn(sheet);
    ASSERT_TRUE(alert);
    // SQLite's message for a broken key speaks of a UNIQUE constraint, and the alert must pass it
    // on.
    EXPECT_TRUE(alert->text().contains(QStringLiteral("UNIQUE"))) << alert->text().toStdString();
    dismiss(alert);
    EXPECT_EQ(endedWith, -1);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(scalar("SELECT name FROM pragma_table_info('people') WHERE pk = 1").toString(), QStringLiteral("id"));
    EXPECT_EQ(scalar("SELECT count(*) FROM people").toInt(), 3);
    // The three are people, solo and sqlite_sequence, which SQLite adds for AUTOINCREMENT. A
    // half-built copy left by the failed rebuild would make it four.
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table'").toInt(), 3);
    // The sheet must still be usable after the failure: Cancel ends it with 0.
    sheet->onCancel();
    EXPECT_EQ(endedWith, 0);
}

TEST_F(TableDesignerTest, GridButtonsAndRefusals)
{
    TableDesignerWindowController* sheet = designer(QStringLiteral("solo"));
    SQLiteColumnGridView* grid = sheet->columnGridView();
    EXPECT_TRUE(grid->segment(SQLiteColumnGridView::AddSegment)->isEnabled());
    // Nothing is selected yet, so there is no row to delete, while adding needs no selection.
    EXPECT_FALSE(grid->segment(SQLiteColumnGridView::DeleteSegment)->isEnabled());
    grid->selectRow(0);
    EXPECT_TRUE(grid->segment(SQLiteColumnGridView::DeleteSegment)->isEnabled());
    // A single row is both first and last, so it can move neither way.
    EXPECT_FALSE(grid->segment(SQLiteColumnGridView::MoveUpSegment)->isEnabled());
    EXPECT_FALSE(grid->segment(SQLiteColumnGridView::MoveDownSegment)->isEnabled());
    // The only column cannot go; the refusal is an alert on the sheet.
    grid->segment(SQLiteColumnGridView::DeleteSegment)->click();
    QMessageBox* alert = alertOn(sheet);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("You cannot remove the last column from an SQLite table."));
    dismiss(alert);
    // The refused column is still in the grid, and the sheet nevertheless counts as changed from
    // here on.
    EXPECT_EQ(sheet->gridModel()->rowCount(), 1);
    EXPECT_TRUE(sheet->schemaChanged());

    // Auto increment on a column that is no key.
    sheet->gridModel()->setObjectValue(true, Model::AutoIncrementColumn, 0);
    alert = alertOn(sheet);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("In order to set Auto Increment, the column must first be a primary key."));
    dismiss(alert);
}
