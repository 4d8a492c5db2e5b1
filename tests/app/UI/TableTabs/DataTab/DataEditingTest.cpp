// Editing rows in the Data tab of a real document window; every change is checked through
// a second connection on the document's working database.
#include "AlertTestSupport.h"
#include "ApplicationPreferences.h"
#include "DocumentWindowFixture.h"
#include "EditRowWindowController.h"
#include "HeaderClick.h"
#include "SQLiteConnection.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteEditRowHelper.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTestFiles.h"
#include "VTPopover.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"
#include "VTTextEdtiorViewController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Each table sets up a situation the tests need. The trigger counted adds a row to updates for
// each row of people that is updated, so count(*) there tells how many row updates ran. twins
// holds two equal rows that only the rowid tells apart. keep_two refuses to delete id 2 of
// guarded. The trigger called "instead of insert" takes deletes, so its name must not be read as
// its event. c1 and c2 can hold 'Key' beside 'KEY' because their unique keys compare under BINARY
// while the columns compare under NOCASE.
const char* const EditingSchema = R"(
    CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, nick TEXT NOT NULL, age INTEGER, photo BLOB);
    INSERT INTO people VALUES (1, 'ann', 'a', 5, x'00'), (2, 'bob', 'b', 7, NULL), (3, 'cy', 'c', NULL, NULL);
    CREATE TABLE updates(n);
    CREATE TRIGGER counted AFTER UPDATE ON people BEGIN INSERT INTO updates VALUES (1); END;
    CREATE TABLE twins(a, b);
    INSERT INTO twins VALUES (1, 'x'), (1, 'x');
    CREATE TABLE auto(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);
    INSERT INTO auto(name) VALUES ('first');
    CREATE TABLE strict_one(id INTEGER PRIMARY KEY, must TEXT NOT NULL);
    CREATE TABLE guarded(id INTEGER PRIMARY KEY, v TEXT);
    INSERT INTO guarded VALUES (1, 'one'), (2, 'two'), (3, 'three'), (4, 'four');
    CREATE TRIGGER keep_two BEFORE DELETE ON guarded WHEN old.id = 2 BEGIN SELECT RAISE(ABORT, 'two stays'); END;
    CREATE VIEW plain_view AS SELECT id, name FROM people;
    CREATE VIEW written_view AS SELECT id, v FROM guarded;
    CREATE TRIGGER "instead of insert" INSTEAD OF DELETE ON written_view BEGIN DELETE FROM guarded WHERE id = old.id; END;
    CREATE TRIGGER main.written_update INSTEAD OF UPDATE OF v ON written_view
        BEGIN UPDATE guarded SET v = new.v WHERE id = old.id; END;
    CREATE TABLE c1(a TEXT COLLATE NOCASE NOT NULL, x TEXT);
    CREATE UNIQUE INDEX c1_a ON c1(a COLLATE BINARY);
    INSERT INTO c1 VALUES ('Key', 'first'), ('KEY', 'second');
    CREATE TABLE c2(k TEXT COLLATE NOCASE, x, PRIMARY KEY(k COLLATE BINARY)) WITHOUT ROWID;
    INSERT INTO c2 VALUES ('Key', 'first'), ('KEY', 'second');
    CREATE TABLE c3(k TEXT COLLATE NOCASE PRIMARY KEY, x);
    INSERT INTO c3 VALUES ('Key', 'first'), ('other', 'second');
    CREATE TABLE bl(id INTEGER PRIMARY KEY, b BLOB, t TEXT, r REAL, d DATETIME, s TIMESTAMP);
    INSERT INTO bl VALUES (1, x'01', 'one', 1.5, '2024-01-02 03:04:05', '1999-12-31 23:59:59'),
                          (2, NULL, 'two', 2, 'not a date', 42),
                          (3, x'', 'three', NULL, 725943845, 'x');
    CREATE TABLE loose(a TEXT NOT NULL, x TEXT);
    CREATE UNIQUE INDEX loose_a ON loose(a);
    INSERT INTO loose VALUES ('k', 'first'), ('m', 'second');
)";

// A test edits through the document's own window and then reads the result back through other, so
// a passing check means the value reached the working database, not just the grid. text() gives
// the grid's side of the same check. The file at path is a separate matter: tests that save open
// it with a connection of their own.
class DataEditing : public DocumentWindowFixture<>
{
protected:
    // The order matters: the script fills the file before the document opens it, and the second
    // connection comes last because its path is asked of the opened document. Each test runs on a
    // new fixture object with its own temporary directory, so edits do not carry over between
    // tests.
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("edit.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, QString::fromLatin1(EditingSchema)));
        openInWindow(path);
        doc->onData();
        QApplication::processEvents();
        other = std::make_unique<SQLiteConnection>(doc->tempDatabasePath());
        ASSERT_TRUE(other->open());
    }

    void TearDown() override
    {
        // The second connection goes first, so that it no longer holds the working database while
        // the document is torn down.
        other.reset();
        DocumentWindowFixture::TearDown();
    }

    [[nodiscard]] SQLiteDataViewController* tab() const { return doc->dataViewController(); }
    [[nodiscard]] VTResultsTableView* table() const { return tab()->grid()->resultsTableView(); }
    [[nodiscard]] VTResultSetTableModel* model() const { return tab()->grid()->model(); }

