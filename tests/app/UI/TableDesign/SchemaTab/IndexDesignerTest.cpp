/*
 * Exercises the list of a table's indexes and the sheet that edits one index, against a real
 * SQLite database. Most tests go through the list: a segment or double click opens the sheet,
 * accepting it changes the database a little later, and the tests wait until sqlite_master shows
 * the new state. Two tests open the sheet alone on a copied table, to pin down what accept and
 * cancel store in the index object. Column edits go into that object at once, while the name and
 * the unique flag are written only on accept.
 */
#include "ColumnIndexEditorWindowController.h"
#include "DesignerTestSupport.h"
#include "SQLTableIndexColumn.h"
#include "SQLiteIndexColumnModel.h"
#include "SQLiteIndexDesignerViewController.h"
#include "SQLiteIndexListModel.h"
#include "SQLitePopUpDelegate.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableIndex.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace {

// Owns the list controller and starts each test with "people" shown and no row selected. Row 0 is
// people_age and row 1 is people_name, and the tests rely on that order.
class IndexDesignerTest : public DesignerTest
{
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        openWith(QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, age INTEGER);"
                                "INSERT INTO people (name, age) VALUES ('Ann', 31), ('Bob', 31), ('Cy', 7);"
                                // SQLite lists the indexes of a table newest first.
                                "CREATE UNIQUE INDEX people_name ON people (name COLLATE NOCASE);"
                                "CREATE INDEX people_age ON people (age DESC);"
                                "CREATE VIEW adults AS SELECT name FROM people WHERE age >= 18;"));
        list = std::make_unique<SQLiteIndexDesignerViewController>();
        list->setDocument(doc);
        list->view()->resize(600, 300);
        list->setTable(live(QStringLiteral("people")));
    }

    void TearDown() override
    {
        // Releases the controller before the base class cleans up, since members are otherwise
        // destroyed only after TearDown.
        list.reset();
        DesignerTest::TearDown();
    }

    // Gives the stored CREATE INDEX text, or an empty string when there is no such index, so the
    // tests also use it to ask whether an index exists. Indexes that SQLite makes itself for
    // UNIQUE constraints have no SQL text and come back empty too.
    QString indexSql(const QString& name)
    {
        return scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = '%1'").arg(name))
            .toString();
    }

    // The sheet the last add or edit opened, once it shows.
    ColumnIndexEditorWindowController* editor()
    {
        // Reports a missing sheet without ending the test and returns null, which the caller has
        // to assert on.
        ColumnIndexEditorWindowController* sheet = list->columnIndexEditorWindowController();
        EXPECT_TRUE(sheet);
        if (sheet) {
            EXPECT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isVisible(); }));
        }
        return sheet;
    }

    std::unique_ptr<SQLiteIndexDesignerViewController> list;
};

} // namespace

TEST_F(IndexDesignerTest, ListsTheIndexesWithTheirColumns)
{
    SQLiteIndexListModel* model = list->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->objectValue(QStringLiteral("Name"), 0).toString(), QStringLiteral("people_age"));
    // The column text carries the sort order and the collation along with the name, in the form
    // used in SQL.
    EXPECT_EQ(model->objectValue(QStringLiteral("Columns"), 0).toString(), QStringLiteral("age DESC"));
    EXPECT_EQ(model->objectValue(QStringLiteral("Columns"), 1).toString(), QStringLiteral("name COLLATE NOCASE"));
    EXPECT_EQ(model->objectValue(QStringLiteral("Unique"), 1), QVariant(true));
    EXPECT_EQ(model->objectValue(QStringLiteral("Other"), 0).toString(), QString());
    // Row 2 is one past the last index and gives an empty value.
    EXPECT_EQ(model->objectValue(QStringLiteral("Name"), 2).toString(), QString());
}

