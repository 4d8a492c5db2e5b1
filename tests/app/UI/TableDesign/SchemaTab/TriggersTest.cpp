/*
 * Exercises the trigger list of a table and the sheet that edits a trigger's SQL, against a real
 * database. The fixture opens a small schema with two triggers on people and hands the list that
 * live table. The tests then press segments or call their handlers, type SQL into the sheet,
 * accept or cancel, and pump the event loop until the schema tables show the result. Changes reach
 * the database after the call returns, so checks wait for them, and a later step that needs fresh
 * triggers first gives the list the newly read table. Single tests cover the one-line SQL display
 * and a sheet used without the list.
 */
#include "ApplicationPreferences.h"
#include "CoderTheme.h"
#include "DesignerTestSupport.h"
#include "SQLiteTableTrigger.h"
#include "SQLiteTriggerListModel.h"
#include "SQLiteTriggersViewController.h"
#include "TriggerWindowController.h"
#include "VTMutableAttributedString.h"
#include "VTNotificationCenter.h"
#include "VTTextView.h"

#include <QTableView>
#include <QToolButton>

namespace {

class TriggersTest : public DesignerTest
{
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        // One trigger spans several lines and the other stands on one, which the display test
        // relies on. The single row in people is the baseline for later counts: still 1 means that
        // a trigger edit neither lost nor repeated data.
        openWith(QStringLiteral(
            "CREATE TABLE people (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);"
            "CREATE TABLE log (what TEXT);"
            "CREATE TRIGGER people_ai AFTER INSERT ON people\nBEGIN\n  INSERT INTO log VALUES ('added');\nEND;"
            "CREATE TRIGGER people_ad AFTER DELETE ON people BEGIN INSERT INTO log VALUES ('gone'); END;"
            "INSERT INTO people (name) VALUES ('Ann');"
            "CREATE VIEW names AS SELECT name FROM people;"));
        list = std::make_unique<SQLiteTriggersViewController>();
        list->setDocument(doc);
        list->view()->resize(700, 300);
        list->setTable(live(QStringLiteral("people")));
    }

    void TearDown() override
    {
        // The list is destroyed before the base class tears down the document it was given.
        list.reset();
        DesignerTest::TearDown();
    }

    QStringList triggersInDatabase()
    {
        // Reads the main schema only; temporary triggers live in sqlite_temp_master and do not
        // appear here. Names sort by byte value, so "People_Au" comes before "people_ad".
        QStringList names;
        auto cursor = doc->database()->executeQuery(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"));
        while (cursor && cursor->next())
            names << cursor->value(0).toString();
        return names;
    }

    TriggerWindowController* sheet()
    {
        // Waits until the sheet is on screen. On a null controller it records a failure and still
        // returns null, so callers assert the result before using it.
        TriggerWindowController* shown = list->triggerWindowController();
        EXPECT_TRUE(shown);
        if (shown) {
            EXPECT_TRUE(TestSupport::pumpUntil([shown] { return shown->isVisible(); }));
        }
        return shown;
    }

    QList<bool> enabled() const
    {
        // The enabled state of segments 0, 1 and 2 in that order, as one value that a test can
        // compare at once.
        return {list->segment(0)->isEnabled(), list->segment(1)->isEnabled(), list->segment(2)->isEnabled()};
    }

    std::unique_ptr<SQLiteTriggersViewController> list;
};

} // namespace