    void show(const QString& name)
    {
        // The spy exists before the reload starts, so rows shown during the call itself are
        // counted too. A failed ASSERT here ends only this helper; the calling test records the
        // failure and runs on.
        QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
        tab()->setTable(doc->tableFromTableName(name));
        tab()->reloadData(true);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty(); })) << name.toStdString();
    }

    // Opens the cell's editor and types `text` over its value; the editor, or null when
    // none opened.
    QLineEdit* typeInEditor(const QModelIndex& cell, const QString& text)
    {
        table()->setCurrentIndex(cell);
        table()->edit(cell);
        auto* field = qobject_cast<QLineEdit*>(table()->openCellEditor());
        if (field) {
            // With everything selected, the first key replaces the old value; otherwise the typed
            // text would be added to it. No Return is sent, so the editor stays open with the
            // value not yet committed.
            field->selectAll();
            QTest::keyClicks(field, text);
        }
        return field;
    }

    // Waits until a read the last step started (if any) is shown: a change that a trigger
    // carried to other rows, and any change of a view, reads the rows again.
    void settle()
    {
        // Passes at once when no read is running, which makes this usable after any step, whether
        // or not it caused a read. waitForRead() is stricter.
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !tab()->isReading(); }, 20000));
        QApplication::processEvents();
    }

    void waitForRead()
    {
        // The spy starts here, after the step that caused the read, so only rows shown from now on
        // count. Use it where a read is certain and ends later in the event loop; with no read to
        // come the wait fails.
        QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty(); }));
    }

    // What the second connection reads.
    QVariant scalar(const QString& sql)
    {
        auto cursor = other->executeQuery(sql);
        // The marker text keeps a missing row, or a statement that did not run, apart from a row
        // whose value is NULL or empty.
        return cursor && cursor->next() ? cursor->value(0) : QVariant(QStringLiteral("<no row>"));
    }

    // Reads the display text of a cell, so a stored NULL comes back as the word NULL. To tell it
    // from the text 'NULL', ask the second connection for typeof().
    [[nodiscard]] QString text(int row, int column) const { return model()->index(row, column).data().toString(); }

    void dismissAlert(QMessageBox* alert)
    {
        // Checked before the button is pressed, so a missing alert is a test failure instead of a
        // press on a null pointer. The events processed afterwards let the closing take effect
        // before the test goes on.
        ASSERT_NE(alert, nullptr);
        TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<SQLiteConnection> other;
};

} // namespace

// All cases write to the row with id 1, one after the other, so each starts from what the one
// before left: name goes from 'ann' to NULL, 'null', 'Null' and 'zed', while nick goes from 'a' to
// 'NULL'. Neighbouring values of a column must differ, because typing the value already there runs
// no statement.
TEST_F(DataEditing, TypedValuesFollowTheNullRule)
{
    show(QStringLiteral("people"));
    struct Case
    {
        const char* name;
        int column;
        QString typed;
        QString storedType;
        QString storedText;
    };
    // Columns: 1 name (nullable), 2 nick (NOT NULL).
    const QList<Case> cases{
        {"NULL in a nullable column is NULL", 1, QStringLiteral("NULL"), QStringLiteral("null"), QString()},
        {"NULL in a NOT NULL column is the text", 2, QStringLiteral("NULL"), QStringLiteral("text"), QStringLiteral("NULL")},
        {"lower-case null is text", 1, QStringLiteral("null"), QStringLiteral("text"), QStringLiteral("null")},
        {"Null is text", 1, QStringLiteral("Null"), QStringLiteral("text"), QStringLiteral("Null")},
        {"other text is text", 1, QStringLiteral("zed"), QStringLiteral("text"), QStringLiteral("zed")},
    };
    // Indexed by the grid column of the case, so the order must follow the order of the columns in
    // people.
    const QString columns[] = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("nick")};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        tab()->setObjectValue(each.typed, 0, each.column);
        const QString column = columns[each.column];
        // typeof() is what separates a real NULL from the four-letter text; the grid shows both
        // alike.
        EXPECT_EQ(scalar(QStringLiteral("SELECT typeof(%1) FROM people WHERE id = 1").arg(column)).toString(),
                  each.storedType);
        if (each.storedType == QLatin1String("text")) {
            EXPECT_EQ(scalar(QStringLiteral("SELECT %1 FROM people WHERE id = 1").arg(column)).toString(),
                      each.storedText);
        }
        // The grid shows what the table holds (read again: people's trigger writes another table).
        settle();
        EXPECT_EQ(text(0, each.column), each.storedType == QLatin1String("null") ? QStringLiteral("NULL") : each.storedText);
    }
    EXPECT_TRUE(doc->isDocumentEdited());
    // bob and cy must still have their names, which shows that the UPDATE to NULL was limited to
    // the edited row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM people WHERE id <> 1 AND name IS NULL")).toLongLong(), 0);
}

// An AFTER UPDATE trigger fires even when the new value equals the old one, so an empty updates
// table proves that no UPDATE reached people at all. The last edit, from 5 to 6, adds exactly one
// row and so shows that the counting works.
TEST_F(DataEditing, TheSameValueRunsNoStatement)
{
    show(QStringLiteral("people"));
    tab()->setObjectValue(QStringLiteral("5"), 0, 3); // 5 over the number 5
    tab()->setObjectValue(QStringLiteral("ann"), 0, 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM updates")).toLongLong(), 0);
    EXPECT_FALSE(doc->isDocumentEdited());
    tab()->setObjectValue(QStringLiteral("6"), 0, 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM updates")).toLongLong(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT age FROM people WHERE id = 1")).toString(), QStringLiteral("6"));
}

