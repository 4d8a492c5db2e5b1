// Editing query results in the Query tab of a real document window: cell edits, the
// edit-row sheet, deletes through the preview-and-confirm sheet; every change checked
// through a second connection on the working database.
#include "QueryTabTestSupport.h"

#include "AlertTestSupport.h"
#include "EditRowWindowController.h"
#include "GridActs.h"
#include "SQLiteDataViewController.h"
#include "SQLiteScriptDeleteDataFromTableQueryLoader.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteTable.h"
#include "StaticQueryLoader.h"
#include "VTEditRowHelper.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"
#include "VTSQLPreviewSQLConfirmWindowController.h"
#include "VTTextEdtiorViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Each table sets a different problem for finding a row by its key. k has a plain integer key. nk
// is a rowid table, where SQLite lets a TEXT primary key hold NULL. c2 compares its column k
// without case but its key by bytes, so 'Key' and 'KEY' are two rows although k = 'Key' matches
// both. The tests count on these exact ids and values.
const char* const Tables =
    "CREATE TABLE k(id INTEGER PRIMARY KEY, name TEXT, note TEXT);"
    "INSERT INTO k VALUES (1, 'one', 'n1'), (2, 'two', 'n2'), (3, 'three', 'n3'), (4, 'four', 'n4');"
    "CREATE TABLE nk(code TEXT PRIMARY KEY, v TEXT);"
    "INSERT INTO nk VALUES (NULL, 'a'), ('b', 'b');"
    "CREATE TABLE c2(k TEXT COLLATE NOCASE, x, PRIMARY KEY(k COLLATE BINARY)) WITHOUT ROWID;"
    "INSERT INTO c2 VALUES ('Key', 'first'), ('KEY', 'second'), ('other', 'third');";

// The grid works through the document's own connection, while `other` is a separate SQLite
// connection on the same working file. SQLite does not normally show one connection what another
// has yet to commit, so a value read through `other` proves that the edit was committed and not
// merely drawn in the grid.
class GridEditing : public QueryTabFixture
{
protected:
    // The order matters: the base fixture provides the document, the script then makes the tables,
    // and `other` is opened last on the file they are in. A failed ASSERT here makes googletest
    // skip the test body.
    void SetUp() override
    {
        QueryTabFixture::SetUp();
        setText(QString::fromLatin1(Tables));
        execute();
        ASSERT_FALSE(lastRunFailed);
        // This is the document's working database, not the file at `path`. The tests that save
        // open `path` themselves to see what reached the saved file.
        other = std::make_unique<SQLiteConnection>(doc->tempDatabasePath());
        ASSERT_TRUE(other->open());
    }

    void TearDown() override
    {
        // The second connection lets go of the working database before the base fixture tears down
        // the document it belongs to. A test that has already reset it does no harm here, as
        // resetting an empty unique_ptr does nothing.
        other.reset();
        QueryTabFixture::TearDown();
    }

    // Runs `sql` and answers its one grid once the grid knows whether it can be edited.
    VTResultSetViewController* run(const QString& sql, bool editable = true)
    {
        // Replaces the text of the query editor and runs it. If the run leaves no grid or more
        // than one, the answer is nullptr, so callers assert on it before they use the grid.
        setText(sql);
        execute();
        const QList<VTResultSetViewController*> grids = area()->resultSetViewControllers();
        if (grids.size() != 1)
            return nullptr;
        VTResultSetViewController* grid = grids.first();
        // Whether a grid can be edited is settled some time after the run. For `editable` the wait
        // ends as soon as the grid says yes. If it runs out, the grid is still returned, and the
        // caller's own ASSERT on isEditable() reports it. A grid expected to stay read-only gives
        // nothing to wait for, so events are pumped for a fixed spell to give a wrong yes the time
        // to appear.
        if (editable)
            TestSupport::pumpUntil([grid] { return grid->isEditable(); });
        else
            TestSupport::pumpEvents(300);
        return grid;
    }

    // Runs the statements that make a table, as the user types them, and waits until the
    // document knows the table.
    void makeTable(const QString& sql)
    {
        // The spy is in place before the script runs, so a schemaLoaded sent during execute() is
        // counted too. Made afterwards, it could miss the signal and the wait below would run out.
        QSignalSpy loaded(doc.get(), &SQLiteDocument::schemaLoaded);
        setText(sql);
        execute();
        // An ASSERT in a helper leaves the helper alone; the calling test goes on with its next
        // line.
        ASSERT_FALSE(lastRunFailed);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !loaded.isEmpty(); }, 20000));
    }

    // Answers the first column of the first row as the second connection sees it.
    QVariant otherScalar(const QString& sql)
    {
        auto cursor = other->executeQuery(sql);
        // A failed query or an empty result gives the marker text, so in a comparison of strings a
        // missing row cannot pass for a row whose value is empty.
        return cursor && cursor->next() ? cursor->value(0) : QVariant(QStringLiteral("<no row>"));
    }

    // Reads the display text, in which a NULL and the text 'NULL' look the same. Where the
    // difference matters, a test asks model()->value() or SQLite's typeof as well. Row and column
    // are the model's, so they follow its current sort order.
    static QString text(VTResultSetViewController* grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }

    // Open from SetUp on; a test that closes the document resets it first.
    std::unique_ptr<SQLiteConnection> other;
};

} // namespace