TEST_F(IndexDesignerTest, ButtonsFollowTheTableAndTheSelection)
{
    // Adding needs only a table that can be changed, while deleting and editing also need a
    // selected row.
    EXPECT_TRUE(list->segment(SQLiteIndexDesignerViewController::AddSegment)->isEnabled());
    EXPECT_FALSE(list->segment(SQLiteIndexDesignerViewController::DeleteSegment)->isEnabled());
    EXPECT_FALSE(list->segment(SQLiteIndexDesignerViewController::EditSegment)->isEnabled());
    list->indexTableView()->selectRow(1);
    EXPECT_TRUE(list->segment(SQLiteIndexDesignerViewController::DeleteSegment)->isEnabled());
    EXPECT_TRUE(list->segment(SQLiteIndexDesignerViewController::EditSegment)->isEnabled());

    // A table whose name differs only in case keeps the selection; another name clears it.
    auto sameName = live(QStringLiteral("people"))->copyTable();
    sameName->setName(QStringLiteral("PEOPLE"));
    list->setTable(sameName);
    EXPECT_EQ(list->indexTableView()->selectionModel()->selectedRows().size(), 1);
    // "adults" is a view, so this one step checks both that another name clears the selection and
    // that a view gets no buttons.
    list->setTable(live(QStringLiteral("adults")));
    EXPECT_TRUE(list->indexTableView()->selectionModel()->selectedRows().isEmpty());
    for (int segment = 0; segment < 3; ++segment)
        EXPECT_FALSE(list->segment(segment)->isEnabled()) << segment;

    list->onDoubleClickedIndexRow(-1);
    EXPECT_FALSE(list->columnIndexEditorWindowController());

    // The flag takes effect on the list when it reloads. It is set back at the end so that
    // teardown runs with the document as it was opened.
    doc->setIsMDB(true);
    list->reloadData();
    EXPECT_TRUE(list->indexButtonsSegmentedControl()->isHidden());
    doc->setIsMDB(false);
}

TEST_F(IndexDesignerTest, AddingAnIndexMakesItInTheDatabase)
{
    list->segment(SQLiteIndexDesignerViewController::AddSegment)->click();
    ColumnIndexEditorWindowController* sheet = editor();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->indexNameTextField()->text(), QStringLiteral("NewIndex0"));
    // The default index starts on the first column.
    ASSERT_EQ(sheet->index()->numberOfColumns(), 1);
    // Column and sort order are chosen by position: 2 in {"id", "name", "age"} is "age", and 2 in
    // {"", "ASC", "DESC"} is "DESC".
    sheet->model()->setObjectValue(2, QStringLiteral("Column"), 0);
    sheet->model()->setObjectValue(2, QStringLiteral("SortOrder"), 0);
    sheet->onAddColumn();
    sheet->model()->setObjectValue(1, QStringLiteral("Column"), 1);
    // The collation, unlike the two choices above, is passed as text and not as a position.
    sheet->model()->setObjectValue(QStringLiteral("NOCASE"), QStringLiteral("Collation"), 1);
    sheet->indexNameTextField()->setText(QStringLiteral("by_age_name"));
    sheet->indexUniqueButton()->setChecked(true);
    sheet->onAccept();
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return !indexSql(QStringLiteral("by_age_name")).isEmpty(); }));
    // The whole statement is compared, so the order of the sheet's rows must become the order of
    // the index columns. The second column was given no sort order and must appear without one.
    EXPECT_EQ(indexSql(QStringLiteral("by_age_name")),
              QStringLiteral("CREATE UNIQUE INDEX by_age_name ON people (age DESC, name COLLATE NOCASE)"));
    settleEdits(50);
    EXPECT_EQ(list->model()->rowCount(), 3);
    // The other indexes stay.
    EXPECT_FALSE(indexSql(QStringLiteral("people_age")).isEmpty());
    EXPECT_EQ(scalar("SELECT count(*) FROM people").toInt(), 3);
}

TEST_F(IndexDesignerTest, EditingAnIndexChangesIt)
{
    list->onDoubleClickedIndexRow(0);
    ColumnIndexEditorWindowController* sheet = editor();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->indexNameTextField()->text(), QStringLiteral("people_age"));
    EXPECT_FALSE(sheet->indexUniqueButton()->isChecked());
    // Position 0 is the empty sort order, so "age DESC" becomes plain "age" in the SQL below.
    sheet->model()->setObjectValue(0, QStringLiteral("SortOrder"), 0);
    sheet->indexNameTextField()->setText(QStringLiteral(" people_age2 "));
    sheet->onAccept();
    // The old name disappears when the renamed index takes its place, which makes it the sign that
    // the edit has been written.
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return indexSql(QStringLiteral("people_age")).isEmpty(); }));
    // The name is taken as typed.
    EXPECT_EQ(indexSql(QStringLiteral(" people_age2 ")), QStringLiteral("CREATE INDEX \" people_age2 \" ON people (age)"));
}