// Alignment follows the type SQLite stored, not the text typed. INTEGER affinity turns '12' into
// an integer and '1.5' into a real, both right-aligned, but leaves 'twelve' as text. TEXT affinity
// keeps '12' as text, so the same characters end up on the left in the name column.
TEST_F(DataEditing, AnEditedCellIsAlignedAsTheStoredValueAtOnce)
{
    show(QStringLiteral("people"));
    struct Case
    {
        const char* name;
        int column;
        QString typed;
        Qt::Alignment horizontal;
    };
    // Columns: 1 name (TEXT), 3 age (INTEGER).
    const QList<Case> cases{
        {"a number in an INTEGER column is a number", 3, QStringLiteral("12"), Qt::AlignRight},
        {"a real in an INTEGER column is a number", 3, QStringLiteral("1.5"), Qt::AlignRight},
        {"a word in an INTEGER column stays text", 3, QStringLiteral("twelve"), Qt::AlignLeft},
        {"a number in a TEXT column stays text", 1, QStringLiteral("12"), Qt::AlignLeft},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        tab()->setObjectValue(each.typed, 1, each.column);
        settle();
        const int alignment = model()->index(1, each.column).data(Qt::TextAlignmentRole).toInt();
        // The role may also carry a vertical flag, so only the horizontal part is compared.
        EXPECT_EQ(Qt::Alignment(alignment) & Qt::AlignHorizontal_Mask, each.horizontal);
        EXPECT_EQ(text(1, each.column), each.typed);
    }
}

// Both rows are (1, 'x'), so a condition on the column values would match the two of them. Only
// the rowid can single out the second, which is why it travels with the rows even though the grid
// has just two columns.
TEST_F(DataEditing, OneOfTwoIdenticalRowsChangesAlone)
{
    show(QStringLiteral("twins"));
    EXPECT_EQ(tab()->rowIdAlias(), QStringLiteral("rowid"));
    EXPECT_EQ(model()->columnCount(), 2); // the rowid is carried, not shown
    tab()->setObjectValue(QStringLiteral("y"), 1, 1);
    // The inner query puts the rows in rowid order before they are joined, so "x,y" says that the
    // first row was left alone and the second one changed.
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(b, ',') FROM (SELECT b FROM twins ORDER BY rowid)")).toString(),
              QStringLiteral("x,y"));
    EXPECT_EQ(text(0, 1), QStringLiteral("x"));
    EXPECT_EQ(text(1, 1), QStringLiteral("y"));
}

TEST_F(DataEditing, AnUpdateThatMatchesNoRowIsAnAlertAndTheValueReverts)
{
    show(QStringLiteral("people"));
    // bob disappears through the second connection, so the grid still shows him in row 1 while the
    // UPDATE that follows finds no such row. SQLite reports that as success with zero rows
    // changed, so the alert has to come from the count and not from an error.
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("DELETE FROM people WHERE id = 2")));
    tab()->setObjectValue(QStringLiteral("robert"), 1, 1);
    QMessageBox* alert = TestSupport::waitForAlert(doc->windowForSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), SQLiteDataViewController::NoRowChangedMessage);
    EXPECT_NE(text(1, 1), QStringLiteral("robert"));
    EXPECT_FALSE(doc->isDocumentEdited());
    dismissAlert(alert);
}

// Here the statement itself fails: changing id 1 to 3 collides with cy's primary key. The alert
// carries SQLite's own message, which names the UNIQUE constraint, and the cell goes back to 1.
TEST_F(DataEditing, AFailedUpdateIsAnAlertAndKeepsTheOldValue)
{
    show(QStringLiteral("people"));
    tab()->setObjectValue(QStringLiteral("3"), 0, 0); // id 3 is taken
    QMessageBox* alert = TestSupport::waitForAlert(doc->windowForSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("UNIQUE"))) << alert->text().toStdString();
    EXPECT_EQ(text(0, 0), QStringLiteral("1"));
    dismissAlert(alert);
}

// Whether a cell can be edited depends on its value as well as its column: ann's photo is a blob
// and is refused, while bob's NULL in the same column is accepted. people has columns 0 to 4 and
// rows 0 to 2, so 5 and 3 are the first indexes out of range and must give false.
TEST_F(DataEditing, EditabilityOfCells)
{
    show(QStringLiteral("people"));
    EXPECT_TRUE(tab()->shouldEditTableColumn(0, 1));
    EXPECT_FALSE(tab()->shouldEditTableColumn(0, 4)); // a blob
    EXPECT_TRUE(tab()->shouldEditTableColumn(1, 4));  // NULL in the blob column
    EXPECT_FALSE(tab()->shouldEditTableColumn(0, 5)); // past the last column
    EXPECT_FALSE(tab()->shouldEditTableColumn(3, 0)); // past the last row
    tab()->displayDisclosureForRow(0, 4);
    EXPECT_EQ(tab()->editorPopover(), nullptr); // a blob shows no popover

    doc->setIsMDB(true);
    // The buttons are brought up to date by hand here, since the flag was set directly on the
    // document. With it set, the popover still opens so that a value can be read, but its text
    // cannot be changed.
    tab()->updateUIButtons();
    EXPECT_FALSE(tab()->shouldEditTableColumn(0, 1));
    EXPECT_TRUE(tab()->dataButtonsSegmentedControl()->isHidden());
    tab()->displayDisclosureForRow(0, 1);
    ASSERT_NE(tab()->textEditorViewController(), nullptr);
    EXPECT_TRUE(tab()->textEditorViewController()->isReadOnly());
    tab()->editorPopover()->close();
    doc->setIsMDB(false);
}