TEST_F(GridEditing, ACellEditChangesTheTableAndTheGrid)
{
    // Without a sort, row 0 is id 1 and column 1 is its name, the cell that the whole test edits.
    VTResultSetViewController* grid = run(QStringLiteral("SELECT id, name, note FROM k"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEditable());
    EXPECT_FALSE(grid->canEditTableColumn(0, 0)); // the key
    EXPECT_TRUE(grid->canEditTableColumn(0, 1));
    // The model's flags must agree with canEditTableColumn, since Qt's views look at the flags
    // before they open an editor.
    EXPECT_TRUE(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable);

    struct Case
    {
        // `storedType` is what SQLite's typeof answers for the stored value, which tells a real
        // NULL from the four letters.
        const char* name;
        QString typed;
        QString storedType;
        QString shown;
    };
    // The cases run one after another on the same cell, so each starts from what the last one
    // stored: 'uno' becomes NULL, and the third case then edits a cell that holds NULL. The word
    // counts as NULL in capitals alone; in small letters it is text.
    const QList<Case> cases{
        {"text", QStringLiteral("uno"), QStringLiteral("text"), QStringLiteral("uno")},
        {"NULL is NULL", QStringLiteral("NULL"), QStringLiteral("null"), QStringLiteral("NULL")},
        {"null is text", QStringLiteral("null"), QStringLiteral("text"), QStringLiteral("null")},
        {"a quote", QStringLiteral("it's"), QStringLiteral("text"), QStringLiteral("it's")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        grid->setObjectValue(each.typed, 0, 1);
        EXPECT_EQ(otherScalar(QStringLiteral("SELECT typeof(name) FROM k WHERE id = 1")).toString(), each.storedType);
        // For the NULL case typeof has already said everything, and the typed word would not equal
        // the stored value.
        if (each.storedType == QLatin1String("text")) {
            EXPECT_EQ(otherScalar(QStringLiteral("SELECT name FROM k WHERE id = 1")).toString(), each.typed);
        }
        EXPECT_EQ(text(grid, 0, 1), each.shown);
        // The display text is "NULL" for a stored NULL, so the model's value is asked too: it is
        // invalid exactly when the database holds NULL.
        EXPECT_EQ(grid->model()->value(0, 1).isValid(), each.storedType != QLatin1String("null"));
    }
    // The last case left text in row 1, so a NULL found now would be in another row, put there by
    // an update that reached too far.
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT count(*) FROM k WHERE name IS NULL")).toLongLong(), 0);
}

TEST_F(GridEditing, ACellEditInASortedGridStaysInItsRow)
{
    VTResultSetViewController* grid = run(QStringLiteral("SELECT id, name FROM k"));
    ASSERT_NE(grid, nullptr);
    // Sorted by name, the top row is id 4, while the first row loaded was id 1. An edit that mixed
    // up shown and loaded positions would change 'one' instead.
    grid->model()->sort(1, Qt::AscendingOrder); // four, one, three, two
    ASSERT_EQ(text(grid, 0, 1), QStringLiteral("four"));
    grid->setObjectValue(QStringLiteral("zz"), 0, 1);
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT name FROM k WHERE id = 4")).toString(), QStringLiteral("zz"));
    // 'zz' would come last in this order, yet the row stays at the top: the edit does not sort the
    // grid again under the user's hands. The next two checks confirm that its key and its
    // neighbour have not moved.
    EXPECT_EQ(text(grid, 0, 1), QStringLiteral("zz"));
    EXPECT_EQ(text(grid, 0, 0), QStringLiteral("4"));
    EXPECT_EQ(text(grid, 1, 1), QStringLiteral("one"));
}

TEST_F(GridEditing, ANullKeyIsFoundWithIsNull)
{
    // Ordering by v puts the row with the NULL key ('a') at row 0 and the row keyed 'b' at row 1.
    VTResultSetViewController* grid = run(QStringLiteral("SELECT code, v FROM nk ORDER BY v"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEditable());
    grid->setObjectValue(QStringLiteral("changed"), 0, 1);
    // In SQL, code = NULL is never true, so an update with a plain comparison would match no row
    // at all. The check on 'b' shows that the condition was not dropped altogether.
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT v FROM nk WHERE code IS NULL")).toString(), QStringLiteral("changed"));
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT v FROM nk WHERE code = 'b'")).toString(), QStringLiteral("b"));
}

TEST_F(GridEditing, AnUpdateThatChangesNoRowIsAnAlert)
{
    VTResultSetViewController* grid = run(QStringLiteral("SELECT id, name FROM k"));
    ASSERT_NE(grid, nullptr);
    // The row goes away behind the grid's back. The grid still shows id 2 at row 1, so the edit
    // below runs an UPDATE that succeeds but matches nothing.
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("DELETE FROM k WHERE id = 2")));
    grid->setObjectValue(QStringLiteral("ghost"), 1, 1);
    QMessageBox* alert = TestSupport::waitForAlert(grid->window());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), VTResultSetViewController::NoRowChangedMessage);
    // The cell goes back to what was read, so the grid does not show a value that was never
    // stored.
    EXPECT_EQ(text(grid, 1, 1), QStringLiteral("two"));
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
}

TEST_F(GridEditing, NoEditingWithoutTheKeyInTheResult)
{
    // The first query leaves out the key of k, and the last joins two tables, so neither gives a
    // row that can be traced to one key.
    for (const QString& sql : {QStringLiteral("SELECT name, note FROM k"), QStringLiteral("SELECT x FROM t"),
                               QStringLiteral("SELECT k.name, nk.v FROM k, nk")}) {
        SCOPED_TRACE(sql.toStdString());
        VTResultSetViewController* grid = run(sql, false);
        ASSERT_NE(grid, nullptr);
        EXPECT_FALSE(grid->isEditable());
        EXPECT_FALSE(grid->canEditTableColumn(0, 0));
        EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable);
        // Called directly, setObjectValue passes by the item flags that would stop a user, so this
        // tests the grid's own refusal. In the same way, onDeleteRow with everything selected must
        // not bring up a sheet.
        grid->setObjectValue(QStringLiteral("nope"), 0, 0);
        grid->resultsTableView()->selectAll();
        grid->onDeleteRow();
        EXPECT_EQ(grid->sqlConfirmWindow(), nullptr);
    }
    // Checked once after all the queries: k still has its four rows, and 'nope' reached neither of
    // its text columns.
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT count(*) FROM k")).toLongLong(), 4);
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT count(*) FROM k WHERE name = 'nope' OR note = 'nope'")).toLongLong(), 0);
}