TEST(TriggerListModelTest, SQLShowsOnOneLine)
{
    struct Case
    {
        QString sql;
        QString line;
    };
    // Each newline turns into one space and the indentation after it stays. "BEGIN", a newline and
    // two spaces before "SELECT" therefore give three spaces in the second case. Text made of
    // blanks alone ends up empty.
    const Case cases[] = {
        {"CREATE TRIGGER a AFTER INSERT ON t BEGIN SELECT 1; END", "CREATE TRIGGER a AFTER INSERT ON t BEGIN SELECT 1; END"},
        {"CREATE TRIGGER a\nAFTER INSERT ON t\nBEGIN\n  SELECT 1;\nEND", "CREATE TRIGGER a AFTER INSERT ON t BEGIN   SELECT 1; END"},
        // Carriage returns stay in the text; only the ends are trimmed of them.
        {"\r\n  CREATE TRIGGER b\r\nBEGIN\r\nEND \r\n\n", "CREATE TRIGGER b\r BEGIN\r END"},
        {" \t\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SQLiteTriggerListModel::oneLine(c.sql), c.line) << c.sql.toStdString();
}

TEST_F(TriggersTest, ListsTheTriggersOnOneColouredLine)
{
    SQLiteTriggerListModel* model = list->model();
    ASSERT_EQ(model->rowCount(), 2);
    // The order of the two triggers is not assumed; the row is looked up by name.
    int multiLine = -1;
    for (int row = 0; row < 2; ++row)
        if (model->objectValue(QStringLiteral("triggerName"), row) == QStringLiteral("people_ai"))
            multiLine = row;
    ASSERT_GE(multiLine, 0);
    // The identifier is matched without regard to case, as the spelling here differs from
    // "triggerSQL" below. The text ends at END because SQLite stores the statement without its
    // closing semicolon.
    EXPECT_EQ(model->objectValue(QStringLiteral("TRIGGERSQL"), multiLine),
              QStringLiteral("CREATE TRIGGER people_ai AFTER INSERT ON people BEGIN   INSERT INTO log VALUES "
                             "('added'); END"));
    // An identifier the model does not know comes back as its own text, and a row past the end
    // gives an empty value.
    EXPECT_EQ(model->objectValue(QStringLiteral("Other"), 0), QStringLiteral("Other"));
    EXPECT_EQ(model->objectValue(QStringLiteral("triggerName"), 2), QString());

    // Plain words take the row theme's text colour: another one for the selected row.
    const auto colourOf = [&](const QString& word) {
        // Fetches the attributed text anew on each call, so a change of selection between two
        // calls shows in the colour. The colour is the one at the first occurrence of the word.
        const auto text = model->data(model->index(multiLine, SQLiteTriggerListModel::SQLColumn),
                                      SQLiteTriggerListModel::AttributedTextRole)
                              .value<VTMutableAttributedString>();
        EXPECT_EQ(text.string(), model->objectValue(QStringLiteral("triggerSQL"), multiLine));
        return text.attributesAtIndex(text.string().indexOf(word)).foreground().color();
    };
    const CoderTheme::Pointer plain = CoderTheme::tableRowTheme(false);
    const CoderTheme::Pointer selected = CoderTheme::tableRowTheme(true);
    ASSERT_TRUE(plain && selected);
    EXPECT_EQ(colourOf(QStringLiteral("people_ai")), plain->plainTextColor());
    EXPECT_EQ(colourOf(QStringLiteral("CREATE")), plain->keywordColor());
    list->triggerTableView()->selectRow(multiLine);
    EXPECT_EQ(colourOf(QStringLiteral("people_ai")), selected->plainTextColor());
    // With two rows, 1 - multiLine is the other one: 0 becomes 1 and 1 becomes 0. Moving the
    // selection there must give this row its plain colour back.
    list->triggerTableView()->selectRow(1 - multiLine);
    EXPECT_EQ(colourOf(QStringLiteral("people_ai")), plain->plainTextColor());
}

TEST_F(TriggersTest, ButtonsFollowTheTableAndViewsTakeTriggers)
{
    // Without a selection only the first segment can be used; the other two need a row to act on.
    EXPECT_EQ(enabled(), (QList<bool>{true, false, false}));
    list->triggerTableView()->selectRow(0);
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true}));
    list->setTable(live(QStringLiteral("names")));
    // A new table clears the selection, so a row number chosen in the old list cannot act on the
    // new one.
    EXPECT_TRUE(list->triggerTableView()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(enabled(), (QList<bool>{true, false, false}));

    list->segment(SQLiteTriggersViewController::AddSegment)->click();
    TriggerWindowController* shown = sheet();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->triggerQueryTextView()->string().startsWith(QStringLiteral("CREATE TRIGGER NewTrigger0")));
    // A view takes INSTEAD OF triggers only.
    shown->triggerQueryTextView()->setPlainText(
        QStringLiteral("CREATE TRIGGER \"Names_Insert\" INSTEAD OF INSERT ON names\nBEGIN\n"
                       "  INSERT INTO people (name) VALUES (NEW.name);\nEND"));
    shown->onAccept();
    // The name is kept as typed, quotes included, while sqlite_master holds it without them. That
    // is why the next line looks for the bare name.
    EXPECT_EQ(shown->trigger()->name(), QStringLiteral("\"Names_Insert\""));
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return triggersInDatabase().contains(QStringLiteral("Names_Insert")); }));
    // The insert goes to the view, and the new trigger turns it into a row in people: 1 + 1 = 2.
    doc->database()->executeUpdate(QStringLiteral("INSERT INTO names VALUES ('Bo')"));
    EXPECT_EQ(scalar("SELECT count(*) FROM people").toInt(), 2);
}

