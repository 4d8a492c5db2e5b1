#include "DesignerTestSupport.h"
#include "ForeignKeyWindowController.h"
#include "SQLiteForeignKeyColumnModel.h"
#include "SQLiteForeignKeyListModel.h"
#include "SQLiteForeignKeysViewController.h"
#include "SQLitePopUpDelegate.h"
#include "SQLiteTableForeignKey.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace {

// Owns the list controller under test; the document and helpers such as live(), scalar() and
// settleEdits() are not defined in this class. Tests may count on "child" being shown with no row
// selected when they start.
class ForeignKeysTest : public DesignerTest
{
protected:
    void SetUp() override
    {
        DesignerTest::SetUp();
        // "child" has one key with a real target and one that names a table that does not exist,
        // which SQLite accepts because it does not look up the target when a table is created. Row
        // 10 points at parent 1 and row 11 holds NULL. "other" has no keys, so any key found there
        // later was made by the test.
        openWith(QStringLiteral(
            "CREATE TABLE parent (id INTEGER PRIMARY KEY, code TEXT UNIQUE);"
            "CREATE TABLE child (id INTEGER PRIMARY KEY, pid INTEGER REFERENCES parent (id) ON DELETE CASCADE,"
            " code TEXT, FOREIGN KEY (code) REFERENCES missing (x));"
            "CREATE TABLE other (a INTEGER UNIQUE, b TEXT);"
            "INSERT INTO parent VALUES (1, 'p');"
            "INSERT INTO child VALUES (10, 1, 'c'), (11, NULL, NULL);"
            "CREATE VIEW kids AS SELECT id FROM child;"));
        list = std::make_unique<SQLiteForeignKeysViewController>();
        list->setDocument(doc);
        list->view()->resize(600, 300);
        list->setTable(live(QStringLiteral("child")));
    }

    void TearDown() override
    {
        // GoogleTest destroys the fixture's members only after TearDown, so without this reset the
        // controller would outlive the base class's cleanup.
        list.reset();
        DesignerTest::TearDown();
    }

    // Rows of PRAGMA foreign_key_list as "from>table.to", in SQLite's order.
    QStringList keysInDatabase(const QString& table)
    {
        QStringList keys;
        // The three column names are SQL keywords and must stay quoted. The table name is pasted
        // into the text, so it must not contain a single quote. A query that gives no cursor
        // yields an empty list, just like a table without keys.
        auto cursor = doc->database()->executeQuery(
            QStringLiteral("SELECT \"from\", \"table\", \"to\" FROM pragma_foreign_key_list('%1')").arg(table));
        while (cursor && cursor->next())
            keys << QStringLiteral("%1>%2.%3")
                        .arg(cursor->value(0).toString(), cursor->value(1).toString(), cursor->value(2).toString());
        return keys;
    }

    // The sheet the last add or edit opened, once it shows.
    ForeignKeyWindowController* sheet()
    {
        // A function that returns a value cannot use the ASSERT macros, so a missing sheet is only
        // recorded here and null is returned. Callers therefore assert on the result before using
        // it.
        ForeignKeyWindowController* shown = list->foreignKeyWindowController();
        EXPECT_TRUE(shown);
        if (shown) {
            EXPECT_TRUE(TestSupport::pumpUntil([shown] { return shown->isVisible(); }));
        }
        return shown;
    }

    std::unique_ptr<SQLiteForeignKeysViewController> list;
};

} // namespace