TEST_F(GridEditing, DeletingThreeRowsPreviewsAndRunsThemInOneTransaction)
{
    // The trigger lets id 1 go and aborts on id 2, so the run fails at its second statement, with
    // one DELETE done and one still to come. That is the case in which a missing transaction would
    // show.
    ASSERT_TRUE(other->executeUpdate(QStringLiteral(
        "CREATE TRIGGER keep_two BEFORE DELETE ON k WHEN old.id = 2 BEGIN SELECT RAISE(ABORT, 'two stays'); END")));
    // The key is the second column here, so the delete has to find it by name and not by position.
    VTResultSetViewController* grid = run(QStringLiteral("SELECT name, id FROM k"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEditable());
    VTResultsTableView* table = grid->resultsTableView();
    // Cells in three rows, two of them in one row.
    table->selectRow(0, 0);
    // Passing false adds to the selection instead of replacing it, so rows 0, 1 and 2 are selected
    // together and the sheet counts 3.
    table->selectRowIndexes({1, 2}, false);
    grid->onDeleteRow();
    VTSQLPreviewSQLConfirmWindowController* sheet = grid->sqlConfirmWindow();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleTextField()->text(), QStringLiteral("Do you really want to delete 3 rows from the table 'k'?"));
    EXPECT_EQ(sheet->detailsTextField()->text(), QStringLiteral("Once the rows have been removed, they cannot be recovered."));
    EXPECT_EQ(sheet->acceptButton()->text(), QStringLiteral("Delete"));
    EXPECT_EQ(sheet->progressTitleString(), QStringLiteral("Dropping 3 rows from 'k'"));
    EXPECT_FALSE(sheet->acceptButton()->isEnabled()); // nothing shown yet
    // The script arrives after the sheet has opened. Delete is enabled once there is text to look
    // at, so nobody can confirm a script they have not been shown.
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isQueryLoaded(); }));
    EXPECT_TRUE(sheet->acceptButton()->isEnabled());
    // The loader's script as the text view holds it (its line ends are line feeds): each row
    // named by its key, and deleted only while it holds the name the grid shows.
    EXPECT_EQ(sheet->queryTextView()->toPlainText(),
              SQLiteScriptDeleteDataFromTableQueryLoader::deleteScript(
                  QStringLiteral("k"), QStringList{QStringLiteral("id"), QStringLiteral("name")},
                  QList<QVariantList>{{qint64(1), QStringLiteral("one")},
                                      {qint64(2), QStringLiteral("two")},
                                      {qint64(3), QStringLiteral("three")}},
                  nullptr, {}, 1)
                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The comparison above builds its expected text with deleteScript itself, so the wording is
    // pinned here by hand. IS also matches a NULL, where = would not, and COLLATE BINARY compares
    // exactly whatever collation the column has.
    EXPECT_TRUE(sheet->queryTextView()->toPlainText().startsWith(
        QStringLiteral("DELETE FROM k WHERE id = 1 AND +name IS 'one' COLLATE BINARY;")))
        << sheet->queryTextView()->toPlainText().toStdString();
    EXPECT_TRUE(sheet->queryTextView()->isReadOnly());

    // rowsEdited marks a delete that took effect. It has to stay empty through the failed run and
    // arrive after the second one.
    QSignalSpy edited(grid, &VTResultSetViewController::rowsEdited);
    sheet->onAccept();
    QMessageBox* alert = TestSupport::waitForAlert(sheet);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("two stays"))) << alert->text().toStdString();
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    // The first DELETE was rolled back with the second; the sheet stays open.
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT count(*) FROM k")).toLongLong(), 4);
    // A transaction left open after the error would hold its lock and make the next accept start
    // inside it.
    EXPECT_FALSE(doc->database()->inTransaction());
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(grid->model()->rowCount(), 4);

    // Accepting again runs every statement from the first.
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("DROP TRIGGER keep_two")));
    sheet->onAccept();
    // The signal, not the call to onAccept, marks the end of the work, so the checks on sheet,
    // table and grid come after it.
    ASSERT_TRUE(TestSupport::pumpUntil([&edited] { return !edited.isEmpty(); }));
    EXPECT_FALSE(sheet->isVisible());
    // The ids 1, 2 and 3 are gone and 'four' has moved up to row 0 of the grid.
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT group_concat(id) FROM k")).toString(), QStringLiteral("4"));
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(text(grid, 0, 0), QStringLiteral("four"));
    // The selection went with the deleted rows; left behind, it could make the next delete act on
    // the row that moved up.
    EXPECT_EQ(table->selectedCellCount(), 0);
}

TEST_F(GridEditing, OneRowAsksWithoutPluralAndCancelChangesNothing)
{
    VTResultSetViewController* grid = run(QStringLiteral("SELECT id, name FROM k"));
    ASSERT_NE(grid, nullptr);
    // Two cells are selected but one row is meant, so the count in the title must go by rows: "1
    // row", not 2.
    grid->resultsTableView()->selectRowIndexes({3}, false); // both cells of one row
    grid->onDeleteRow();
    VTSQLPreviewSQLConfirmWindowController* sheet = grid->sqlConfirmWindow();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleString(), QStringLiteral("Do you really want to delete 1 row from the table 'k'?"));
    EXPECT_EQ(sheet->progressTitleString(), QStringLiteral("Dropping 1 row from 'k'"));
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isQueryLoaded(); }));
    // An optional tells a handler that was never called from one called with 0, the code for
    // cancel.
    std::optional<qint64> code;
    sheet->setHandler([&code](qint64 returned) { code = returned; });
    // The handler runs within the click, so its code can be checked at once without pumping
    // events.
    sheet->cancelButton()->click();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT count(*) FROM k")).toLongLong(), 4);
    EXPECT_EQ(grid->model()->rowCount(), 4);
}