TEST_F(IndexDesignerTest, AnIndexThatCannotBeMadeShowsTheErrorAndChangesNothing)
{
    list->onDoubleClickedIndexRow(0);
    ColumnIndexEditorWindowController* sheet = editor();
    ASSERT_TRUE(sheet);
    // "age" holds 31 twice.
    sheet->indexUniqueButton()->setChecked(true);
    sheet->onAccept();
    // The failure is reported on the document's window, and the alert has to be closed before the
    // test goes on.
    QMessageBox* alert = alertOn(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("UNIQUE"))) << alert->text().toStdString();
    dismiss(alert);
    EXPECT_EQ(indexSql(QStringLiteral("people_age")), QStringLiteral("CREATE INDEX people_age ON people (age DESC)"));
    // The tick was set in the sheet, and the failed edit must not leave it in the list's table
    // either.
    EXPECT_EQ(list->model()->objectValue(QStringLiteral("Unique"), 0), QVariant(false));
}

TEST_F(IndexDesignerTest, DeletingAnIndexAsksNothing)
{
    // Kept from before the deletion, so the checks below look at the same table object and not at
    // one fetched later.
    const auto table = list->table();
    list->indexTableView()->selectRow(0);
    list->segment(SQLiteIndexDesignerViewController::DeleteSegment)->click();
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return indexSql(QStringLiteral("people_age")).isEmpty(); }));
    settleEdits(20);
    EXPECT_FALSE(indexSql(QStringLiteral("people_name")).isEmpty());
    // The live model loses the index too.
    ASSERT_EQ(table->indexes().size(), 1);
    EXPECT_EQ(table->indexes().at(0)->indexName(), QStringLiteral("people_name"));
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_TRUE(list->indexTableView()->selectionModel()->selectedRows().isEmpty());
}

TEST_F(IndexDesignerTest, TheEditorsAcceptRulesAndSortOrderItems)
{
    auto table = live(QStringLiteral("people"))->copyTable();
    auto index = table->addDefaultIndex();
    // A default index comes with one column; deleting it gives the empty index that the first
    // accept needs.
    index->deleteColumnAtIndex(0);
    auto* sheet = new ColumnIndexEditorWindowController;
    sheet->setTable(table);
    sheet->setIndex(index);
    show(sheet);

    // Without columns the sheet stays open, having stored the name (as typed) and the flag.
    sheet->indexNameTextField()->setText(QStringLiteral("  spaced "));
    sheet->indexUniqueButton()->setChecked(true);
    // Name and flag are stored before the check for columns, so a refused accept still changes the
    // index. endedWith is -1 while the sheet has not ended, and becomes 1 on accept and 0 on
    // cancel.
    sheet->onAccept();
    EXPECT_EQ(endedWith, -1);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(index->indexName(), QStringLiteral("  spaced "));
    EXPECT_TRUE(index->unique());

    // Adding always takes the first column, twice gives two rows of the same name.
    sheet->onColumnSegmentedControl(ColumnIndexEditorWindowController::AddSegment);
    sheet->onColumnSegmentedControl(ColumnIndexEditorWindowController::AddSegment);
    ASSERT_EQ(index->numberOfColumns(), 2);
    EXPECT_EQ(index->columnAtIndex(1)->name(), QStringLiteral("id"));
    SQLiteIndexColumnModel* model = sheet->model();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->items(SQLiteIndexColumnModel::ColumnColumn), (QStringList{"id", "name", "age"}));
    EXPECT_EQ(model->items(SQLiteIndexColumnModel::SortOrderColumn), (QStringList{"", "ASC", "DESC"}));
    EXPECT_EQ(model->data(model->index(0, SQLiteIndexColumnModel::SortOrderColumn), SQLitePopUpDelegate::ItemsRole)
                  .toStringList(),
              (QStringList{"", "ASC", "DESC"}));

    struct Case
    {
        QVariant value;
        QString sortMode;
    };
    // Positions choose; anything else changes nothing.
    const Case cases[] = {{2, "DESC"}, {7, "DESC"}, {QStringLiteral("x"), "DESC"}, {1, "ASC"}, {0, ""}};
    for (const Case& c : cases) {
        model->setObjectValue(c.value, QStringLiteral("SortOrder"), 0);
        EXPECT_EQ(index->columnAtIndex(0)->sortMode(), c.sortMode) << c.value.toString().toStdString();
    }
    // A sort order stored in lower case shows as chosen.
    index->columnAtIndex(0)->setSortMode(QStringLiteral("desc"));
    // The stored "desc" is matched without regard to case, giving position 2, and the cell shows
    // the item's spelling instead of the stored one.
    EXPECT_EQ(model->selectedItem(SQLiteIndexColumnModel::SortOrderColumn, 0), 2);
    EXPECT_EQ(model->data(model->index(0, SQLiteIndexColumnModel::SortOrderColumn)).toString(), QStringLiteral("DESC"));
    model->setObjectValue(2, QStringLiteral("Column"), 1);
    EXPECT_EQ(index->columnAtIndex(1)->name(), QStringLiteral("age"));
    EXPECT_EQ(model->selectedItem(SQLiteIndexColumnModel::ColumnColumn, 1), 2);
    // Asking for "Column" by identifier gives empty text even though "age" is chosen; the choice
    // is read as a position through selectedItem().
    EXPECT_EQ(model->objectValue(QStringLiteral("Column"), 1).toString(), QString());
    model->setObjectValue(QStringLiteral("BINARY"), QStringLiteral("Collation"), 1);
    EXPECT_EQ(model->objectValue(QStringLiteral("Collation"), 1).toString(), QStringLiteral("BINARY"));

    // Deleting needs a selected row.
    sheet->onDeleteColumn();
    // No row is selected yet, so the call must leave both columns in place.
    EXPECT_EQ(index->numberOfColumns(), 2);
    sheet->indexTableView()->selectRow(0);
    sheet->onColumnSegmentedControl(ColumnIndexEditorWindowController::DeleteSegment);
    ASSERT_EQ(index->numberOfColumns(), 1);
    // Row 0 was "id"; the column left over is the former row 1, which was changed to "age" above.
    EXPECT_EQ(index->columnAtIndex(0)->name(), QStringLiteral("age"));

    sheet->indexNameTextField()->setText(QStringLiteral("final"));
    // With one column left the same call that was refused before now ends the sheet.
    sheet->onAccept();
    EXPECT_EQ(endedWith, 1);
    EXPECT_EQ(index->indexName(), QStringLiteral("final"));
}