TEST_F(TriggersTest, AddingATriggerMakesItInTheDatabase)
{
    // Calls the segment's handler directly, without going through a button click.
    list->onTriggerSegment(SQLiteTriggersViewController::AddSegment);
    TriggerWindowController* shown = sheet();
    ASSERT_TRUE(shown);
    shown->triggerQueryTextView()->setPlainText(QStringLiteral(
        "CREATE TRIGGER People_Au AFTER UPDATE ON people BEGIN INSERT INTO log VALUES ('changed'); END"));
    shown->onAccept();
    // Two triggers existed before, so three means that the new one has arrived.
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return triggersInDatabase().size() == 3; }));
    // The schema read hands over the new table; here, as the pane would, it is handed down.
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return live(QStringLiteral("people"))->triggers().size() == 3; }));
    settleEdits(50);
    EXPECT_EQ(triggersInDatabase(), (QStringList{"People_Au", "people_ad", "people_ai"}));
    // Still the one row from the set-up, so adding a trigger left the table's data alone.
    EXPECT_EQ(scalar("SELECT count(*) FROM people").toInt(), 1);
}

TEST_F(TriggersTest, EditingAndRemovingApplyAtOnce)
{
    // There are two rows, so if people_ai is not in row 0 it is in row 1.
    int addedRow = list->model()->objectValue(QStringLiteral("triggerName"), 0) == QStringLiteral("people_ai") ? 0 : 1;
    list->onDoubleClickedTriggerRow(addedRow);
    TriggerWindowController* shown = sheet();
    ASSERT_TRUE(shown);
    // The sheet shows the stored SQL with its line breaks, not the one-line form of the list. It
    // also shows that list rows and the table's triggers share their index.
    EXPECT_EQ(shown->triggerQueryTextView()->string(), live(QStringLiteral("people"))->triggers().at(addedRow)->sql());
    shown->triggerQueryTextView()->setPlainText(
        QStringLiteral("CREATE TRIGGER people_ai2 AFTER INSERT ON people BEGIN INSERT INTO log VALUES ('new'); END"));
    shown->onAccept();
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return triggersInDatabase().contains(QStringLiteral("people_ai2")); }));
    // The edit changed the trigger's name, so the old trigger has to be gone and not left beside
    // the new one.
    EXPECT_FALSE(triggersInDatabase().contains(QStringLiteral("people_ai")));

    // The list is handed the table the schema read made, as the pane does.
    settleEdits(50);
    list->setTable(live(QStringLiteral("people")));
    // Kept to check below that removal also takes the trigger out of the table object the list
    // holds, not just out of the database.
    const auto table = list->table();
    ASSERT_EQ(list->model()->rowCount(), 2);
    list->triggerTableView()->selectRow(0);
    const QString removed = list->model()->objectValue(QStringLiteral("triggerName"), 0);
    list->segment(SQLiteTriggersViewController::RemoveSegment)->click();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !triggersInDatabase().contains(removed); }));
    settleEdits(20);
    // Removal applies without a sheet. The controller of the earlier edit may still exist, so its
    // visibility is what counts.
    EXPECT_FALSE(list->triggerWindowController() && list->triggerWindowController()->isVisible());
    ASSERT_EQ(table->triggers().size(), 1);
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_TRUE(list->triggerTableView()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(scalar("SELECT count(*) FROM people").toInt(), 1);
}