// The popover is the way to enter text with line breaks, so the stored value is checked with its
// newline in place. Nothing is written until onAccept().
TEST_F(DataEditing, TheValuePopoverWritesItsText)
{
    show(QStringLiteral("people"));
    tab()->displayDisclosureForRow(1, 1);
    VTTextEdtiorViewController* editor = tab()->textEditorViewController();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isReadOnly());
    EXPECT_EQ(editor->text(), QStringLiteral("bob"));
    editor->textView()->setFocus();
    editor->textView()->selectAll();
    editor->textView()->insertPlainText(QStringLiteral("line one\nline two"));
    editor->onAccept();
    QApplication::processEvents();
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM people WHERE id = 2")).toString(), QStringLiteral("line one\nline two"));
    // The popover may go away only after more events have run, so its end is waited for instead of
    // checked at once.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return tab()->editorPopover() == nullptr; }));
}

// Follows one edit across cells: Down commits 'anna' and opens the editor one row lower in the
// same column, then Right at the end of the text moves on to the next column. The editor is asked
// for again through the focus widget after a move, because the earlier pointer belongs to the
// editor of the cell that was left.
TEST_F(DataEditing, TypingInTheCellAndArrowKeysMoveTheEdit)
{
    show(QStringLiteral("people"));
    const QModelIndex first = model()->index(0, 1);
    table()->setCurrentIndex(first);
    table()->edit(first);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("anna"));
    QTest::keyClick(field, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM people WHERE id = 1")).toString(), QStringLiteral("anna"));
    EXPECT_TRUE(table()->isEditingCell());
    EXPECT_EQ(table()->currentIndex(), model()->index(1, 1));
    EXPECT_EQ(table()->selectedRowIndexes(), QList<int>{1});

    // Right with the caret inside the text moves the caret; at the end, the edit.
    field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    // In 'bob' the caret goes from 1 to 2 and the edit stays in the cell. Once end() has put it at
    // 3 there is nothing left to step over, so the same key moves the edit to column 2.
    field->setCursorPosition(1);
    QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_EQ(table()->currentIndex(), model()->index(1, 1));
    field->end(false);
    QTest::keyClick(field, Qt::Key_Right);
    QApplication::processEvents();
    EXPECT_EQ(table()->currentIndex(), model()->index(1, 2));

    // Right at the end of the last column's text does nothing and keeps the edit.
    const QModelIndex last = model()->index(1, 4);
    // Column 4 is the photo column. It can be edited here because bob's photo is NULL; in ann's
    // row the blob would refuse the editor.
    table()->setCurrentIndex(last);
    table()->edit(last);
    field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    field->end(false);
    QTest::keyClick(field, Qt::Key_Right);
    QApplication::processEvents();
    EXPECT_EQ(table()->currentIndex(), last);
    EXPECT_TRUE(table()->isEditingCell());
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Escape);
    // An untouched NULL cell writes nothing when its editor closes.
    EXPECT_EQ(scalar(QStringLiteral("SELECT typeof(photo) FROM people WHERE id = 2")).toString(), QStringLiteral("null"));
}

TEST_F(DataEditing, AddOnAnAutoincrementTableStartsEditingTheSecondColumn)
{
    show(QStringLiteral("auto"));
    // The local name hides the fixture's table(), so the grid is reached through this->table()
    // below. The one is the table entry with its row count, the other the view on screen.
    const auto table = doc->tableFromTableName(QStringLiteral("auto"));
    table->setRowCount(1); // as the tree's count shows it
    EXPECT_TRUE(tab()->dataButton(SQLiteDataViewController::AddSegment)->isEnabled());
    tab()->onDataSegment(SQLiteDataViewController::AddSegment);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return this->table()->isEditingCell(); }));
    // The blank row is already stored when its editor opens: id 2 follows the 1 of 'first'.
    // Editing starts at row 1, column 1, since the id was filled in by SQLite and name is the
    // first column left to type.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM auto")).toLongLong(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT id FROM auto ORDER BY id DESC")).toLongLong(), 2);
    EXPECT_EQ(this->table()->currentIndex(), model()->index(1, 1));
    EXPECT_EQ(*table->rowCount(), 2);
    EXPECT_TRUE(doc->isDocumentEdited());
}

// The column must is NOT NULL and has no default, so a blank row cannot be inserted. The sheet
// opens instead, without initial values because it stands for a new row, and until it is accepted
// the table stays empty and the document unedited.
TEST_F(DataEditing, AddWhereABlankRowIsRefusedOpensTheSheet)
{
    show(QStringLiteral("strict_one"));
    tab()->onAddRow();
    EditRowWindowController* sheet = tab()->addRowWindowController();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return sheet->isVisible(); }));
    auto helper = std::dynamic_pointer_cast<SQLiteEditRowHelper>(sheet->editRowHelper());
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->tableName(), QStringLiteral("strict_one"));
    EXPECT_FALSE(helper->initialColumnValues().has_value());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM strict_one")).toLongLong(), 0);
    EXPECT_FALSE(doc->isDocumentEdited());
    sheet->onCancel();
}