TEST_F(GridEditing, EditRowAndInsertRowUpdateTheGridByColumnName)
{
    // The result's columns are not the table's, nor in its order.
    VTResultSetViewController* grid = run(QStringLiteral("SELECT note, id FROM k"));
    // The result has note and id in that order, while the sheet lists the table's id, name and
    // note. Column 2 in the sheet is therefore column 0 in the grid, and copying by position would
    // put the note in the wrong cell.
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEditable());
    grid->editRow(1);
    EditRowWindowController* sheet = grid->editRowWindowController();
    ASSERT_NE(sheet, nullptr);
    // The sheet reads its row after it opens. Typing has to wait, since the loaded value could
    // otherwise replace what was typed.
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isVisible() && !sheet->isLoading(); }));
    sheet->columnsTableView()->selectRow(2); // note, in the table's order
    sheet->previewTextView()->setFocus();
    // Selecting everything first makes the typed text replace 'n2' instead of being added to it.
    sheet->previewTextView()->selectAll();
    QTest::keyClicks(sheet->previewTextView(), QStringLiteral("edited"));
    QSignalSpy edited(grid, &VTResultSetViewController::rowsEdited);
    sheet->onAccept();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !edited.isEmpty(); }));
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT note FROM k WHERE id = 2")).toString(), QStringLiteral("edited"));
    EXPECT_EQ(text(grid, 1, 0), QStringLiteral("edited"));
    // The key beside the edited note is still 2, so the values were matched by name.
    EXPECT_EQ(text(grid, 1, 1), QStringLiteral("2"));

    grid->onInsertRow();
    // The controller is fetched again, because the pointer from the edit may not be the one used
    // for the insert.
    sheet = grid->editRowWindowController();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isVisible() && !sheet->isLoading(); }));
    sheet->columnsTableView()->selectRow(1); // name
    sheet->previewTextView()->setFocus();
    QTest::keyClicks(sheet->previewTextView(), QStringLiteral("five"));
    // The spy still holds the signal from the edit above; without clearing it, the next wait would
    // end before the insert was done.
    edited.clear();
    sheet->onAccept();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !edited.isEmpty(); }));
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT count(*) FROM k WHERE name = 'five'")).toLongLong(), 1);
    ASSERT_EQ(grid->model()->rowCount(), 5);
    // The sheet read the row back: the key the database gave, the note it left empty.
    EXPECT_EQ(text(grid, 4, 1), QStringLiteral("5"));
    EXPECT_EQ(text(grid, 4, 0), QStringLiteral("NULL"));
}

TEST_F(GridEditing, OpenEditDataQuerySaveAndReopen)
{
    // Edit in the Data tab.
    doc->onData();
    SQLiteDataViewController* data = doc->dataViewController();
    // Set up before the table is chosen, so a load that finishes early is still counted.
    QSignalSpy shown(data, &SQLiteDataViewController::rowsShown);
    data->setTable(doc->tableFromTableName(QStringLiteral("k")));
    data->reloadData(true);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty(); }));
    // Row 0, column 1 is the name of id 1, the row that is queried further down.
    data->setObjectValue(QStringLiteral("uno"), 0, 1);
    EXPECT_TRUE(doc->isDocumentEdited());

    // Query it, and edit it again in the result.
    doc->onQuery();
    VTResultSetViewController* grid = run(QStringLiteral("SELECT id, name, note FROM k WHERE id = 1"));
    ASSERT_NE(grid, nullptr);
    // The edit has not been saved yet. The query sees it because both tabs work on the same
    // working database.
    EXPECT_EQ(text(grid, 0, 1), QStringLiteral("uno"));
    grid->setObjectValue(QStringLiteral("first"), 0, 2);

    // Save, close and open the file again.
    VTError error;
    ASSERT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
    // The second connection is closed before the document, whose working database it has open.
    other.reset();
    doc->close();
    doc.reset();
    // Opened while no document exists, so what it reads comes from the saved file and not from any
    // state in memory.
    SQLiteConnection saved(path);
    ASSERT_TRUE(saved.open());
    // One string checks both edits, the name from the Data tab and the note from the Query tab. If
    // either were NULL, || would make the whole result NULL.
    EXPECT_EQ(QueryTabTestSupport::scalar(saved, QStringLiteral("SELECT name || '/' || note FROM k WHERE id = 1")).toString(),
              QStringLiteral("uno/first"));
    saved.close();
    // Puts a new document into `doc`, so run() and TearDown work as before. `other` stays empty,
    // and nothing after this may use it.
    openDocument();
    VTResultSetViewController* reopened = run(QStringLiteral("SELECT id, name, note FROM k WHERE id = 1"));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(text(reopened, 0, 1), QStringLiteral("uno"));
    EXPECT_EQ(text(reopened, 0, 2), QStringLiteral("first"));
}

namespace {

// A loader that cannot produce its text.
class FailingLoader : public VTQueryLoader
{
public:
    // The failure is reported from within the call, before beginLoadingQuery returns, so the sheet
    // must cope with an answer that comes at once.
    void beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>&) override
    {
        reportFailure(VTError(QStringLiteral("Test"), 7, QStringLiteral("The script could not be made.")));
    }
};

} // namespace