TEST_F(ForeignKeysTest, ListsTheKeysWithTheirTargets)
{
    SQLiteForeignKeyListModel* model = list->model();
    ASSERT_EQ(model->rowCount(), 2);
    struct Case
    {
        const char* identifier;
        int row;
        QString value;
    };
    // The last two entries are the edges: an identifier the model does not know comes back as its
    // own text, and row 2, one past the last key, gives an empty string.
    const Case cases[] = {
        {"localColumns", 0, "pid"},       {"targetTable", 0, "parent"},
        {"targetColumns", 0, "id"},       {"localColumns", 1, "code"},
        // The target table is not in the schema.
        {"targetTable", 1, "Invalid Table"}, {"targetColumns", 1, "x"},
        {"somethingElse", 0, "somethingElse"}, {"localColumns", 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model->objectValue(QString::fromLatin1(c.identifier), c.row).toString(), c.value)
            << c.identifier << " " << c.row;
    // The same cell as the second case, now read through the Qt model interface by column number
    // instead of by identifier.
    EXPECT_EQ(model->data(model->index(0, SQLiteForeignKeyListModel::TargetTableColumn)).toString(),
              QStringLiteral("parent"));
}

TEST_F(ForeignKeysTest, ButtonsFollowTheTableAndTheSelection)
{
    // Reads the buttons anew at each call, so the same lambda can be compared before and after a
    // change of table or selection.
    const auto enabled = [this] {
        return QList<bool>{list->segment(0)->isEnabled(), list->segment(1)->isEnabled(), list->segment(2)->isEnabled()};
    };
    // Without a selected row only the first segment works; the other two act on a row and wait for
    // one.
    EXPECT_EQ(enabled(), (QList<bool>{true, false, false}));
    EXPECT_TRUE(list->shouldEditTableColumn());
    list->foreignKeyTableView()->selectRow(1);
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true}));

    // A table whose name differs only in case keeps the selection; another name clears it.
    auto sameName = live(QStringLiteral("child"))->copyTable();
    // The renamed copy stands for the same table under another spelling, so the selection must
    // depend on the name compared without case and not on the exact text.
    sameName->setName(QStringLiteral("CHILD"));
    list->setTable(sameName);
    EXPECT_EQ(list->foreignKeyTableView()->selectionModel()->selectedRows().size(), 1);

    // Views and tables that cannot be changed get no buttons; nothing acts on them.
    for (const QString& name : {QStringLiteral("kids"), QStringLiteral("sqlite_master")}) {
        std::shared_ptr<SQLiteTable> table = live(name);
        // Where live() finds nothing, a table with a name and no columns is used, so the name
        // alone has to be enough to switch the buttons off.
        if (!table) {
            table = std::make_shared<SQLiteTable>();
            table->setName(name);
        }
        list->setTable(table);
        EXPECT_TRUE(list->foreignKeyTableView()->selectionModel()->selectedRows().isEmpty());
        EXPECT_EQ(enabled(), (QList<bool>{false, false, false})) << name.toStdString();
        // Called directly, past the disabled button, so the method itself has to refuse.
        list->addForeignKey();
        EXPECT_FALSE(list->foreignKeyWindowController());
    }
    EXPECT_FALSE(list->shouldEditTableColumn());
    // A null table is valid input: it empties the list and disables the segments.
    list->setTable(nullptr);
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(enabled(), (QList<bool>{false, false, false}));
    // The control stays, even for a converted Access file.
    EXPECT_FALSE(list->foreignKeySegmentedControl()->isHidden());
}

