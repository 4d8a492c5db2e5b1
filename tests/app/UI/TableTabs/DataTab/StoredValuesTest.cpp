// A Data tab row is named by what the file holds, never by what the grid shows: dates
// shown for stored numbers, a view's rows that repeat, rows a trigger changed, keys that
// are no UTF-8 text. Each test takes a user's steps in a real document window (double-
// clicks, typing, Return, the value popover, the edit-row sheet, row numbers and "−")
// and reads the working database through a second connection.
#include "AlertTestSupport.h"
#include "ApplicationPreferences.h"
#include "DocumentWindowFixture.h"
#include "EditRowWindowController.h"
#include "GridActs.h"
#include "ScopedTimeZone.h"
#include "SQLiteConnection.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteResultCursor.h"
#include "SQLiteSingleRowStatement.h"
#include "SQLiteTestFiles.h"
#include "VTPopover.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"
#include "VTTextEdtiorViewController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

const char* const StoredValuesSchema = R"(
    CREATE TABLE tk(d DATETIME PRIMARY KEY, note TEXT);
    INSERT INTO tk VALUES (725857445, 'number'), ('2024/01/02 03:04:05', 'text');
    CREATE TABLE ts(id INTEGER PRIMARY KEY, d DATETIME, note TEXT);
    INSERT INTO ts VALUES (1, 725857445, 'first'), (2, '2024/01/02 03:04:05', 'second');
    CREATE VIEW tv AS SELECT id, d, note FROM ts;
    CREATE TRIGGER tv_u INSTEAD OF UPDATE ON tv BEGIN UPDATE ts SET d = new.d, note = new.note WHERE id = old.id; END;
    CREATE TABLE dates(id INTEGER PRIMARY KEY, d DATETIME, s TIMESTAMP, t TEXT);
    INSERT INTO dates VALUES (1, 0, 0, 'one'), (2, 0, 0, 'two');
    CREATE TABLE tk3(d DATETIME PRIMARY KEY, note TEXT);
    INSERT INTO tk3 VALUES ('2024-01-02 03:04:05', 'other'), ('x', 'mine');
    CREATE TABLE tk4(d DATETIME PRIMARY KEY, note TEXT);
    INSERT INTO tk4 VALUES ('x', 'alone');
    CREATE TABLE tg(id INTEGER PRIMARY KEY, v TEXT);
    INSERT INTO tg(v) VALUES ('same'), ('same'), ('other');
    CREATE VIEW pv AS SELECT v FROM tg;
    CREATE TRIGGER pv_u INSTEAD OF UPDATE ON pv
        BEGIN UPDATE tg SET v = new.v WHERE id = (SELECT min(id) FROM tg WHERE v = old.v); END;
    CREATE TRIGGER pv_d INSTEAD OF DELETE ON pv
        BEGIN DELETE FROM tg WHERE id = (SELECT min(id) FROM tg WHERE v = old.v); END;
    CREATE TABLE tr(id INTEGER PRIMARY KEY, v TEXT);
    INSERT INTO tr VALUES (1, 'a'), (2, 'b');
    CREATE TRIGGER tr_u AFTER UPDATE OF v ON tr WHEN new.id = 1 BEGIN UPDATE tr SET v = 'set-by-trigger' WHERE id = 2; END;
    CREATE TABLE node(id INTEGER PRIMARY KEY, parent INTEGER REFERENCES node(id) ON UPDATE CASCADE, name TEXT);
    INSERT INTO node VALUES (1, NULL, 'root'), (2, 1, 'child');
    CREATE TABLE gen(id INTEGER PRIMARY KEY, a INT, g INT GENERATED ALWAYS AS (a * 2), t TEXT GENERATED ALWAYS AS ('t' || a));
    INSERT INTO gen(id, a) VALUES (1, 5);
    CREATE TABLE raw(k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID;
    INSERT INTO raw VALUES (CAST(x'ff41' AS TEXT), 'undecoded'), ('b', 'plain');
    CREATE TABLE other(id INTEGER PRIMARY KEY, v TEXT);
    INSERT INTO other VALUES (1, 'o1'), (2, 'o2'), (3, 'o3');
    CREATE TABLE rp(id INTEGER PRIMARY KEY ON CONFLICT REPLACE, u TEXT UNIQUE ON CONFLICT REPLACE, v TEXT);
    INSERT INTO rp VALUES (1, 'u1', 'a'), (2, 'u2', 'b'), (3, 'u3', 'c');
    CREATE TABLE ai(id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT NOT NULL DEFAULT 'dflt', n INT DEFAULT 5);
    CREATE TABLE rt(id INTEGER PRIMARY KEY, v TEXT);
    INSERT INTO rt VALUES (1, 'a'), (2, 'b'), (3, 'c');
    CREATE TRIGGER rt_next AFTER UPDATE OF v ON rt WHEN new.id < 3
        BEGIN INSERT OR REPLACE INTO rt(id, v) VALUES (new.id + 1, 'after ' || new.v); END;
)";