// Loading and being acceptable are two separate states: a text can load and still give nothing to
// accept, and one that may be accepted can still turn out to hold nothing to run.
TEST_F(GridEditing, ThePreviewSheetAcceptsOnlyWhatLoadedAndRunsSomething)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<VTQueryLoader> loader;
        bool loaded;
        bool acceptEnabled;
        QString shown;
    };
    // Two blanks load but leave the button off, as there is no text to run. A lone comment is
    // text, so the button is on, and it takes the run itself to find that nothing in it can be
    // executed.
    const QList<Case> cases{
        {"a failed load shows its error", std::make_shared<FailingLoader>(), false, false,
         QStringLiteral("The script could not be made.")},
        {"an empty text", std::make_shared<StaticQueryLoader>(QStringLiteral("  ")), true, false, QStringLiteral("  ")},
        {"only a comment", std::make_shared<StaticQueryLoader>(QStringLiteral("-- nothing")), true, true,
         QStringLiteral("-- nothing")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::unique_ptr<VTSQLPreviewSQLConfirmWindowController> made =
            doc->databaseConnectionDetails()->createQueryPreviewViewContoller();
        // Ownership passes from the unique_ptr to the document window as the sheet's Qt parent. If
        // an ASSERT leaves the test early, the window deletes the sheet; otherwise the delete at
        // the end of the loop does, and Qt then takes it off its parent's list.
        VTSQLPreviewSQLConfirmWindowController* sheet = made.release();
        sheet->setParent(doc->documentWindow(), sheet->windowFlags());
        sheet->setTitle(QStringLiteral("Run?"), QStringLiteral("Really."), QStringLiteral("Run"), QStringLiteral("Running"));
        // The loader is set before the sheet is shown, so the sheet has its source when it opens.
        sheet->setQueryLoader(each.loader);
        std::optional<qint64> code;
        sheet->beginSheetModalForWindow(doc->documentWindow(), [&code](qint64 returned) { code = returned; });
        // A fixed spell, because the failing loader never makes isQueryLoaded() true and a wait
        // for it would just run out.
        TestSupport::pumpEvents(100);
        EXPECT_EQ(sheet->isQueryLoaded(), each.loaded);
        EXPECT_EQ(sheet->acceptButton()->isEnabled(), each.acceptEnabled);
        EXPECT_EQ(sheet->queryTextView()->toPlainText(), each.shown);
        // Called directly, this passes by the disabled button. For the first two cases the sheet
        // must refuse by itself: no handler call, and the sheet stays open.
        sheet->onAccept();
        if (each.acceptEnabled) {
            // Nothing to run is no success: the sheet says so and stays.
            QMessageBox* alert = TestSupport::waitForAlert(sheet);
            ASSERT_NE(alert, nullptr);
            // The splitter keeps a lone comment as a statement, which SQLite finds empty.
            EXPECT_TRUE(alert->text() == QStringLiteral("There are no statements to run.")
                        || alert->text() == QStringLiteral("The statement is empty."))
                << alert->text().toStdString();
            TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
        }
        TestSupport::pumpEvents(50);
        // No code has come back, so whoever opened the sheet has not been told that anything ran.
        EXPECT_FALSE(code.has_value());
        EXPECT_TRUE(sheet->isVisible());
        // Cancel works after a refused or failed accept as well, and gives the same 0 as at any
        // other time.
        sheet->onCancel();
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 0);
        delete sheet;
    }
}

TEST_F(GridEditing, ACellsPopoverEditorWritesThroughTheSamePath)
{
    VTResultSetViewController* grid = run(QStringLiteral("SELECT id, name FROM k"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEditable());
    // Saving first brings the document to an unedited state, so the check at the end can be put
    // down to the popover's edit and not to the tables made in SetUp.
    VTError error;
    ASSERT_TRUE(doc->save(&error)) << error.localizedDescription().toStdString();
    ASSERT_FALSE(doc->isDocumentEdited());
    // The key cell opens read-only (numbers open nothing at all).
    grid->displayDisclosureForRow(0, 0);
    EXPECT_EQ(grid->editorPopover(), nullptr);
    // With no popover there must be no remembered cell either.
    EXPECT_FALSE(grid->editorPopoverRowAndCol().has_value());

    grid->displayDisclosureForRow(2, 1);
    // The cast gives null if another kind of editor was opened, and the ASSERT then stops the test
    // before it is used.
    auto* editor = qobject_cast<VTTextEdtiorViewController*>(grid->currentCellEditor());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(grid->editorPopover(), nullptr);
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_EQ(editor->text(), QStringLiteral("three"));
    editor->textView()->setFocus();
    editor->textView()->selectAll();
    QTest::keyClicks(editor->textView(), QStringLiteral("3rd"));
    editor->onAccept();
    // The popover may close a little after the accept, so its end is waited for.
    EXPECT_TRUE(TestSupport::pumpUntil([grid] { return grid->editorPopover() == nullptr; }));
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT name FROM k WHERE id = 3")).toString(), QStringLiteral("3rd"));
    EXPECT_EQ(text(grid, 2, 1), QStringLiteral("3rd"));
    EXPECT_TRUE(doc->isDocumentEdited()); // to be saved like any other change
}

// A value typed into a keyed result's cell whose editor is still open (no Return) is
// written by File > Save, and the saved file holds it.
TEST_F(GridEditing, AValueStillInAResultCellEditorIsSaved)
{
    VTResultSetViewController* grid = run(QStringLiteral("SELECT id, name, note FROM k ORDER BY id DESC"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEditable());
    VTResultsTableView* table = grid->resultsTableView();
    // With ids in descending order, row 0 is id 4, and column 2 is its note, 'n4'.
    const QModelIndex cell = grid->model()->index(0, 2);
    ASSERT_EQ(text(grid, 0, 0), QStringLiteral("4"));
    table->setCurrentIndex(cell);
    table->edit(cell);
    auto* field = qobject_cast<QLineEdit*>(table->openCellEditor());
    ASSERT_NE(field, nullptr);
    // The new text replaces 'n4' and no Return follows, so at this point it exists in the line
    // edit alone.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("still open"));
    // Triggers the window's own menu item, so the save takes the route a user's would. It has to
    // commit the open editor before it writes the file, or 'n4' would be saved.
    doc->documentWindow()->menuItem(QStringLiteral("saveDocument"))->trigger();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !doc->isDocumentEdited(); }));
    EXPECT_FALSE(table->isEditingCell());
    EXPECT_EQ(text(grid, 0, 2), QStringLiteral("still open"));
    SQLiteConnection saved(path);
    ASSERT_TRUE(saved.open());
    // Read from the saved file with every row listed, so it shows both that the typed note arrived
    // and that no other note changed.
    EXPECT_EQ(QueryTabTestSupport::scalar(saved, QStringLiteral("SELECT group_concat(id || '=' || note, ',') FROM k")).toString(),
              QStringLiteral("1=n1,2=n2,3=n3,4=still open"));
    saved.close();
}