TEST_F(IndexDesignerTest, CancelKeepsNameAndFlagButNotTheColumnEdits)
{
    auto table = live(QStringLiteral("people"))->copyTable();
    auto index = table->indexes().at(0);
    auto* sheet = new ColumnIndexEditorWindowController;
    sheet->setTable(table);
    sheet->setIndex(index);
    show(sheet);
    sheet->indexNameTextField()->setText(QStringLiteral("other"));
    sheet->onAddColumn();
    sheet->onCancel();
    EXPECT_EQ(endedWith, 0);
    // The text typed into the name field is dropped, since cancel never copies the fields into the
    // index.
    EXPECT_EQ(index->indexName(), QStringLiteral("people_age"));
    // Column edits went to the caller's copy, which the caller drops.
    EXPECT_EQ(index->numberOfColumns(), 2);
}

TEST_F(IndexDesignerTest, ATableTheRebuildCannotKeepGreysTheButtonsAsTheGridDoes)
{
    VTError error;
    ASSERT_TRUE(doc->database()->executeBatch(
        QStringLiteral("CREATE TABLE ranked (id INTEGER PRIMARY KEY, score INTEGER UNIQUE ON CONFLICT REPLACE);"
                       "CREATE INDEX ranked_score ON ranked (score);"),
        &error))
        << error.toString().toStdString();
    // The SQL ran directly on the connection, so the document learns of the new table only through
    // a reload, and the test waits until live() can find it.
    doc->reloadSchema(false);
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return live(QStringLiteral("ranked")) != nullptr; }));
    list->setTable(live(QStringLiteral("ranked")));
    // With a row selected, a missing selection cannot be the reason why Delete and Edit are
    // disabled.
    list->indexTableView()->selectRow(0);
    for (int segment = 0; segment < 3; ++segment)
        EXPECT_FALSE(list->segment(segment)->isEnabled()) << segment;
    // Not even a click that reaches the control opens the editor.
    list->onIndexSegment(SQLiteIndexDesignerViewController::AddSegment);
    EXPECT_FALSE(list->columnIndexEditorWindowController());
}