class StoredValues : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
        datesBefore = preferences.displayTimestampAsDate();
        foreignKeysBefore = preferences.enforceForeignKeys();
        preferences.setDisplayTimestampAsDate(false);
        preferences.setEnforceForeignKeys(true);
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("stored.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, QString::fromLatin1(StoredValuesSchema)));
        openInWindow(path);
        doc->windowForSheet()->resize(1100, 800);
        doc->onData();
        QApplication::processEvents();
        other = std::make_unique<SQLiteConnection>(doc->tempDatabasePath());
        ASSERT_TRUE(other->open());
    }

    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                box->reject();
        other.reset();
        DocumentWindowFixture::TearDown();
        ApplicationPreferences::sharedInstance().setDisplayTimestampAsDate(datesBefore);
        ApplicationPreferences::sharedInstance().setEnforceForeignKeys(foreignKeysBefore);
    }

    [[nodiscard]] SQLiteDataViewController* tab() const { return doc->dataViewController(); }
    [[nodiscard]] VTResultsTableView* grid() const { return tab()->grid()->resultsTableView(); }
    [[nodiscard]] VTResultSetTableModel* model() const { return tab()->grid()->model(); }

    // Picks the table in the tree, as the user does, and waits for its rows.
    void show(const QString& name)
    {
        QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
        SQLiteDatabaseTreeViewController* tree = doc->databaseTreeViewController();
        if (tab()->table() && tab()->table()->name() == name)
            tree->deselectAll();
        tree->selectByTitle(name, 0);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty() && !tab()->isReading(); }, 20000))
            << name.toStdString();
        QApplication::processEvents();
    }

    // "Show timestamps as dates", as the preferences window sets it.
    static void showDates(bool on)
    {
        ApplicationPreferences::sharedInstance().setDisplayTimestampAsDate(on);
        ApplicationPreferences::sharedInstance().updateAndNotify();
        QApplication::processEvents();
    }

    // Waits until a read the last act started has been shown.
    void settle()
    {
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !tab()->isReading(); }, 20000));
        QApplication::processEvents();
    }

    [[nodiscard]] QString text(int row, int column) const { return model()->index(row, column).data().toString(); }

    // The row whose cell in `column` shows `shown`; -1 when none does.
    [[nodiscard]] int rowShowing(int column, const QString& shown) const
    {
        for (int row = 0; row < model()->rowCount(); ++row)
            if (text(row, column) == shown)
                return row;
        return -1;
    }

    // A double-click on the cell, `typed` over its value, Return.
    void typeInto(int row, int column, const QString& typed)
    {
        QLineEdit* field = TestSupport::doubleClickCell(grid(), row, column);
        ASSERT_NE(field, nullptr) << "no editor on row " << row << " column " << column;
        TestSupport::typeOverAndReturn(field, typed);
        settle();
    }

    // The cell's value popover (Space on it), `typed` over its text, Accept.
    void typeIntoPopover(int row, int column, const QString& typed)
    {
        TestSupport::spaceOnCell(grid(), row, column);
        VTTextEdtiorViewController* editor = tab()->textEditorViewController();
        ASSERT_TRUE(tab()->editorPopover() && editor) << "no popover on row " << row << " column " << column;
        editor->textView()->setFocus();
        editor->textView()->selectAll();
        QTest::keyClick(editor->textView(), Qt::Key_Delete);
        TestSupport::typeKeys(editor->textView(), typed);
        QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);
        QApplication::processEvents();
        settle();
    }

    // The row selected by its number, then the button of `segment` pressed.
    void pressFor(int row, SQLiteDataViewController::DataSegment segment)
    {
        // An alert just answered may still hold the window a moment: the click is given
        // once the window is idle, and again where it left the row unselected.
        settle();
        TestSupport::selectRowAlone(grid(), row);
        ASSERT_TRUE(tab()->dataButton(segment)->isEnabled())
            << "the button of segment " << segment << "; selected " << grid()->selectedRowIndexes().size()
            << " rows, reading " << tab()->isReading();
        QTest::mouseClick(tab()->dataButton(segment), Qt::LeftButton);
        QApplication::processEvents();
    }

    // The row's edit-row sheet: `typed` into the field of `column`, OK.
    void typeIntoSheet(int row, int column, const QString& typed)
    {
        pressFor(row, SQLiteDataViewController::EditSegment);
        QPointer<EditRowWindowController> sheet = tab()->addRowWindowController();
        ASSERT_TRUE(sheet && TestSupport::pumpUntil([&] { return !sheet->isLoading(); }, 5000));
        ASSERT_TRUE(TestSupport::typeIntoEditRowField(sheet, column, typed)) << "the field takes no typing";
        QTest::mouseClick(sheet->acceptButton(), Qt::LeftButton);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !sheet || !sheet->isVisible(); }, 5000)) << "the sheet stayed";
        settle();
    }

    // The alert up now, answered with OK; its text. Given a look of `watchMs`, an alert that
    // must not come: its text if one came within that time, else nothing.
    QString takeAlert(int watchMs = 0)
    {
        QMessageBox* alert = nullptr;
        if (watchMs > 0) {
            TestSupport::pumpWhileWatching(
                [&] {
                    for (QMessageBox* box : doc->windowForSheet()->findChildren<QMessageBox*>())
                        if (box->isVisible())
                            alert = box;
                    return alert != nullptr;
                },
                watchMs);
        } else {
            alert = TestSupport::waitForAlert(doc->windowForSheet());
        }
        if (!alert)
            return {};
        const QString said = alert->text();
        TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
        QApplication::processEvents();
        return said;
    }

    QStringList rows(const QString& sql)
    {
        QStringList all;
        auto cursor = other->executeQuery(sql);
        while (cursor && cursor->next()) {
            QStringList cells;
            for (int column = 0; column < cursor->columnCount(); ++column)
                cells << cursor->value(column).toString();
            all << cells.join(QLatin1Char('|'));
        }
        return all;
    }

    // Every row the grid shows, its cells' texts joined by "|", in order.
    [[nodiscard]] QStringList shownRows() const
    {
        QStringList all;
        for (int row = 0; row < model()->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model()->columnCount(); ++column)
                cells << text(row, column);
            all << cells.join(QLatin1Char('|'));
        }
        all.sort();
        return all;
    }

    // The rows of rp as the file holds them, as the grid shows them.
    QStringList replacingRows() { return rows(QStringLiteral("SELECT id, u, ifnull(v, 'NULL') FROM rp ORDER BY id")); }

    // rp as it was made, shown again.
    void resetReplacingTable()
    {
        ASSERT_TRUE(other->executeUpdate(QStringLiteral("DELETE FROM rp")));
        ASSERT_TRUE(other->executeUpdate(
            QStringLiteral("INSERT INTO rp VALUES (1, 'u1', 'a'), (2, 'u2', 'b'), (3, 'u3', 'c')")));
        show(QStringLiteral("rp"));
        ASSERT_EQ(shownRows(), replacingRows());
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<SQLiteConnection> other;
    bool datesBefore = false;
    bool foreignKeysBefore = false;
};

} // namespace