// A row inserted through the sheet into a sorted keyed result shows, and an edit of it
// lands on it alone.
TEST_F(GridEditing, ARowInsertedIntoASortedResultIsTheRowItsEditChanges)
{
    VTResultSetViewController* grid = run(QStringLiteral("SELECT id, name, note FROM k"));
    ASSERT_NE(grid, nullptr);
    grid->model()->sort(1, Qt::DescendingOrder); // two, three, one, four
    grid->onInsertRow();
    EditRowWindowController* sheet = grid->editRowWindowController();
    ASSERT_NE(sheet, nullptr);
    // As with any edit-row sheet, typing has to wait until its fields have loaded.
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isVisible() && !sheet->isLoading(); }));
    sheet->columnsTableView()->selectRow(1); // name
    sheet->previewTextView()->setFocus();
    QTest::keyClicks(sheet->previewTextView(), QStringLiteral("aaa"));
    QSignalSpy edited(grid, &VTResultSetViewController::rowsEdited);
    sheet->onAccept();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !edited.isEmpty(); }));
    ASSERT_EQ(grid->model()->rowCount(), 5);
    // Where a new row lands in a sorted grid is not assumed here; it is looked up by its name. The
    // -1 stays if it is not shown at all, and the ASSERT below keeps that from being used as a row
    // number.
    int inserted = -1;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        if (text(grid, row, 1) == QLatin1String("aaa"))
            inserted = row;
    }
    ASSERT_GE(inserted, 0);
    // The key comes from the database (4 + 1), and the next edit needs it in the grid to find the
    // new row.
    EXPECT_EQ(text(grid, inserted, 0), QStringLiteral("5"));
    grid->setObjectValue(QStringLiteral("new note"), inserted, 2);
    // A NULL note would make the whole id || '=' || note NULL, and group_concat skips NULLs.
    // ifnull keeps such a row in the list, so a note lost from any row would show.
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT group_concat(id || '=' || ifnull(note, 'NULL'), ',') FROM k")).toString(),
              QStringLiteral("1=n1,2=n2,3=n3,4=n4,5=new note"));
    EXPECT_EQ(text(grid, inserted, 2), QStringLiteral("new note"));
}

TEST_F(GridEditing, AKeyUnderAnotherCollationThanItsColumnsNamesItsRowAlone)
{
    // Compared by bytes, capitals come before small letters, so the order is 'KEY', 'Key', 'other'
    // and row 1 is 'Key'.
    VTResultSetViewController* grid = run(QStringLiteral("SELECT k, x FROM c2 ORDER BY k COLLATE BINARY"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEditable());
    ASSERT_EQ(text(grid, 1, 0), QStringLiteral("Key"));
    // The rows are sorted in an inner query so that group_concat joins them in a known order.
    const QString all = QStringLiteral("SELECT group_concat(k || '=' || x, ',') FROM (SELECT * FROM c2 ORDER BY k COLLATE BINARY)");
    grid->setObjectValue(QStringLiteral("edited"), 1, 1);
    // An update with k = 'Key' alone would use the column's NOCASE and change both rows, giving
    // KEY=edited as well.
    EXPECT_EQ(otherScalar(all).toString(), QStringLiteral("KEY=second,Key=edited,other=third"));

    // "−" on 'Key': the preview's script and its run leave 'KEY'.
    VTResultsTableView* table = grid->resultsTableView();
    table->selectRow(1, 0);
    grid->onDeleteRow();
    VTSQLPreviewSQLConfirmWindowController* sheet = grid->sqlConfirmWindow();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isQueryLoaded(); }));
    // The first condition matches 'KEY' and 'Key' alike, and the second, compared by bytes, leaves
    // just 'Key'. The value of x is 'edited', so the script is built from the grid as it stands
    // after the edit and not from the first read.
    EXPECT_EQ(sheet->queryTextView()->toPlainText(),
              QStringLiteral("DELETE FROM c2 WHERE k = 'Key' AND k COLLATE BINARY = 'Key' AND +x IS 'edited' COLLATE BINARY;"));
    QSignalSpy edited(grid, &VTResultSetViewController::rowsEdited);
    sheet->onAccept();
    ASSERT_TRUE(TestSupport::pumpUntil([&edited] { return !edited.isEmpty(); }));
    EXPECT_EQ(otherScalar(all).toString(), QStringLiteral("KEY=second,other=third"));
}