// With nothing selected the Edit button is off. Selecting row 1 turns it on, and the sheet
// receives the values of that row together with its rowid 2. The rowid has to be among them,
// because the visible values are the same in both rows.
TEST_F(DataEditing, EditOpensTheSheetOnTheFirstSelectedRow)
{
    show(QStringLiteral("twins"));
    EXPECT_FALSE(tab()->dataButton(SQLiteDataViewController::EditSegment)->isEnabled());
    table()->selectRowIndexes({1}, false);
    EXPECT_TRUE(tab()->dataButton(SQLiteDataViewController::EditSegment)->isEnabled());
    EXPECT_TRUE(tab()->dataButton(SQLiteDataViewController::RemoveSegment)->isEnabled());
    tab()->onDataSegment(SQLiteDataViewController::EditSegment);
    EditRowWindowController* sheet = tab()->addRowWindowController();
    ASSERT_NE(sheet, nullptr);
    const std::optional<QVariantMap> initial = sheet->editRowHelper()->initialColumnValues();
    ASSERT_TRUE(initial.has_value());
    EXPECT_EQ(initial->value(QStringLiteral("b")).toString(), QStringLiteral("x"));
    EXPECT_EQ(initial->value(QStringLiteral("rowid")).toLongLong(), 2);
    sheet->onCancel();
}

// Rows 0, 1 and 2 are ids 1, 2 and 3, and the trigger refuses id 2. RAISE(ABORT) by itself undoes
// only the statement it stops, so getting all four rows back relies on the transaction around the
// removal being rolled back.
TEST_F(DataEditing, RemovingRowsWhereOneFailsRemovesNothing)
{
    show(QStringLiteral("guarded"));
    const auto table = doc->tableFromTableName(QStringLiteral("guarded"));
    table->setRowCount(4); // as the tree's count shows it
    this->table()->selectRowIndexes({0, 1, 2}, false);
    tab()->onRemoveRow();
    QMessageBox* alert = TestSupport::waitForAlert(doc->windowForSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("two stays"))) << alert->text().toStdString();
    dismissAlert(alert);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM guarded")).toLongLong(), 4);
    EXPECT_EQ(*table->rowCount(), 4); // restored with the rollback
    // A transaction left open after the failure would get in the way of the next removal, which
    // needs one of its own.
    EXPECT_FALSE(doc->database()->inTransaction());

    // Without the failing row the removal goes through in one step.
    this->table()->deselectAll();
    // Rows 0 and 2 are ids 1 and 3, so ids 2 and 4 remain and the cached count goes from 4 to 2.
    this->table()->selectRowIndexes({0, 2}, false);
    tab()->onRemoveRow();
    waitForRead();
    EXPECT_EQ(scalar(QStringLiteral("SELECT group_concat(id) FROM guarded")).toString(), QStringLiteral("2,4"));
    EXPECT_EQ(*table->rowCount(), 2);
    EXPECT_EQ(model()->rowCount(), 2);
    EXPECT_TRUE(doc->isDocumentEdited());
}