// Both rows of tk show "2024/01/02 03:04:05" with the preference on: the one the user
// points at is the one that changes, through the cell, the sheet and "−".
TEST_F(StoredValues, RowsThatShowTheSameDateAreStillTheirOwn)
{
    TestSupport::ScopedTimeZone utc("UTC");
    showDates(true);
    show(QStringLiteral("tk"));
    ASSERT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(text(0, 0), QStringLiteral("2024/01/02 03:04:05"));
    EXPECT_EQ(text(1, 0), QStringLiteral("2024/01/02 03:04:05"));
    const QString all = QStringLiteral("SELECT typeof(d), note FROM tk ORDER BY typeof(d)");

    int number = rowShowing(1, QStringLiteral("number"));
    ASSERT_GE(number, 0);
    typeInto(number, 1, QStringLiteral("cell"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(all), QStringList({"integer|cell", "text|text"}));
    typeIntoSheet(rowShowing(1, QStringLiteral("cell")), 1, QStringLiteral("sheet"));
    EXPECT_EQ(rows(all), QStringList({"integer|sheet", "text|text"}));
    number = rowShowing(1, QStringLiteral("sheet"));
    ASSERT_GE(number, 0);
    pressFor(number, SQLiteDataViewController::RemoveSegment);
    settle();
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(all), QStringList({"text|text"}));
    EXPECT_EQ(model()->rowCount(), 1);

    // In a zone away from UTC the rows keyed by a stored number change as well.
    TestSupport::ScopedTimeZone::set("Europe/Berlin");
    show(QStringLiteral("ts"));
    EXPECT_EQ(text(0, 1), QStringLiteral("2024/01/02 04:04:05"));
    typeInto(0, 2, QStringLiteral("berlin"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT id, note FROM ts ORDER BY id")), QStringList({"1|berlin", "2|second"}));
    pressFor(0, SQLiteDataViewController::RemoveSegment);
    settle();
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM ts")), QStringList({"2"}));
    // The same with the date in the key: the row keyed by a stored number is edited and
    // removed, beside a text key that shows the UTC reading of it.
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("INSERT INTO tk VALUES (725857445, 'number')")));
    show(QStringLiteral("tk"));
    const int keyed = rowShowing(1, QStringLiteral("number"));
    ASSERT_GE(keyed, 0);
    EXPECT_EQ(text(keyed, 0), QStringLiteral("2024/01/02 04:04:05"));
    typeInto(keyed, 1, QStringLiteral("berlin key"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(all), QStringList({"integer|berlin key", "text|text"}));
    typeIntoSheet(rowShowing(1, QStringLiteral("berlin key")), 1, QStringLiteral("berlin sheet"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(all), QStringList({"integer|berlin sheet", "text|text"}));
    pressFor(rowShowing(1, QStringLiteral("berlin sheet")), SQLiteDataViewController::RemoveSegment);
    settle();
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(all), QStringList({"text|text"}));

    // A view over such a column: the edit reaches its table, and the grid shows the file.
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("INSERT INTO ts VALUES (1, 725857445, 'first')")));
    show(QStringLiteral("tv"));
    const int first = rowShowing(2, QStringLiteral("first"));
    ASSERT_GE(first, 0);
    typeInto(first, 2, QStringLiteral("through the view"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT id, d, note FROM ts ORDER BY id")),
              QStringList({"1|725857445|through the view", "2|2024/01/02 03:04:05|second"}));
    EXPECT_GE(rowShowing(2, QStringLiteral("through the view")), 0);
}