TEST_F(ForeignKeysTest, ANewKeyAimsAtTheTableItself)
{
    list->setTable(live(QStringLiteral("other")));
    list->segment(SQLiteForeignKeysViewController::AddSegment)->click();
    ForeignKeyWindowController* shown = sheet();
    ASSERT_TRUE(shown);
    const auto key = shown->foreignKey();
    // A new key starts with one pair: the table's first column on the local side and an empty name
    // on the target side. The expected target list holds one empty string and is not an empty
    // list, because both lists need one entry for each pair.
    EXPECT_EQ(key->localColumns(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(key->targetColumns(), QStringList{QString()});
    // Compares the table objects and not just their names: the default target is the very table
    // the sheet edits.
    EXPECT_EQ(key->targetTable(), shown->localTable());
    EXPECT_EQ(shown->tableComboBox()->currentText(), QStringLiteral("other"));
    EXPECT_EQ(shown->tableComboBox()->count(), doc->tables().size());
    EXPECT_EQ(shown->localTableComboBox()->count(), 1);
    EXPECT_EQ(shown->localTableComboBox()->currentText(), QStringLiteral("other"));
    EXPECT_EQ(shown->actionTextField()->text(), QString());

    // The pairs grid offers the columns of both tables in column order.
    SQLiteForeignKeyColumnModel* pairs = shown->model();
    ASSERT_EQ(pairs->rowCount(), 1);
    EXPECT_EQ(pairs->data(pairs->index(0, 0), SQLitePopUpDelegate::ItemsRole).toStringList(), (QStringList{"a", "b"}));
    EXPECT_EQ(pairs->items(SQLiteForeignKeyColumnModel::TargetColumn), (QStringList{"a", "b"}));
    // The edit role gives a position in the item list, not a name. The local column "a" is item 0,
    // while the empty target name matches no item and gives -1.
    EXPECT_EQ(pairs->data(pairs->index(0, 0), Qt::EditRole).toInt(), 0);
    EXPECT_EQ(pairs->data(pairs->index(0, 1), Qt::EditRole).toInt(), -1);
    // Values are positions in the items and the last argument is the row. Here 1 picks "b" from
    // {"a", "b"}, and the 0 set further down picks "a" as the target, so the key becomes b to
    // other.a.
    pairs->setObjectValue(1, QStringLiteral("localColumn"), 0);
    pairs->setObjectValue(-1, QStringLiteral("targetColumn"), 0);
    EXPECT_EQ(key->targetColumns(), QStringList{QString()}) << "a negative choice is ignored";
    pairs->setObjectValue(0, QStringLiteral("targetColumn"), 0);
    EXPECT_EQ(key->localColumns(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(key->targetColumns(), QStringList{QStringLiteral("a")});
    shown->actionTextField()->setText(QStringLiteral("ON DELETE SET NULL"));
    shown->onAccept();

    // "other" began without keys, so a list that is no longer empty means the edit has written its
    // key.
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return !keysInDatabase(QStringLiteral("other")).isEmpty(); }));
    // The table references itself under its own name, not the name of the rebuild.
    EXPECT_EQ(keysInDatabase(QStringLiteral("other")), QStringList{QStringLiteral("b>other.a")});
    EXPECT_EQ(scalar("SELECT on_delete FROM pragma_foreign_key_list('other')").toString(), QStringLiteral("SET NULL"));
    settleEdits(50);
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->objectValue(QStringLiteral("targetTable"), 0).toString(), QStringLiteral("other"));
}

TEST_F(ForeignKeysTest, ChangingTheTargetKeepsTheTargetColumns)
{
    list->onDoubleClickedForeignKeyRow(0);
    ForeignKeyWindowController* shown = sheet();
    ASSERT_TRUE(shown);
    const auto key = shown->foreignKey();
    EXPECT_EQ(shown->tableComboBox()->currentText(), QStringLiteral("parent"));
    EXPECT_EQ(shown->actionTextField()->text(), QStringLiteral("ON DELETE CASCADE"));

    // Another table: its columns are offered, the chosen name stays even where it has none.
    shown->tableComboBox()->setCurrentIndex(shown->tableComboBox()->findText(QStringLiteral("other")));
    // The slot is called by hand, so the check does not depend on which combo box signal leads to
    // it.
    shown->onTargetTable();
    EXPECT_EQ(key->targetTable(), live(QStringLiteral("other")));
    EXPECT_EQ(key->targetColumns(), QStringList{QStringLiteral("id")});
    EXPECT_EQ(shown->model()->items(SQLiteForeignKeyColumnModel::TargetColumn), (QStringList{"a", "b"}));
    // The cell shows the name stored in the key even though "id" is not among the items "a" and
    // "b".
    EXPECT_EQ(shown->model()->data(shown->model()->index(0, 1)).toString(), QStringLiteral("id"));

    // A name that matches no table leaves the key without one.
    shown->tableComboBox()->setEditText(QStringLiteral("nowhere"));
    shown->onTargetTable();
    EXPECT_FALSE(key->targetTable());
    EXPECT_TRUE(shown->model()->items(SQLiteForeignKeyColumnModel::TargetColumn).isEmpty());
    // With no action text the key gets SQLite's default, which the last check reads back as NO
    // ACTION instead of the earlier CASCADE.
    shown->actionTextField()->clear();
    // No row points anywhere, so a key to a table yet to be made breaks none (a rebuild
    // that adds a foreign-key violation is undone).
    VTError error;
    ASSERT_TRUE(doc->database()->executeBatch(QStringLiteral("UPDATE child SET pid = NULL"), &error));
    shown->onAccept();

    // The key has no table object by now, so the typed name itself must reach the SQL. The test
    // looks for one entry and not the whole list because the key on "code" is still there.
    ASSERT_TRUE(TestSupport::pumpUntil(
        [this] { return keysInDatabase(QStringLiteral("child")).contains(QStringLiteral("pid>nowhere.id")); }));
    settleEdits(50);
    // The key without a target table, read again from the database.
    list->setTable(live(QStringLiteral("child")));
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->objectValue(QStringLiteral("targetTable"), 0).toString(), QStringLiteral("Invalid Table"));
    // Both rows must survive the change to the table's definition.
    EXPECT_EQ(scalar("SELECT count(*) FROM child").toInt(), 2);
    EXPECT_EQ(scalar("SELECT on_delete FROM pragma_foreign_key_list('child') WHERE \"from\" = 'pid'").toString(),
              QStringLiteral("NO ACTION"));
}