TEST_F(DataEditing, AViewIsReadOnlyBeyondWhatItsInsteadOfTriggersWrite)
{
    show(QStringLiteral("plain_view"));
    // A row is selected first, so that the buttons are off because of the view and not for want of
    // a selection.
    table()->selectRowIndexes({0}, false);
    for (const auto segment : {SQLiteDataViewController::AddSegment, SQLiteDataViewController::RemoveSegment,
                               SQLiteDataViewController::EditSegment})
        EXPECT_FALSE(tab()->dataButton(segment)->isEnabled()) << segment;
    const QModelIndex cell = model()->index(0, 1);
    table()->setCurrentIndex(cell);
    table()->edit(cell);
    EXPECT_FALSE(table()->isEditingCell());
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    tab()->displayDisclosureForRow(0, 1);
    ASSERT_NE(tab()->textEditorViewController(), nullptr);
    EXPECT_TRUE(tab()->textEditorViewController()->isReadOnly());
    tab()->editorPopover()->close();
    QApplication::processEvents();

    // Its triggers write deletes and updates through the view, never inserts.
    show(QStringLiteral("written_view"));
    table()->selectRowIndexes({0}, false);
    EXPECT_FALSE(tab()->dataButton(SQLiteDataViewController::AddSegment)->isEnabled());
    EXPECT_TRUE(tab()->dataButton(SQLiteDataViewController::RemoveSegment)->isEnabled());
    EXPECT_TRUE(tab()->dataButton(SQLiteDataViewController::EditSegment)->isEnabled());
    EXPECT_TRUE(tab()->shouldEditTableColumn(0, 1));
    // The UPDATE on the view is carried out by its INSTEAD OF trigger, which changes guarded. That
    // is why the result is looked up in guarded and not in the view.
    tab()->setObjectValue(QStringLiteral("uno"), 0, 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT v FROM guarded WHERE id = 1")).toString(), QStringLiteral("uno"));
    EXPECT_EQ(TestSupport::visibleMessageBox(), nullptr) << "a write through a trigger counts no row, yet it is no failure";
    // A view's rows are read again after each change: its triggers wrote whatever they wrote.
    settle();
    EXPECT_EQ(text(0, 1), QStringLiteral("uno"));
    // Selected again because the rows were read anew after the edit. Id 1 is used since guarded's
    // own trigger would refuse the deletion of id 2, also when it comes through the view.
    table()->selectRowIndexes({0}, false);
    tab()->onRemoveRow();
    waitForRead();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM guarded WHERE id = 1")).toLongLong(), 0);
}

TEST_F(DataEditing, ViewCountsFollowTheRowsOfTheirTables)
{
    ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    const bool counting = preferences.enableTableRowCounts();
    preferences.setEnableTableRowCounts(true);
    // The preferences object is shared by the whole process. The guard puts the old setting back
    // even when a failed ASSERT leaves the test early, so later tests do not run with counting
    // switched on.
    const auto restore = qScopeGuard([&] { preferences.setEnableTableRowCounts(counting); });
    doc->loadRowCounts(doc->tables());
    const auto view = doc->tableFromTableName(QStringLiteral("plain_view"));
    // The count is optional and compares unequal to 3 while it is empty, so this also waits for
    // the first count to arrive.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return view->rowCount() == 3; }));
    show(QStringLiteral("people"));
    table()->selectRowIndexes({2}, false);
    // Row 2 is cy. The row leaves people, not the view, yet the count of plain_view has to drop
    // from 3 to 2 because it selects from people.
    tab()->onRemoveRow();
    waitForRead();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM people")).toLongLong(), 2);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return view->rowCount() == 2; }))
        << view->rowCount().value_or(-1);
}

// A value typed into a cell whose editor is still open (no Return) is written by File >
// Save, by Ctrl+S and by closing the window, and the file holds it, as a second
// connection on the file reads it.
TEST_F(DataEditing, AValueStillInTheCellEditorIsSavedAndKeptAtClosing)
{
    enum class Way { SaveItem, SaveKey, Close };
    struct Case
    {
        const char* name;
        Way way;
        int id;
    };
    // Closing has to be the last case, since no window is left to type in afterwards. Each case
    // edits a row of its own, so a value saved by an earlier case cannot satisfy a later check.
    const QList<Case> cases{
        {"File > Save", Way::SaveItem, 1},
        {"Ctrl+S", Way::SaveKey, 2},
        {"closing the window", Way::Close, 3},
    };
    show(QStringLiteral("people"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = QStringLiteral("open editor %1").arg(c.id);
        const int row = c.id - 1;
        // Guards the mapping used for the clicks: id 1 is row 0, id 2 row 1 and id 3 row 2. If a
        // save changed the order, the test would stop here instead of editing the wrong row.
        ASSERT_EQ(model()->value(row, 0).toLongLong(), c.id);
        const QModelIndex cell = model()->index(row, 1);
        const QPoint centre = table()->visualRect(cell).center();
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, centre);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return table()->isEditingCell(); }));
        auto* field = qobject_cast<QLineEdit*>(table()->openCellEditor());
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, typed);
        switch (c.way) {
        case Way::SaveItem:
            doc->documentWindow()->menuItem(QStringLiteral("saveDocument"))->trigger();
            break;
        case Way::SaveKey:
            // The shortcut reaches the window in front, from the editor that has the focus.
            doc->documentWindow()->activateWindow();
            field->setFocus();
            QApplication::processEvents();
            QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
            break;
        case Way::Close:
            doc->documentWindow()->close();
            break;
        }
        // Either outcome ends the wait: a save clears the edited flag, while closing ends the
        // document.
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return doc->isClosed() || !doc->isDocumentEdited(); }));
        TestSupport::pumpEvents(50);
        // Opens the saved file and not the working database that other reads. The typed value can
        // be found here only if it was first committed from the editor and then saved.
        SQLiteConnection file(path);
        ASSERT_TRUE(file.open());
        std::unique_ptr<SQLiteResultCursor> cursor =
            file.executeQuery(QStringLiteral("SELECT name FROM people WHERE id = %1").arg(c.id));
        ASSERT_TRUE(cursor && cursor->next());
        EXPECT_EQ(cursor->value(0).toString(), typed);
        cursor.reset();
        // After closing, the grid must not be touched any more, so the loop ends before the two
        // checks on it.
        if (c.way == Way::Close) {
            EXPECT_TRUE(doc->isClosed());
            break;
        }
        EXPECT_FALSE(table()->isEditingCell());
        EXPECT_EQ(text(row, 1), typed);
    }
}

// A value the table refuses, still in the editor at closing: the alert says why and the
// window stays open, the typed value not silently dropped.
TEST_F(DataEditing, AnOpenEditorsRefusedValueKeepsTheWindowOpen)
{
    show(QStringLiteral("people"));
    const QModelIndex cell = model()->index(0, 2);
    // The editor is opened and filled before the refusing trigger exists. The refusal therefore
    // first shows when closing commits the value.
    ASSERT_NE(typeInEditor(cell, QStringLiteral("x")), nullptr);
    // A trigger refuses every new nick.
    ASSERT_TRUE(doc->database()->executeUpdate(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF nick ON people "
                                                              "BEGIN SELECT RAISE(ABORT, 'nick stays'); END")));
    // Starts as true, the opposite of what is expected, so only a real answer of false can pass.
    // The answer comes through the callback, possibly after canClose() has returned, hence the
    // separate flag to wait on.
    bool mayClose = true;
    bool answered = false;
    doc->canClose([&](bool answer) {
        mayClose = answer;
        answered = true;
    });
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return answered; }));
    EXPECT_FALSE(mayClose);
    QMessageBox* alert = TestSupport::waitForAlert(doc->windowForSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("nick stays"))) << alert->text().toStdString();
    dismissAlert(alert);
    EXPECT_FALSE(doc->isClosed());
    EXPECT_EQ(scalar(QStringLiteral("SELECT nick FROM people WHERE id = 1")).toString(), QStringLiteral("a"));
}