TEST_F(TriggersTest, ATableThatCannotBeChangedIsShownWithoutButtons)
{
    // Starts with a selected row, so that a selection or trigger left over from people would show
    // in the checks below.
    list->triggerTableView()->selectRow(0);
    // Built by hand with nothing but a name, which is enough for canBeModified to refuse it.
    auto system = std::make_shared<SQLiteTable>();
    system->setName(QStringLiteral("sqlite_sequence"));
    ASSERT_FALSE(system->canBeModified());
    // Two cases with the same outcome: a table that may not be changed, and no table at all.
    for (const std::shared_ptr<SQLiteTable>& table : {system, std::shared_ptr<SQLiteTable>()}) {
        list->setTable(table);
        // The list holds what is shown, never the triggers of the table shown before.
        EXPECT_EQ(list->table(), table);
        EXPECT_EQ(list->model()->rowCount(), 0);
        EXPECT_EQ(enabled(), (QList<bool>{false, false, false}));
        // Calls the handlers directly, past the disabled buttons. They have to do nothing by
        // themselves, even for row 0 of an empty list.
        list->onTriggerSegment(SQLiteTriggersViewController::AddSegment);
        list->removeTriggerAtRow(0);
        list->editTriggerAtRow(0);
        EXPECT_FALSE(list->triggerWindowController());
    }
    settleEdits(50);
    // Counted after the event loop has run, so a removal that was merely queued would show as
    // well.
    EXPECT_EQ(triggersInDatabase().size(), 2);
}

TEST_F(TriggersTest, TheSheetFollowsThePreferencesAndCancels)
{
    ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    // The preferences object is shared by the whole process, so the setting is put back after the
    // loop. The check inside the loop is an EXPECT, so a failure there does not skip the restore.
    const bool lineNumbers = preferences.showLineNumbers();
    list->editTriggerAtRow(0);
    TriggerWindowController* shown = sheet();
    ASSERT_TRUE(shown);
    // Trying both values means that at least one differs from what the sheet started with.
    for (const bool on : {true, false}) {
        preferences.setShowLineNumbers(on);
        VTNotificationCenter::defaultCenter().post(ApplicationPreferences::notificationName());
        EXPECT_EQ(shown->triggerQueryTextView()->areLineNumbersShown(), on);
    }
    preferences.setShowLineNumbers(lineNumbers);

    // Held from before the cancel, so that the same trigger can be read after the sheet has ended.
    const auto trigger = shown->trigger();
    const QString sql = trigger->sql();
    shown->triggerQueryTextView()->setPlainText(QStringLiteral("nonsense"));
    shown->onCancel();
    settleEdits(50);
    EXPECT_EQ(trigger->sql(), sql);
    EXPECT_EQ(triggersInDatabase().size(), 2);
}

TEST_F(TriggersTest, ATextWithoutATriggerNameLeavesTheNameEmpty)
{
    // Works on a copy, so the accepted text does not alter the live table's trigger.
    auto copy = live(QStringLiteral("people"))->copyTable();
    auto trigger = copy->triggers().at(0);
    auto* shown = new TriggerWindowController;
    shown->setDocument(doc);
    shown->setTrigger(trigger);
    show(shown);
    shown->triggerQueryTextView()->setPlainText(QStringLiteral("SELECT 1"));
    shown->onAccept();
    EXPECT_EQ(endedWith, 1);
    // The sheet takes the text as typed even though it is no trigger. The name is read anew from
    // that text, so the former name does not linger beside SQL that lacks it.
    EXPECT_EQ(trigger->sql(), QStringLiteral("SELECT 1"));
    EXPECT_EQ(trigger->name(), QString());
}