TEST_F(ForeignKeysTest, PairsAreAddedAndRemovedInTheSheet)
{
    list->onDoubleClickedForeignKeyRow(0);
    ForeignKeyWindowController* shown = sheet();
    ASSERT_TRUE(shown);
    const auto key = shown->foreignKey();
    EXPECT_TRUE(shown->segment(ForeignKeyWindowController::AddSegment)->isEnabled());
    EXPECT_FALSE(shown->segment(ForeignKeyWindowController::RemoveSegment)->isEnabled());
    shown->segment(ForeignKeyWindowController::AddSegment)->click();
    ASSERT_EQ(shown->model()->rowCount(), 2);
    // A new pair adds an empty string to the local and the target list alike, which keeps the two
    // the same length and matched by position.
    EXPECT_EQ(key->localColumns(), (QStringList{"pid", ""}));
    EXPECT_EQ(key->targetColumns(), (QStringList{"id", ""}));
    shown->foreignKeyDataTableView()->selectRow(0);
    EXPECT_TRUE(shown->segment(ForeignKeyWindowController::RemoveSegment)->isEnabled());
    shown->segment(ForeignKeyWindowController::RemoveSegment)->click();
    // Removing row 0 takes "pid" away and leaves the blank pair that was added. The selection goes
    // with the row, so Remove is disabled again.
    EXPECT_EQ(key->localColumns(), QStringList{QString()});
    EXPECT_FALSE(shown->segment(ForeignKeyWindowController::RemoveSegment)->isEnabled());

    // Cancelling leaves the database and the list as they were.
    const QString before = scalar("SELECT sql FROM sqlite_master WHERE name = 'child'").toString();
    shown->onCancel();
    settleEdits(50);
    EXPECT_EQ(scalar("SELECT sql FROM sqlite_master WHERE name = 'child'").toString(), before);
    // The sheet's key lost "pid" above, yet the list still shows it, so changes in an open sheet
    // must not reach the table the list displays.
    EXPECT_EQ(list->model()->objectValue(QStringLiteral("localColumns"), 0).toString(), QStringLiteral("pid"));
    EXPECT_EQ(list->table(), live(QStringLiteral("child")));
}

TEST_F(ForeignKeysTest, RemovingAKeyAppliesAtOnce)
{
    list->setTable(live(QStringLiteral("child")));
    // Held across the edit so that the later check on foreignKeys() proves this same object was
    // updated, not merely replaced by a newer one.
    const auto table = list->table();
    list->foreignKeyTableView()->selectRow(0);
    list->segment(SQLiteForeignKeysViewController::RemoveSegment)->click();
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return keysInDatabase(QStringLiteral("child")).size() == 1; }));
    EXPECT_EQ(keysInDatabase(QStringLiteral("child")), QStringList{QStringLiteral("code>missing.x")});
    settleEdits(20);
    EXPECT_FALSE(list->foreignKeyWindowController()) << "no sheet";
    ASSERT_EQ(table->foreignKeys().size(), 1);
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_TRUE(list->foreignKeyTableView()->selectionModel()->selectedRows().isEmpty());

    list->foreignKeyTableView()->selectRow(0);
    // After the first removal the key on "code" has moved up to row 0. This time the slot is
    // called without a click, so both ways in are covered.
    list->onForeignKeysSegment(SQLiteForeignKeysViewController::RemoveSegment);
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return keysInDatabase(QStringLiteral("child")).isEmpty(); }));
    // The connection sees the edit's own work before it ends: wait for its end.
    settleEdits(20);
    EXPECT_EQ(scalar("SELECT count(*) FROM child").toInt(), 2);
    // Out of range: nothing.
    list->removeForeignKeyAtRow(0);
    list->removeForeignKeyAtRow(-1);
    list->editForeignKeyAtRow(5);
    EXPECT_FALSE(list->foreignKeyWindowController());
}