// The rows read again (an outside change, Reload) or another table shown while a cell's
// editor holds a typed value: the value is written first, to the row the editor showed.
TEST_F(DataEditing, AnOpenEditorIsWrittenBeforeTheRowsAreReadAgainOrAnotherTableShows)
{
    struct Case
    {
        const char* name;
        std::function<void()> action;
    };
    const QList<Case> cases{
        {"the rows read again", [&] { tab()->reloadData(); }},
        {"another table",
         [&] {
             // guarded has a row 1 and a column 1 as well, so a value committed only after the
             // switch would have a cell to land in. The later check on people tells the two apart.
             tab()->setTable(doc->tableFromTableName(QStringLiteral("guarded")));
             tab()->reloadData(true);
         }},
        {"Reload", [&] { doc->onReloadDatabase(); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes left by the previous case are saved first. Otherwise the document would already
        // count as edited, and the check after the action would prove nothing about the new write.
        if (doc->isDocumentEdited()) {
            doc->saveDocument();
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return !doc->isDocumentEdited(); }));
        }
        show(QStringLiteral("people"));
        // The number makes the text new in each case: "kept 1", "kept 2", "kept 3". Repeating a
        // text would match what is stored already, and no statement would run.
        const QString typed = QStringLiteral("kept %1").arg(++n);
        const QModelIndex cell = model()->index(1, 1);
        ASSERT_NE(typeInEditor(cell, typed), nullptr);
        c.action();
        EXPECT_FALSE(table()->isEditingCell());
        // No events are processed between the action and this check, so the value must have been
        // written before the action returned.
        EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM people WHERE id = 2")).toString(), typed);
        EXPECT_TRUE(doc->isDocumentEdited());
        if (QString(c.name) == QLatin1String("Reload")) {
            // Reload over the change just written asks first; the change stays.
            QMessageBox* asked = TestSupport::waitForAlert(doc->windowForSheet());
            ASSERT_NE(asked, nullptr);
            TestSupport::pressAlertButton(asked, QStringLiteral("Keep My Changes"));
            QApplication::processEvents();
            EXPECT_TRUE(doc->isDocumentEdited());
        }
        // Gives reads that are still under way time to finish, then checks again that none of them
        // brought the old name back.
        TestSupport::pumpEvents(100);
        EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM people WHERE id = 2")).toString(), typed);
    }
}

// A click on a column's header while a cell's editor holds a typed value: the value is
// written to the row the editor showed, then the rows are sorted.
TEST_F(DataEditing, SortingByAHeaderClickWritesTheOpenEditorFirst)
{
    // The result reveals the order of the two steps. With 'zed' written first, an ascending sort
    // gives bob, cy, zed and puts id 1 in row 2. Sorting on the old names would have kept ann's
    // row at the top.
    show(QStringLiteral("people"));
    const QModelIndex cell = model()->index(0, 1);
    ASSERT_NE(typeInEditor(cell, QStringLiteral("zed")), nullptr);
    TestSupport::clickHeaderSection(table()->horizontalHeader(), 1);
    QApplication::processEvents();
    settle(); // people's trigger wrote another table: the rows are read again, still sorted
    EXPECT_FALSE(table()->isEditingCell());
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM people WHERE id = 1")).toString(), QStringLiteral("zed"));
    ASSERT_TRUE(model()->isSorted());
    EXPECT_EQ(text(2, 1), QStringLiteral("zed"));
    EXPECT_EQ(text(2, 0), QStringLiteral("1"));
}

namespace {

// The rows of a table as "value:type" cells joined by "|", one text a row, in key order.
QStringList typedRows(SQLiteConnection& database, const QString& sql)
{
    // Types show up only where the query itself selects typeof(), and the order of the texts is
    // that of the query, so callers add ORDER BY where it matters. A query that fails gives an
    // empty list.
    QStringList rows;
    auto cursor = database.executeQuery(sql);
    while (cursor && cursor->next()) {
        QStringList cells;
        for (int column = 0; column < cursor->columnCount(); ++column)
            cells << cursor->value(column).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

// Under the column's NOCASE, a = 'Key' is true for 'KEY' too, so a plain comparison would change
// or delete both rows. The row has to be found under the BINARY collation of its key, for the
// UPDATE as well as for the DELETE.
TEST_F(DataEditing, ARowKeyedUnderAnotherCollationThanItsColumnsIsChangedAndRemovedAlone)
{
    struct Case
    {
        const char* table;
        const char* key;
    };
    // c1: a unique index under BINARY on a NOCASE column of a rowid table; c2: the same as
    // a WITHOUT ROWID primary key.
    for (const Case& each : {Case{"c1", "a"}, Case{"c2", "k"}}) {
        SCOPED_TRACE(each.table);
        const QString name = QString::fromLatin1(each.table);
        const QString key = QString::fromLatin1(each.key);
        show(name);
        const auto model = doc->tableFromTableName(name);
        model->setRowCount(2); // as the tree's count shows it
        int shown = -1;
        // The row is looked up and not assumed, because the tables may show their rows in
        // different orders. BINARY sorts 'KEY' before 'Key', as 'E' is 69 and 'e' is 101, while
        // insertion order has 'Key' first. The comparison here is case-sensitive.
        for (int row = 0; row < this->model()->rowCount(); ++row) {
            if (text(row, 0) == QLatin1String("Key"))
                shown = row;
        }
        ASSERT_GE(shown, 0);
        // The other cell of 'Key' takes its edit; 'KEY' keeps its own.
        tab()->setObjectValue(QStringLiteral("edited"), shown, 1);
        EXPECT_EQ(TestSupport::visibleMessageBox(), nullptr);
        const QString all = QStringLiteral("SELECT %1, typeof(x), x FROM %2 ORDER BY %1 COLLATE BINARY").arg(key, name);
        EXPECT_EQ(typedRows(*other, all), QStringList({"KEY|text|second", "Key|text|edited"}));
        EXPECT_EQ(text(shown, 1), QStringLiteral("edited"));

        // "−" on 'Key', then File > Save: the file keeps 'KEY'.
        table()->deselectAll();
        table()->selectRowIndexes({shown}, false);
        tab()->onRemoveRow();
        waitForRead();
        EXPECT_EQ(typedRows(*other, all), QStringList({"KEY|text|second"}));
        EXPECT_EQ(model->rowCount().value_or(-1), 1);
        EXPECT_EQ(this->model()->rowCount(), 1);
    }
    doc->saveDocument();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !doc->isDocumentEdited(); }));
    SQLiteConnection file(path);
    ASSERT_TRUE(file.open());
    // One row is left in each table, so the two equal texts stand for c1 and c2. UNION ALL is
    // needed, as a plain UNION would merge them into one.
    EXPECT_EQ(typedRows(file, QStringLiteral("SELECT a, x FROM c1 UNION ALL SELECT k, x FROM c2")),
              QStringList({"KEY|second", "KEY|second"}));
}