// A key that several rows share (NULLs in a primary key of a rowid table) names no row: an
// edit through it changes nothing and says why, whether typed into the cell, its popover
// or the row's sheet.
TEST_F(GridEditing, AnEditThroughAKeyThatSeveralRowsShareIsUndoneWithAnAlert)
{
    // Rows 0 and 1 both have a NULL key, so code IS NULL finds two rows, while 'b' finds one.
    makeTable(QStringLiteral("CREATE TABLE nk2(code TEXT PRIMARY KEY, v TEXT);"
                             "INSERT INTO nk2 VALUES (NULL, 'first'), (NULL, 'second'), ('b', 'third');"));
    VTResultSetViewController* grid = run(QStringLiteral("SELECT * FROM nk2"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEditable());
    // quote() writes a NULL as NULL and text in quotes, so a NULL key cannot be confused with the
    // text. Rowid order keeps the lists comparable, since the two NULL keys have no order between
    // them.
    const auto all = [&] {
        QStringList rows;
        auto cursor = other->executeQuery(QStringLiteral("SELECT quote(code), v FROM nk2 ORDER BY rowid"));
        while (cursor && cursor->next())
            rows << cursor->value(0).toString() + QLatin1Char('|') + cursor->value(1).toString();
        return rows;
    };
    const QStringList before = all();
    VTResultsTableView* table = grid->resultsTableView();
    QLineEdit* field = TestSupport::doubleClickCell(table, 0, 1);
    ASSERT_NE(field, nullptr);
    TestSupport::typeOverAndReturn(field, QStringLiteral("changed"));
    QMessageBox* alert = TestSupport::waitForAlert(grid->window());
    ASSERT_NE(alert, nullptr);
    // The message has a place for the number of rows the update hit, here the 2 rows with a NULL
    // key.
    EXPECT_EQ(alert->text(), QString(VTResultSetViewController::ManyRowsChangedMessage).replace(QLatin1String("%ld"), QLatin1String("2")));
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    // The update had to run for the rows to be counted, so unchanged rows mean that it was rolled
    // back. The closed transaction checked below belongs to the same undo.
    EXPECT_EQ(all(), before);
    EXPECT_EQ(text(grid, 0, 1), QStringLiteral("first"));
    EXPECT_FALSE(doc->database()->inTransaction());

    // The row of its own key still changes.
    field = TestSupport::doubleClickCell(table, 2, 1);
    // The table as a whole stays editable: what counts is how many rows the key matched, not that
    // the table has shared keys.
    ASSERT_NE(field, nullptr);
    TestSupport::typeOverAndReturn(field, QStringLiteral("changed"));
    EXPECT_EQ(TestSupport::visibleMessageBox(), nullptr);
    EXPECT_EQ(all(), QStringList({"NULL|first", "NULL|second", "'b'|changed"}));
}

// A key that is no UTF-8 text names its row in a query's grid too.
TEST_F(GridEditing, ARowKeyedByTextThatIsNoUtf8IsEdited)
{
    // The byte ff cannot occur in UTF-8, and 41 is 'A'. The cast to TEXT keeps the bytes as they
    // are, so the stored key is text that cannot be decoded without loss.
    makeTable(QStringLiteral("CREATE TABLE raw(k TEXT PRIMARY KEY, v TEXT);"
                             "INSERT INTO raw VALUES (CAST(x'ff41' AS TEXT), 'undecoded'), ('b', 'plain');"));
    // 'undecoded' comes after 'plain', so descending order puts the odd key at row 0.
    VTResultSetViewController* grid = run(QStringLiteral("SELECT k, v FROM raw ORDER BY v DESC"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEditable());
    // The bad byte is shown as the replacement character U+FFFD. A key taken from this display
    // text would be stored with other bytes and match no row, so the edit must find its row by the
    // original bytes.
    EXPECT_EQ(text(grid, 0, 0), QStringLiteral("\ufffdA"));
    QLineEdit* field = TestSupport::doubleClickCell(grid->resultsTableView(), 0, 1);
    ASSERT_NE(field, nullptr);
    TestSupport::typeOverAndReturn(field, QStringLiteral("edited"));
    EXPECT_EQ(TestSupport::visibleMessageBox(), nullptr);
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT v FROM raw WHERE k = CAST(x'ff41' AS TEXT)")).toString(),
              QStringLiteral("edited"));
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT v FROM raw WHERE k = 'b'")).toString(), QStringLiteral("plain"));
    EXPECT_EQ(text(grid, 0, 1), QStringLiteral("edited"));
}

// After an edit a query's grid shows what the file holds: the row as stored (its generated
// column, a trigger's work on it), other rows a trigger changed; NULL into a NOT NULL
// column is the word; a generated column is read-only and says why.
TEST_F(GridEditing, AnEditShowsWhatTheFileHoldsAfterIt)
{
    // qt_u makes an edit of id 1 reach over to id 2, and qt_n counts changes of v in the row
    // itself. qt_n updates n, which neither trigger watches, so it does not set off another round.
    makeTable(QStringLiteral(
        "CREATE TABLE qt(id INTEGER PRIMARY KEY, v TEXT, n INTEGER NOT NULL DEFAULT 0, g TEXT AS (v || '!'));"
        "CREATE TRIGGER qt_u AFTER UPDATE OF v ON qt WHEN new.id = 1 BEGIN UPDATE qt SET v = 'by trigger' WHERE id = 2; END;"
        "CREATE TRIGGER qt_n AFTER UPDATE OF v ON qt BEGIN UPDATE qt SET n = n + 1 WHERE id = new.id; END;"
        "INSERT INTO qt(id, v) VALUES (1, 'a'), (2, 'b'), (3, 'c');"));
    VTResultSetViewController* grid = run(QStringLiteral("SELECT id, v, n, g FROM qt ORDER BY id"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEditable());
    VTResultsTableView* table = grid->resultsTableView();
    // Typing 'z' into id 3 changes three of its cells: v itself, g to 'z!', and n from 0 to 1
    // through qt_n.
    QLineEdit* field = TestSupport::doubleClickCell(table, 2, 1);
    ASSERT_NE(field, nullptr);
    TestSupport::typeOverAndReturn(field, QStringLiteral("z"));
    EXPECT_EQ(text(grid, 2, 3), QStringLiteral("z!")) << "the generated column as stored";
    EXPECT_EQ(text(grid, 2, 2), QStringLiteral("1")) << "the trigger's work on the row itself";
    // This edits id 1, the one row for which qt_u fires, so the grid has to refresh row 1 although
    // the user never touched it.
    field = TestSupport::doubleClickCell(table, 0, 1);
    ASSERT_NE(field, nullptr);
    TestSupport::typeOverAndReturn(field, QStringLiteral("x"));
    EXPECT_EQ(text(grid, 1, 1), QStringLiteral("by trigger")) << "another row a trigger changed";
    EXPECT_EQ(text(grid, 1, 3), QStringLiteral("by trigger!"));
    EXPECT_EQ(text(grid, 0, 2), QStringLiteral("1"));

    // Column 2 is n, which is NOT NULL. Storing a real NULL would fail, so the typed word is kept
    // as text.
    field = TestSupport::doubleClickCell(table, 2, 2);
    ASSERT_NE(field, nullptr);
    TestSupport::typeOverAndReturn(field, QStringLiteral("NULL"));
    EXPECT_EQ(TestSupport::visibleMessageBox(), nullptr);
    // The column's INTEGER affinity turns text into a number where it can; 'NULL' is no number, so
    // SQLite stores it as text.
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT typeof(n) || ':' || n FROM qt WHERE id = 3")).toString(),
              QStringLiteral("text:NULL"));
    EXPECT_EQ(text(grid, 2, 2), QStringLiteral("NULL"));

    // A double click on g opens no line edit, hence the null answer, and an alert explains it.
    EXPECT_EQ(TestSupport::doubleClickCell(table, 0, 3), nullptr);
    QMessageBox* why = TestSupport::waitForAlert(grid->window());
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->text().contains(QLatin1String("generated"))) << why->text().toStdString();
    TestSupport::pressAlertButton(why, QStringLiteral("OK"));
    EXPECT_EQ(otherScalar(QStringLiteral("SELECT g FROM qt WHERE id = 1")).toString(), QStringLiteral("x!"));
}