// A date typed into a DATETIME or TIMESTAMP cell shows back exactly as typed, in several
// zones, on 29 February and across the change of the clocks; the value popover the same.
TEST_F(StoredValues, ADateTypedShowsBackAsTyped)
{
    showDates(true);
    struct Case
    {
        const char* zone;
        const char* typed;
    };
    const Case cases[] = {
        {"UTC", "2024/02/29 12:00:00"},
        {"Europe/Berlin", "2024/02/29 12:00:00"},
        {"Europe/Berlin", "2024/10/05 12:00:00"},
        {"America/New_York", "2024/03/15 12:00:00"},
        {"America/New_York", "2024/11/03 01:30:00"},
        {"Australia/Lord_Howe", "2024/04/07 01:45:00"},
    };
    int round = 0;
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.zone) + " " + each.typed);
        TestSupport::ScopedTimeZone local(each.zone);
        show(QStringLiteral("dates"));
        const QString typed = QString::fromLatin1(each.typed);
        const qint64 seconds = QDateTime::fromString(typed, QStringLiteral("yyyy/MM/dd HH:mm:ss")).toSecsSinceEpoch()
                               - 978307200;
        // Column 1 is DATETIME, column 2 TIMESTAMP; the cell editor, then the popover.
        const int row = round++ % 2;
        typeInto(row, 1, typed);
        EXPECT_EQ(takeAlert(300), QString());
        EXPECT_EQ(text(row, 1), typed);
        typeIntoPopover(row, 2, typed);
        EXPECT_EQ(takeAlert(300), QString());
        EXPECT_EQ(text(row, 2), typed);
        EXPECT_EQ(rows(QStringLiteral("SELECT typeof(d), d, typeof(s), s FROM dates WHERE id = %1").arg(row + 1)),
                  QStringList({QStringLiteral("integer|%1|integer|%1").arg(seconds)}));
        // Shown again after a fresh read, and the other way round with the preference off.
        show(QStringLiteral("dates"));
        EXPECT_EQ(text(row, 1), typed);
        showDates(false);
        EXPECT_EQ(text(row, 1), QString::number(seconds));
        showDates(true);
        EXPECT_EQ(text(row, 1), typed);
    }

    // A time the clocks skip exists nowhere: refused, with the reason, and nothing changes.
    TestSupport::ScopedTimeZone berlin("Europe/Berlin");
    show(QStringLiteral("dates"));
    const QStringList before = rows(QStringLiteral("SELECT d FROM dates ORDER BY id"));
    typeInto(0, 1, QStringLiteral("2024/03/31 02:30:00"));
    EXPECT_TRUE(takeAlert().contains(QLatin1String("skip"))) << "the alert names the skipped time";
    EXPECT_EQ(rows(QStringLiteral("SELECT d FROM dates ORDER BY id")), before);
}