// A TEMP trigger made in the Query tab on the table is one of its triggers for the session:
// listed with the others, kept by an edit of another trigger, edited and removed in the
// temporary schema, where it stays.
TEST_F(TriggersTest, ATemporaryTriggerOnTheTableIsListedAndEditedWhereItIs)
{
    // The counterpart of triggersInDatabase for the temporary schema.
    const auto temporaryTriggers = [this] {
        QStringList names;
        auto cursor = doc->database()->executeQuery(
            QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type = 'trigger' ORDER BY name"));
        while (cursor && cursor->next())
            names << cursor->value(0).toString();
        return names;
    };
    // Made directly on the connection, so the list knows nothing of it until the schema is read
    // again. The table is written PEOPLE because SQLite matches table names without regard to
    // case.
    ASSERT_TRUE(doc->database()->executeUpdate(
        QStringLiteral("CREATE TEMP TRIGGER session_au AFTER UPDATE ON PEOPLE BEGIN INSERT INTO log VALUES ('session'); END")));
    // The counter is noted before the reload is asked for, so the wait ends on a load that came
    // after it.
    const int before = loads;
    doc->reloadSchema(false);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return loads > before; }));
    list->setTable(live(QStringLiteral("people")));
    // The two triggers from the set-up and the temporary one.
    ASSERT_EQ(list->model()->rowCount(), 3);
    int row = -1;
    for (int i = 0; i < 3; ++i) {
        if (list->model()->objectValue(QStringLiteral("triggerName"), i) == QStringLiteral("session_au"))
            row = i;
    }
    ASSERT_GE(row, 0);
    EXPECT_TRUE(live(QStringLiteral("people"))->triggers().at(row)->isTemporary());

    // Another trigger's edit rebuilds nothing of it.
    list->onDoubleClickedTriggerRow(row == 0 ? 1 : 0);
    TriggerWindowController* shown = sheet();
    ASSERT_TRUE(shown);
    shown->onAccept();
    settleEdits(200);
    EXPECT_EQ(temporaryTriggers(), QStringList{QStringLiteral("session_au")});
    EXPECT_EQ(triggersInDatabase(), (QStringList{"people_ad", "people_ai"}));

    // Its own edit makes it again in the temporary schema.
    list->setTable(live(QStringLiteral("people")));
    list->onDoubleClickedTriggerRow(row);
    shown = sheet();
    ASSERT_TRUE(shown);
    // The text does not say TEMP. The trigger still has to land in the temporary schema, because
    // that is where the edited one lives.
    shown->triggerQueryTextView()->setPlainText(QStringLiteral(
        "CREATE TRIGGER session_au AFTER UPDATE ON people BEGIN INSERT INTO log VALUES ('edited'); END"));
    shown->onAccept();
    ASSERT_TRUE(TestSupport::pumpUntil([&] {
        return scalar("SELECT count(*) FROM sqlite_temp_master WHERE sql LIKE '%edited%'").toInt() == 1;
    }));
    // A copy made in the main schema by mistake would appear as a third name here.
    EXPECT_EQ(triggersInDatabase(), (QStringList{"people_ad", "people_ai"}));
    doc->database()->executeUpdate(QStringLiteral("UPDATE people SET name = 'Bo'"));
    // The newest log row comes from the update just run, so "edited" shows that the new body
    // fired.
    EXPECT_EQ(scalar("SELECT what FROM log ORDER BY rowid DESC LIMIT 1").toString(), QStringLiteral("edited"));

    // Removed, it is gone from there.
    settleEdits(50);
    list->setTable(live(QStringLiteral("people")));
    ASSERT_EQ(list->model()->rowCount(), 3);
    // The row is looked up again, since the schema has been read anew and the order may differ.
    for (int i = 0; i < 3; ++i) {
        if (list->model()->objectValue(QStringLiteral("triggerName"), i) == QStringLiteral("session_au"))
            list->triggerTableView()->selectRow(i);
    }
    list->segment(SQLiteTriggersViewController::RemoveSegment)->click();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return temporaryTriggers().isEmpty(); }));
    EXPECT_EQ(triggersInDatabase(), (QStringList{"people_ad", "people_ai"}));
}