// The opposite case to c1 and c2: here the key's index uses the column's own NOCASE, so 'Key'
// names one row at most and no other collation is needed.
TEST_F(DataEditing, AKeyUnderTheColumnsOwnCollationStillNamesItsRow)
{
    show(QStringLiteral("c3"));
    tab()->setObjectValue(QStringLiteral("edited"), 0, 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT x FROM c3 WHERE k = 'Key'")).toString(), QStringLiteral("edited"));
    // The key itself changes under its collation: the row is found by the old text.
    tab()->setObjectValue(QStringLiteral("KEY"), 0, 0);
    // 'KEY' equals 'Key' under NOCASE, yet the edit must not be skipped as unchanged: the new
    // spelling has to be stored. It does not break the unique key either, since the only row it
    // matches is the one being changed.
    EXPECT_EQ(typedRows(*other, QStringLiteral("SELECT k, x FROM c3 ORDER BY rowid")),
              QStringList({"KEY|edited", "other|second"}));
}

TEST_F(DataEditing, AStatementThatWouldChangeMoreRowsThanTheOneShownIsUndone)
{
    show(QStringLiteral("loose"));
    const auto model = doc->tableFromTableName(QStringLiteral("loose"));
    model->setRowCount(2);
    // Behind the grid's back the index goes and a second ('k', 'first') comes: the key the
    // grid knows, and every value it shows, name two rows now.
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("DROP INDEX loose_a")));
    // Possible only now that the unique index is gone. The table holds ('k', 'first'), ('m',
    // 'second') and ('k', 'first'), so a statement for the grid's row 0 matches the first and the
    // third.
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("INSERT INTO loose VALUES ('k', 'first')")));
    const QString all = QStringLiteral("SELECT a, x FROM loose ORDER BY rowid");
    const QStringList before = typedRows(*other, all);

    tab()->setObjectValue(QStringLiteral("edited"), 0, 1);
    QMessageBox* alert = TestSupport::waitForAlert(doc->windowForSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QString(SQLiteDataViewController::ManyRowsChangedMessage).replace(QLatin1String("%ld"), QLatin1String("2")));
    dismissAlert(alert);
    // The comparison covers the whole table, so it also catches an undo that restored only one of
    // the two rows.
    EXPECT_EQ(typedRows(*other, all), before);
    EXPECT_EQ(text(0, 1), QStringLiteral("first"));

    table()->selectRowIndexes({0}, false);
    tab()->onRemoveRow();
    alert = TestSupport::waitForAlert(doc->windowForSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains(QLatin1String("would have changed 2 rows"))) << alert->text().toStdString();
    dismissAlert(alert);
    EXPECT_EQ(typedRows(*other, all), before);
    // The cached count stays at the 2 set at the start, although the table now holds three rows.
    // The check is that the refused removal left the count as it was, not that it matches the
    // table.
    EXPECT_EQ(model->rowCount().value_or(-1), 2);
    EXPECT_FALSE(doc->database()->inTransaction());
}

TEST_F(DataEditing, AnEditWritesTheEditedCellAndLeavesTheOthersAsStored)
{
    show(QStringLiteral("bl"));
    // quote() makes the blobs readable and keeps NULL apart from an empty blob. t comes last so
    // that the loop can replace the last cell, and none of the values contains the "|" used as
    // separator, so splitting and joining again loses nothing.
    const QString all = QStringLiteral("SELECT quote(b), typeof(r), r, typeof(d), d, typeof(s), s, t FROM bl ORDER BY id");
    QStringList expected = typedRows(*other, all);
    // Columns: 0 id, 1 b, 2 t, 3 r, 4 d, 5 s. Row 2 holds "not a date" in d.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        tab()->setObjectValue(QStringLiteral("edited %1").arg(row), row, 2);
        EXPECT_EQ(TestSupport::visibleMessageBox(), nullptr);
        QStringList cells = expected[row].split(QLatin1Char('|'));
        cells.last() = QStringLiteral("edited %1").arg(row);
        expected[row] = cells.join(QLatin1Char('|'));
        // All rows are compared after each edit. In row 0, only t may go from 'one' to "edited 0";
        // the text date in d must stay text and not be converted along the way.
        EXPECT_EQ(typedRows(*other, all), expected);
    }
    // A date typed into a date column is still stored as the column's dates are.
    tab()->setObjectValue(QStringLiteral("2024-01-02 03:04:05"), 1, 4);
    // Row 1 of the grid is id 2, whose d held the text 'not a date'. Typing a date there stores an
    // integer, although the same date in the row with id 1 was inserted as text and was left so by
    // the edits above.
    EXPECT_EQ(scalar(QStringLiteral("SELECT typeof(d) FROM bl WHERE id = 2")).toString(), QStringLiteral("integer"));
}