// Default settings: a date typed into a DATETIME key is stored as a number, and the grid
// row goes on standing for the row it was, so that the next edit lands there too.
TEST_F(StoredValues, ARowWhoseKeyBecameADateIsReadBackByWhatWasStored)
{
    TestSupport::ScopedTimeZone utc("UTC");
    show(QStringLiteral("tk3"));
    const int mine = rowShowing(1, QStringLiteral("mine"));
    ASSERT_GE(mine, 0);
    typeInto(mine, 0, QStringLiteral("2024-01-02 03:04:05"));
    EXPECT_EQ(takeAlert(300), QString());
    const QString stored = QString::number(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC).toSecsSinceEpoch()
                                           - 978307200);
    EXPECT_EQ(text(mine, 0), stored);
    EXPECT_EQ(text(mine, 1), QStringLiteral("mine"));
    typeInto(mine, 1, QStringLiteral("SECOND-EDIT"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT d, note FROM tk3 ORDER BY typeof(d)")),
              QStringList({stored + QStringLiteral("|SECOND-EDIT"), QStringLiteral("2024-01-02 03:04:05|other")}));

    // Without a row to clash with, the next edit of the row is taken, not refused.
    show(QStringLiteral("tk4"));
    typeInto(0, 0, QStringLiteral("2024-01-02 03:04:05"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(text(0, 0), stored);
    typeInto(0, 1, QStringLiteral("NEXT-EDIT"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT typeof(d), d, note FROM tk4")),
              QStringList({QStringLiteral("integer|") + stored + QStringLiteral("|NEXT-EDIT")}));
}

// A view's row is named by all its values: where those match two rows of the view, the
// edit and the delete are refused with the reason before anything runs.
TEST_F(StoredValues, AViewRowThatRepeatsIsNeitherChangedNorDeleted)
{
    show(QStringLiteral("pv"));
    const QString all = QStringLiteral("SELECT id, v FROM tg ORDER BY id");
    const QStringList before = rows(all);
    const int same = rowShowing(0, QStringLiteral("same"));
    ASSERT_GE(same, 0);
    typeInto(same, 0, QStringLiteral("EDITED"));
    const QString refused = QString(SQLiteDataViewController::AmbiguousViewRowMessage).replace(QLatin1String("%ld"), QLatin1String("2"));
    EXPECT_EQ(takeAlert(), refused);
    EXPECT_EQ(rows(all), before);
    pressFor(rowShowing(0, QStringLiteral("same")), SQLiteDataViewController::RemoveSegment);
    EXPECT_EQ(takeAlert(), refused);
    settle();
    EXPECT_EQ(rows(all), before);
    // A row of its own changes alone.
    typeInto(rowShowing(0, QStringLiteral("other")), 0, QStringLiteral("EDITED"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(all), QStringList({"1|same", "2|same", "3|EDITED"}));
}

// What a trigger or a foreign key action changes in other rows is shown, and a value is
// unchanged only when the file holds it: typing what a stale cell shows writes it.
TEST_F(StoredValues, RowsATriggerOrACascadeChangedAreShownAsTheFileHoldsThem)
{
    show(QStringLiteral("tr"));
    typeInto(0, 1, QStringLiteral("x"));
    EXPECT_EQ(text(1, 1), QStringLiteral("set-by-trigger"));
    typeInto(1, 1, QStringLiteral("b"));
    EXPECT_EQ(rows(QStringLiteral("SELECT id, v FROM tr ORDER BY id")), QStringList({"1|x", "2|b"}));

    // Behind the grid: the cell shows 'b' while the file holds another value.
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("UPDATE tr SET v = 'behind' WHERE id = 2")));
    typeInto(1, 1, QStringLiteral("b"));
    EXPECT_EQ(rows(QStringLiteral("SELECT v FROM tr WHERE id = 2")), QStringList({"b"}));

    // A key changed: the child row's reference follows it (ON UPDATE CASCADE) on screen too.
    show(QStringLiteral("node"));
    typeInto(0, 0, QStringLiteral("10"));
    EXPECT_EQ(rows(QStringLiteral("SELECT id, parent FROM node ORDER BY name")), QStringList({"2|10", "10|"}));
    const int child = rowShowing(2, QStringLiteral("child"));
    ASSERT_GE(child, 0);
    EXPECT_EQ(text(child, 1), QStringLiteral("10"));
}

// A generated column's cells are read-only and say why; the popover of a generated text
// says so too.
TEST_F(StoredValues, AGeneratedColumnIsReadOnlyAndSaysWhy)
{
    show(QStringLiteral("gen"));
    EXPECT_EQ(TestSupport::doubleClickCell(grid(), 0, 2), nullptr);
    const QString why = takeAlert();
    EXPECT_TRUE(why.contains(QLatin1String("generated"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QLatin1String("g"))) << why.toStdString();
    TestSupport::spaceOnCell(grid(), 0, 3);
    ASSERT_NE(tab()->textEditorViewController(), nullptr);
    EXPECT_TRUE(tab()->textEditorViewController()->isReadOnly());
    EXPECT_TRUE(tab()->textEditorViewController()->labelTextField()->text().contains(QLatin1String("generated")));
    tab()->editorPopover()->close();
    QApplication::processEvents();
    // In the row's sheet its field shows the value and takes no typing.
    pressFor(0, SQLiteDataViewController::EditSegment);
    QPointer<EditRowWindowController> sheet = tab()->addRowWindowController();
    ASSERT_TRUE(sheet && TestSupport::pumpUntil([&] { return !sheet->isLoading(); }, 5000));
    sheet->columnsTableView()->selectRow(2);
    QApplication::processEvents();
    EXPECT_EQ(sheet->previewTextView()->toPlainText(), QStringLiteral("10"));
    EXPECT_TRUE(sheet->previewTextView()->isReadOnly());
    sheet->onCancel();
    QApplication::processEvents();
    // The column it is made from is edited as ever, and the generated ones follow.
    typeInto(0, 1, QStringLiteral("7"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(QStringLiteral("SELECT a, g, t FROM gen")), QStringList({"7|14|t7"}));
    EXPECT_EQ(text(0, 2), QStringLiteral("14"));
}

// A key that is no UTF-8 text names its row: the row is edited and removed alone.
TEST_F(StoredValues, ARowKeyedByTextThatIsNoUtf8IsEditedAndRemoved)
{
    show(QStringLiteral("raw"));
    const int undecoded = rowShowing(1, QStringLiteral("undecoded"));
    ASSERT_GE(undecoded, 0);
    EXPECT_EQ(text(undecoded, 0), QStringLiteral("\ufffdA"));
    typeInto(undecoded, 1, QStringLiteral("edited"));
    EXPECT_EQ(takeAlert(300), QString());
    const QString all = QStringLiteral("SELECT hex(k), typeof(k), v FROM raw ORDER BY k");
    EXPECT_EQ(rows(all), QStringList({"62|text|plain", "FF41|text|edited"}));
    // The key typed back as it shows is no change of it.
    typeInto(undecoded, 0, QStringLiteral("\ufffdA"));
    EXPECT_EQ(rows(all), QStringList({"62|text|plain", "FF41|text|edited"}));
    pressFor(rowShowing(1, QStringLiteral("edited")), SQLiteDataViewController::RemoveSegment);
    settle();
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(all), QStringList({"62|text|plain"}));
}

// After "−" and a switch of table, the first click on a row number selects that row.
TEST_F(StoredValues, ARowNumberClickedAfterARemovalSelectsItsRow)
{
    show(QStringLiteral("other"));
    pressFor(1, SQLiteDataViewController::RemoveSegment);
    settle();
    ASSERT_EQ(rows(QStringLiteral("SELECT id FROM other ORDER BY id")), QStringList({"1", "3"}));
    for (const char* next : {"tr", "other"}) {
        show(QString::fromLatin1(next));
        TestSupport::clickRowNumber(grid(), 1);
        EXPECT_EQ(grid()->selectedRowIndexes(), QList<int>({1})) << next;
        EXPECT_TRUE(tab()->dataButton(SQLiteDataViewController::RemoveSegment)->isEnabled()) << next;
    }
}

// Text typed into a value popover is written before the file is read again (as a cell
// editor's is), and the reload then asks about it.
TEST_F(StoredValues, APopoversTextIsWrittenBeforeAReload)
{
    show(QStringLiteral("other"));
    TestSupport::spaceOnCell(grid(), 0, 1);
    VTTextEdtiorViewController* editor = tab()->textEditorViewController();
    ASSERT_TRUE(tab()->editorPopover() && editor);
    editor->textView()->setFocus();
    editor->textView()->selectAll();
    TestSupport::typeKeys(editor->textView(), QStringLiteral("kept"));
    doc->onReloadDatabase();
    QApplication::processEvents();
    EXPECT_EQ(rows(QStringLiteral("SELECT v FROM other WHERE id = 1")), QStringList({"kept"}));
    QMessageBox* asked = TestSupport::waitForAlert(doc->windowForSheet());
    ASSERT_NE(asked, nullptr);
    TestSupport::pressAlertButton(asked, QStringLiteral("Keep My Changes"));
    QApplication::processEvents();
    EXPECT_EQ(tab()->editorPopover(), nullptr);
    EXPECT_EQ(rows(QStringLiteral("SELECT v FROM other WHERE id = 1")), QStringList({"kept"}));
}

namespace {

enum class EditWay { Cell, Popover, Sheet };

struct ReplacingEdit
{
    const char* name;
    EditWay way;
    int column;
    QString typed;
    // The rows of the file, and of the grid, after it.
    QStringList after;
};

} // namespace

// rp resolves conflicts of its key and of its UNIQUE column by REPLACE: an edit that takes
// another row's key or u makes SQLite delete that row. The grid shows the file after it, and
// the next edit and "−" land on the rows shown, whichever way the value was typed.
TEST_F(StoredValues, ARowSQLiteReplacesIsReadAgainAndTheNextActsLandOnTheRowsShown)
{
    const QList<ReplacingEdit> cases{
        {"the key, in the cell", EditWay::Cell, 0, QStringLiteral("2"), {"2|u1|a", "3|u3|c"}},
        {"the key, in the sheet", EditWay::Sheet, 0, QStringLiteral("2"), {"2|u1|a", "3|u3|c"}},
        {"the UNIQUE column, in the cell", EditWay::Cell, 1, QStringLiteral("u2"), {"1|u2|a", "3|u3|c"}},
        {"the UNIQUE column, in the popover", EditWay::Popover, 1, QStringLiteral("u2"), {"1|u2|a", "3|u3|c"}},
        {"the UNIQUE column, in the sheet", EditWay::Sheet, 1, QStringLiteral("u2"), {"1|u2|a", "3|u3|c"}},
    };
    for (const ReplacingEdit& each : cases) {
        SCOPED_TRACE(each.name);
        resetReplacingTable();
        const int first = rowShowing(1, QStringLiteral("u1"));
        ASSERT_GE(first, 0);
        switch (each.way) {
        case EditWay::Cell: typeInto(first, each.column, each.typed); break;
        case EditWay::Popover: typeIntoPopover(first, each.column, each.typed); break;
        case EditWay::Sheet: typeIntoSheet(first, each.column, each.typed); break;
        }
        settle();
        EXPECT_EQ(takeAlert(300), QString());
        EXPECT_EQ(replacingRows(), each.after);
        EXPECT_EQ(shownRows(), each.after) << "the row SQLite deleted is no longer shown";

        // The row edited before keeps its value; the one edited now is the one shown.
        typeInto(rowShowing(2, QStringLiteral("a")), 2, QStringLiteral("EDIT"));
        EXPECT_EQ(takeAlert(300), QString());
        QStringList edited = each.after;
        edited.first().replace(QLatin1String("|a"), QLatin1String("|EDIT"));
        EXPECT_EQ(replacingRows(), edited);
        pressFor(rowShowing(2, QStringLiteral("c")), SQLiteDataViewController::RemoveSegment);
        settle();
        EXPECT_EQ(takeAlert(300), QString());
        EXPECT_EQ(replacingRows(), QStringList{edited.first()});
        EXPECT_EQ(shownRows(), QStringList{edited.first()});
    }

    // "+" and a u another row has: that row goes, and the grid shows it gone.
    resetReplacingTable();
    QTest::mouseClick(tab()->dataButton(SQLiteDataViewController::AddSegment), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return grid()->isEditingCell(); }, 20000));
    auto* field = qobject_cast<QLineEdit*>(grid()->openCellEditor());
    ASSERT_NE(field, nullptr);
    TestSupport::typeOverAndReturn(field, QStringLiteral("u1"));
    settle();
    EXPECT_EQ(takeAlert(300), QString());
    const QStringList added{"2|u2|b", "3|u3|c", "4|u1|NULL"};
    EXPECT_EQ(replacingRows(), added);
    EXPECT_EQ(shownRows(), added);
}

// A trigger that writes INSERT OR REPLACE into the table shown: the row it replaced is shown
// as the file holds it, and the next edit of that row is written.
TEST_F(StoredValues, RowsATriggerReplacedAreShownAndEditedAsTheFileHoldsThem)
{
    show(QStringLiteral("rt"));
    const QString all = QStringLiteral("SELECT id, v FROM rt ORDER BY id");
    typeInto(0, 1, QStringLiteral("x"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(all), QStringList({"1|x", "2|after x", "3|c"}));
    EXPECT_EQ(shownRows(), rows(all));
    typeIntoPopover(rowShowing(1, QStringLiteral("after x")), 1, QStringLiteral("y"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(all), QStringList({"1|x", "2|y", "3|after y"}));
    EXPECT_EQ(shownRows(), rows(all));
    typeIntoSheet(rowShowing(1, QStringLiteral("after y")), 1, QStringLiteral("z"));
    EXPECT_EQ(takeAlert(300), QString());
    EXPECT_EQ(rows(all), QStringList({"1|x", "2|y", "3|z"}));
    EXPECT_EQ(shownRows(), rows(all));
}

// Another program changed a row after the grid read it: an edit or a removal of that row
// (cell, sheet, "−") writes nothing and says so; the grid then shows the file, and the sheet
// keeps what the user typed.
TEST_F(StoredValues, ARowChangedSinceItWasReadIsNeitherEditedNorRemoved)
{
    show(QStringLiteral("rp"));
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("UPDATE rp SET v = 'outside' WHERE id = 2")));
    typeInto(rowShowing(1, QStringLiteral("u2")), 1, QStringLiteral("u9"));
    EXPECT_EQ(takeAlert(), SQLiteDataViewController::NoRowChangedMessage);
    settle();
    EXPECT_EQ(replacingRows(), QStringList({"1|u1|a", "2|u2|outside", "3|u3|c"}));
    EXPECT_EQ(shownRows(), replacingRows()) << "the rows are read again";

    ASSERT_TRUE(other->executeUpdate(QStringLiteral("UPDATE rp SET v = NULL WHERE id = 3")));
    pressFor(rowShowing(1, QStringLiteral("u3")), SQLiteDataViewController::RemoveSegment);
    EXPECT_EQ(takeAlert(), SQLiteDataViewController::NoRowChangedMessage);
    settle();
    EXPECT_EQ(replacingRows(), QStringList({"1|u1|a", "2|u2|outside", "3|u3|NULL"}));
    EXPECT_EQ(shownRows(), replacingRows());

    ASSERT_TRUE(other->executeUpdate(QStringLiteral("UPDATE rp SET u = 'u1 outside' WHERE id = 1")));
    pressFor(rowShowing(1, QStringLiteral("u1")), SQLiteDataViewController::EditSegment);
    QPointer<EditRowWindowController> sheet = tab()->addRowWindowController();
    ASSERT_TRUE(sheet && TestSupport::pumpUntil([&] { return !sheet->isLoading(); }, 5000));
    ASSERT_TRUE(TestSupport::typeIntoEditRowField(sheet, 2, QStringLiteral("typed")));
    QTest::mouseClick(sheet->acceptButton(), Qt::LeftButton);
    EXPECT_EQ(takeAlert(), SQLiteSingleRowStatement::RowChangedSinceReadMessage);
    ASSERT_TRUE(sheet && sheet->isVisible()) << "the sheet stays with what was typed";
    sheet->columnsTableView()->selectRow(2);
    QApplication::processEvents();
    EXPECT_EQ(sheet->previewTextView()->toPlainText(), QStringLiteral("typed"));
    sheet->onCancel();
    settle();
    EXPECT_EQ(replacingRows(), QStringList({"1|u1 outside|a", "2|u2|outside", "3|u3|NULL"}));
}

// "+" on a table whose every column has a default adds the row at once, no sheet.
TEST_F(StoredValues, PlusOnATableWhoseEveryColumnHasADefaultAddsTheRow)
{
    show(QStringLiteral("ai"));
    for (const QStringList& expected : {QStringList{"1|dflt|5"}, QStringList{"1|dflt|5", "2|dflt|5"}}) {
        QTest::mouseClick(tab()->dataButton(SQLiteDataViewController::AddSegment), Qt::LeftButton);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return grid()->isEditingCell(); }, 20000));
        EXPECT_TRUE(!tab()->addRowWindowController() || !tab()->addRowWindowController()->isVisible());
        EXPECT_EQ(takeAlert(300), QString());
        QTest::keyClick(grid()->openCellEditor(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(rows(QStringLiteral("SELECT id, a, n FROM ai ORDER BY id")), expected);
        EXPECT_EQ(shownRows(), expected);
    }
}