// rp resolves conflicts of its UNIQUE column by REPLACE: a cell edit or a sheet that gives a
// row another row's u makes SQLite delete that row, and the result is read again; a row
// another program changed since the result was read is not written.
TEST_F(GridEditing, ARowSQLiteReplacesIsReadAgainAndAChangedRowIsNotWritten)
{
    // With ON CONFLICT REPLACE, SQLite deletes the row in the way instead of failing, so a plain
    // UPDATE can make another row disappear without any error.
    makeTable(QStringLiteral(
        "CREATE TABLE rp(id INTEGER PRIMARY KEY ON CONFLICT REPLACE, u TEXT UNIQUE ON CONFLICT REPLACE, v TEXT);"
        "INSERT INTO rp VALUES (1, 'u1', 'a'), (2, 'u2', 'b'), (3, 'u3', 'c'), (4, 'u4', 'd');"));
    VTResultSetViewController* grid = run(QStringLiteral("SELECT id, u, v FROM rp ORDER BY id"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEditable());
    // Both lambdas write a row as id|u|v in order of id, so the file and the grid can be compared
    // directly.
    const auto fileRows = [this] {
        QStringList all;
        auto cursor = other->executeQuery(QStringLiteral("SELECT id || '|' || u || '|' || v FROM rp ORDER BY id"));
        while (cursor && cursor->next())
            all << cursor->value(0).toString();
        return all;
    };
    const auto gridRows = [grid] {
        QStringList all;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            all << text(grid, row, 0) + QLatin1Char('|') + text(grid, row, 1) + QLatin1Char('|') + text(grid, row, 2);
        return all;
    };
    VTResultsTableView* table = grid->resultsTableView();
    // Row 0 is id 1. Giving it 'u2' makes SQLite delete id 2, which held that value.
    QLineEdit* field = TestSupport::doubleClickCell(table, 0, 1);
    ASSERT_NE(field, nullptr);
    TestSupport::typeOverAndReturn(field, QStringLiteral("u2"));
    EXPECT_EQ(TestSupport::visibleMessageBox(), nullptr);
    EXPECT_EQ(fileRows(), QStringList({"1|u2|a", "3|u3|c", "4|u4|d"}));
    EXPECT_EQ(gridRows(), fileRows()) << "the row SQLite deleted is no longer shown";

    // The edit-row sheet: u3 taken by the row showing 4.
    grid->editRow(2);
    // After id 2 went, the grid shows 1, 3 and 4, so row 2 is id 4. Taking 'u3' deletes id 3 in
    // turn.
    EditRowWindowController* sheet = grid->editRowWindowController();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isVisible() && !sheet->isLoading(); }));
    // Field 1 is u, counted in the table's column order.
    ASSERT_TRUE(TestSupport::typeIntoEditRowField(sheet, 1, QStringLiteral("u3")));
    QSignalSpy edited(grid, &VTResultSetViewController::rowsEdited);
    sheet->onAccept();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !edited.isEmpty(); }));
    EXPECT_EQ(fileRows(), QStringList({"1|u2|a", "4|u3|d"}));
    EXPECT_EQ(gridRows(), fileRows());

    // Another program changes the first row's u: an edit of its v is refused, nothing written.
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("UPDATE rp SET u = 'outside' WHERE id = 1")));
    // The grid still shows 'u2' for id 1, while the file now says 'outside'.
    field = TestSupport::doubleClickCell(table, 0, 2);
    ASSERT_NE(field, nullptr);
    TestSupport::typeOverAndReturn(field, QStringLiteral("mine"));
    QMessageBox* alert = TestSupport::waitForAlert(grid->window());
    ASSERT_NE(alert, nullptr);
    // The key 1 still exists, so an update by key alone would have gone through. It matches
    // nothing because the row is also checked against the values the grid read.
    EXPECT_EQ(alert->text(), VTResultSetViewController::NoRowChangedMessage);
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    EXPECT_EQ(fileRows(), QStringList({"1|outside|a", "4|u3|d"}));
    EXPECT_EQ(text(grid, 0, 2), QStringLiteral("a"));
    // The row as it is unchanged is written.
    field = TestSupport::doubleClickCell(table, 1, 2);
    ASSERT_NE(field, nullptr);
    TestSupport::typeOverAndReturn(field, QStringLiteral("mine"));
    EXPECT_EQ(TestSupport::visibleMessageBox(), nullptr);
    EXPECT_EQ(fileRows(), QStringList({"1|outside|a", "4|u3|mine"}));

    // Deleting both rows, the first of which another program changed again since the grid
    // read it: that one stays, the user is told, and the grid shows the file.
    EXPECT_EQ(gridRows(), fileRows()) << "read again after the edit: the table may replace rows";
    // The grid holds 'outside' from its last read, and the file now has 'u9', so the DELETE for id
    // 1 will match no row while the one for id 4 will.
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("UPDATE rp SET u = 'u9' WHERE id = 1")));
    table->selectRow(0, 0);
    table->selectRowIndexes({1}, false);
    grid->onDeleteRow();
    VTSQLPreviewSQLConfirmWindowController* confirm = grid->sqlConfirmWindow();
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(TestSupport::pumpUntil([confirm] { return confirm->isQueryLoaded(); }));
    // The signal from the sheet's edit is still in the spy and would end the next wait at once.
    edited.clear();
    confirm->onAccept();
    // rowsEdited comes even though one of the two rows stayed, because the other was deleted.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !edited.isEmpty(); }));
    alert = TestSupport::waitForAlert(grid->window());
    ASSERT_NE(alert, nullptr);
    // A DELETE that matches nothing is not an SQL error, so the run is not rolled back as it is
    // when a trigger aborts: id 4 is gone, id 1 stays. The alert belongs to the grid's window, not
    // to the sheet.
    EXPECT_EQ(alert->text(), VTResultSetViewController::RowsNotDeletedMessage);
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    EXPECT_EQ(fileRows(), QStringList({"1|u9|a"}));
    // The grid now shows 'u9', so the user sees the other program's value before trying again.
    EXPECT_EQ(gridRows(), fileRows());
}