// A value an INTEGER PRIMARY KEY cannot hold, typed in the cell or in the sheet, is
// refused with the column named and why; nothing changes.
TEST_F(StoredValues, AValueTheIntegerKeyCannotHoldIsExplained)
{
    show(QStringLiteral("other"));
    const QStringList before = rows(QStringLiteral("SELECT id, v FROM other ORDER BY id"));
    for (const QString& typed : {QString(), QStringLiteral("abc")}) {
        SCOPED_TRACE(typed.toStdString());
        typeInto(0, 0, typed);
        const QString said = takeAlert();
        EXPECT_EQ(said, SQLiteSingleRowStatement::integerKeyMessage(QStringLiteral("id"), typed));
        EXPECT_TRUE(said.contains(QLatin1String("id")) && said.contains(QLatin1String("INTEGER PRIMARY KEY")));
        settle();
        EXPECT_EQ(rows(QStringLiteral("SELECT id, v FROM other ORDER BY id")), before);
        EXPECT_EQ(text(0, 0), QStringLiteral("1"));
    }
    pressFor(0, SQLiteDataViewController::EditSegment);
    QPointer<EditRowWindowController> sheet = tab()->addRowWindowController();
    ASSERT_TRUE(sheet && TestSupport::pumpUntil([&] { return !sheet->isLoading(); }, 5000));
    ASSERT_TRUE(TestSupport::typeIntoEditRowField(sheet, 0, QString(), true));
    QTest::mouseClick(sheet->acceptButton(), Qt::LeftButton);
    EXPECT_EQ(takeAlert(), SQLiteSingleRowStatement::integerKeyMessage(QStringLiteral("id"), QString()));
    ASSERT_TRUE(sheet);
    sheet->onCancel();
    settle();
    EXPECT_EQ(rows(QStringLiteral("SELECT id, v FROM other ORDER BY id")), before);
}
