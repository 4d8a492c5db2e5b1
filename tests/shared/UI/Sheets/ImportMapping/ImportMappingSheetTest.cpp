// The import's column-mapping sheet over the test engine: the matching rule, the proposed
// new table, its creation and announcement, and the import through the engine's bulk
// insert, on real SQLite files.

#include "AlertTestSupport.h"
#include "DatabaseConnectionPool.h"
#include "EventPump.h"
#include "SQLiteConnection.h"
#include "SQLiteRowsAsText.h"
#include "TableAddedRecorder.h"
#include "TestEngineClient.h"
#include "TestEngineConnectionDetails.h"
#include "TestEngineCreateTableWindowController.h"
#include "TestEngineDataFolder.h"
#include "VTDatabaseNotificationTable.h"
#include "VTImportTableColumnMappingWindowController.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using TestSupport::pumpUntil;
using TestSupport::waitForAlert;
using Sheet = VTImportTableColumnMappingWindowController;
using Mapping = Sheet::ColumnMapping;

namespace {

// Builds the cells the sheet takes from plain text. "~" becomes an invalid QVariant, which is
// stored as NULL, so {"1", "~"} gives one string and one null.
QList<QVariantList> textRows(const QList<QStringList>& rows)
{
    QList<QVariantList> values;
    for (const QStringList& row : rows) {
        QVariantList cells;
        for (const QString& cell : row)
            cells.append(cell == QLatin1String("~") ? QVariant() : QVariant(cell));
        values.append(cells);
    }
    return values;
}

// Every row of `table` in rowid order, cells as text ("~" for NULL).
QList<QStringList> rowsOf(const QString& path, const QString& table)
{
    // A file that cannot be opened gives an empty list, the same as a table without rows.
    SQLiteConnection connection(path);
    QList<QStringList> rows;
    if (!connection.openReadOnly())
        return rows;
    // Inside a quoted SQL identifier a double quote is written twice, so a table called new "t" is
    // read as "new ""t""". Without the doubling the name would end at its first quote.
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    rows = TestSupport::rowsAsText(connection, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(quoted));
    connection.close();
    return rows;
}

// Gives each test a folder for its database files, a visible window to carry the sheet, and
// returnCode, which the sheet's completion callback fills. returnCode starts at -1, which is
// neither the 1 of a finished import nor the 0 of a cancelled sheet, so -1 means that the sheet
// has not ended.
class ImportMappingSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sheet's title is expected to group digits as in "1,234", which must not depend on
        // the locale of the machine running the test.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        ASSERT_TRUE(folder.isValid());
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        window->show();
    }
    void TearDown() override
    {
        // The window goes first, then the pooled connections, both while the folder with the
        // database files still exists, since members are destroyed only after TearDown(). The
        // default locale is set to C so that later tests do not inherit en_US.
        window.reset();
        DatabaseConnectionPool::removeAllConnections();
        QLocale::setDefault(QLocale::c());
    }

    std::shared_ptr<TestEngineConnectionDetails> details(const QString& database)
    {
        auto d = std::make_shared<TestEngineConnectionDetails>();
        d->setDatabase(database);
        return d;
    }

    // A sheet shown on the window whose table list has arrived.
    QPointer<Sheet> openSheet(const QString& database, const QStringList& columns, const QList<QVariantList>& rows,
                              const QString& preferred = {}, bool byPosition = false)
    {
        // A QPointer becomes null if the sheet is deleted, which is why the tests assert it before
        // they go on. Details, columns, rows and the preferred table are all set before the sheet
        // begins.
        QPointer<Sheet> sheet = new Sheet;
        sheet->setDbConnectionDetails(details(database));
        sheet->setImportColumns(columns);
        sheet->setDataRows(rows);
        sheet->setSelectedTableName(preferred);
        sheet->setCanMapToColumnIndex(byPosition);
        sheet->beginSheetModalForWindow(window.get(), [this](qint64 code) { returnCode = code; });
        // The table list arrives while the event loop runs, and an enabled import button is the
        // sign that it is there. A timeout is recorded as a failure, but the sheet is still
        // returned.
        EXPECT_TRUE(pumpUntil([&] { return sheet->importButton() && sheet->importButton()->isEnabled(); }));
        return sheet;
    }

    TestEngineDataFolder folder;
    std::unique_ptr<QWidget> window;
    qint64 returnCode = -1;
};

} // namespace

TEST(ImportMappingRuleTest, NamesMatchExactlyThenFoldedThenWithoutSpacesAndUnderscoresOrByPositionOneToOne)
{
    struct Case
    {
        const char* name;
        QStringList importNames;
        QStringList targets;
        bool byPosition;
        // Holds one entry for each import column, in import order; nullopt means that the column
        // is skipped.
        Mapping expected;
    };
    // Each kind of match is tried for all the columns before the next kind, and a table column is
    // given away once. "A_B" and "AB" against "ab" and "a_b" show why: folding the case pairs A_B
    // with a_b and AB with ab, whereas dropping the underscore too early would let A_B take ab.
    // Position comes last and looks at one place only: with {"q", "id"} against {"id", "x"}, "id"
    // has taken place 0 by name, so "q" gets nothing although "x" is free.
    const QList<Case> cases{
        {"space and underscore, once", {"first name", "First_Name"}, {"id", "firstname"}, false,
         {"firstname", std::nullopt}},
        {"no match is skipped", {"zip"}, {"id", "city"}, false, {std::nullopt}},
        {"by position", {"a", "b", "c"}, {"x", "y"}, true, {"x", "y", std::nullopt}},
        {"a name wins over the position", {"q", "id"}, {"id", "x"}, true, {std::nullopt, "id"}},
        {"position is not used without the flag", {"q", "r"}, {"x", "y"}, false, {std::nullopt, std::nullopt}},
        {"the exact name wins", {"A"}, {"a", "A"}, false, {"A"}},
        {"exact names before mangled ones", {"y", "y_"}, {"y", "y_"}, false, {"y", "y_"}},
        {"exact names before mangled ones, other order", {"y_", "y"}, {"y", "y_"}, false, {"y_", "y"}},
        {"underscore twins", {"ab", "a_b"}, {"ab", "a_b"}, false, {"ab", "a_b"}},
        {"space and underscore twins", {"a b", "a_b"}, {"a b", "a_b"}, false, {"a b", "a_b"}},
        {"case and underscore", {"x", "X_"}, {"x", "X_"}, false, {"x", "X_"}},
        {"case twins into one column", {"a", "A"}, {"a"}, false, {"a", std::nullopt}},
        {"case twins, the exact one wins", {"A", "a"}, {"a"}, false, {std::nullopt, "a"}},
        {"a repeated header", {"a", "a"}, {"a"}, false, {"a", std::nullopt}},
        {"a repeated header with a column to spare", {"a", "a"}, {"a", "b"}, true, {"a", "b"}},
        {"folded before mangled", {"A_B", "AB"}, {"ab", "a_b"}, false, {"a_b", "ab"}},
        {"letters outside ASCII are not folded", {"\u00C4", "\u212A"}, {"\u00E4", "k"}, false,
         {std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sheet::matchColumns(c.importNames, c.targets, c.byPosition), c.expected);
    }
    // Spaces and underscores go wherever they stand, at the ends and in a row as well.
    EXPECT_EQ(Sheet::tempStringFromString(QStringLiteral(" a_b c__")), QStringLiteral("abc"));

    // A mapping the user made that sends two import columns to one table column is found.
    EXPECT_EQ(Sheet::sharedTarget({"a", std::nullopt, "A"}), std::make_optional(std::make_pair(qsizetype(0), qsizetype(2))));
    EXPECT_EQ(Sheet::sharedTarget({"a", "b", std::nullopt}), std::nullopt);
    // Only ASCII letters are folded, as SQLite does for column names, so these two are different
    // columns while "a" and "A" above are one.
    EXPECT_EQ(Sheet::sharedTarget({"\u00E4", "\u00C4"}), std::nullopt);
}

TEST_F(ImportMappingSheetTest, PreferredExistingTableIsMatchedAndFilledThroughTheBulkInsert)
{
    // Orders is created second and asked for as "ORDERS" below, so neither the first place in the
    // list nor an exact spelling can explain that it gets selected.
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("db"),
                                    QStringLiteral("CREATE TABLE first(a); CREATE TABLE Orders(id INTEGER PRIMARY KEY, "
                                                   "\"first name\" TEXT NOT NULL, note BLOB);")));
    // The first value contains a quote and a whole SQL statement. It has to end up in the table as
    // text, character for character.
    const QPointer<Sheet> sheet = openSheet(QStringLiteral("db"), {"First_Name", "ID", "extra"},
                                            textRows({{"Ann', 'x'); DROP TABLE first; --", "1", "e"}, {"Bob", "2", "e"}}),
                                            QStringLiteral("ORDERS"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tablePopupButton()->currentText(), QStringLiteral("Orders"));
    EXPECT_EQ(sheet->tablePopupButton()->itemText(0), Sheet::NewTableTitle);
    EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 2 rows into: "));
    // "First_Name" finds "first name" once case, space and underscore are disregarded, "ID" finds
    // "id" by case alone, and "extra" has no partner. The mapping holds the table's spelling, not
    // the import's.
    EXPECT_EQ(sheet->mappedToColumns(), (Mapping{"first name", "id", std::nullopt}));
    EXPECT_EQ(sheet->objectValue(QStringLiteral("ColumnType"), 2), Sheet::SkipTitle);
    // The type shown is that of the mapped table column; a skipped column shows the skip title
    // instead.
    EXPECT_EQ(sheet->objectValue(QStringLiteral("ColumnType"), 1), QStringLiteral("INTEGER"));
    // The columns of an existing table are fixed, so their types cannot be edited here. In a
    // proposed new table they can.
    EXPECT_FALSE(sheet->shouldEditTableColumn(QStringLiteral("ColumnType"), 0));
    EXPECT_FALSE(sheet->shouldEditTableColumn(QStringLiteral("importColumn"), 0));

    sheet->onOK();
    ASSERT_TRUE(pumpUntil([&] { return returnCode == 1; }));
    const QString path = folder.path() + QStringLiteral("/db");
    // The id comes second in the import but first in the table, so values are placed by column
    // name. No import column maps to note, which is left NULL.
    EXPECT_EQ(rowsOf(path, QStringLiteral("Orders")),
              (QList<QStringList>{{"1", "Ann', 'x'); DROP TABLE first; --", "~"}, {"2", "Bob", "~"}}));
    EXPECT_EQ(rowsOf(path, QStringLiteral("first")).size(), 0);
    // Each name arrives with the type of the column it names, not the table's first types.
    EXPECT_EQ(TestEngineClient::lastBulkInsertColumnTypes(),
              (QList<std::pair<QString, QString>>{{"first name", "TEXT"}, {"id", "INTEGER"}}));
}

TEST_F(ImportMappingSheetTest, NewTableIsProposedCreatedAnnouncedAndFilled)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("empty"), QStringLiteral("PRAGMA user_version = 1;")));
    QList<QStringList> texts;
    // Odd rows carry the text "NULL" and even rows w0 to w1232. The longest of these has five
    // characters, which is where the VARCHAR(5) below comes from.
    for (int i = 0; i < 1234; ++i)
        texts.append({QString::number(i), i % 2 ? QStringLiteral("NULL") : QStringLiteral("w%1").arg(i), "2.5"});
    QList<QVariantList> rows = textRows(texts);
    // Turns the text "NULL" into real nulls before the sheet sees the rows. The second column is
    // therefore proposed as nullable, and row 1 is stored with NULL instead of a four-letter word.
    rows = DatabaseImportHelper::processNullsInCSV(rows, 3);
    const QPointer<Sheet> sheet = openSheet(QStringLiteral("empty"), {"n", "word \"w\"", "x"}, rows);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->tablePopupButton()->count(), 1);
    EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 1,234 rows into: "));
    ASSERT_TRUE(sheet->selectedTable());
    EXPECT_TRUE(sheet->selectedTable()->isCreationTable());
    // The types are derived from the values: whole numbers give INTEGER, 2.5 gives REAL, and other
    // text gives a VARCHAR as wide as its longest value.
    EXPECT_EQ(sheet->dataTypes(), (QStringList{"INTEGER", "VARCHAR(5)", "REAL"}));
    EXPECT_EQ(sheet->mappedToColumns(), (Mapping{"n", "word \"w\"", "x"}));
    EXPECT_TRUE(sheet->shouldEditTableColumn(QStringLiteral("ColumnType"), 0));

    // The user renames the last column and makes it nullable.
    sheet->setObjectValue(QStringLiteral("ratio"), QStringLiteral("targetColumnText"), 2);
    sheet->setObjectValue(true, QStringLiteral("AllowNull"), 2);
    // The mapping has to follow the rename, because the rows are inserted under the names it
    // holds.
    EXPECT_EQ(sheet->mappedToColumns().at(2), std::optional<QString>(QStringLiteral("ratio")));

    // The recorder has to exist before the import starts, or the announcement would go by unheard.
    // `announced` is a reference, so it shows what arrives later although it is taken now.
    TableAddedRecorder added;
    const std::optional<VTDatabaseNotificationTable>& announced = added.last();
    sheet->onOK();
    auto* creator = qobject_cast<TestEngineCreateTableWindowController*>(sheet->createTableWindowController());
    ASSERT_TRUE(creator);
    // A name is quoted only where it needs it, with inner quotes doubled. "n" has no nulls and
    // becomes NOT NULL, the word column is nullable because of its data, and "ratio" because the
    // user said so.
    EXPECT_EQ(creator->defaultColumns(),
              (QStringList{"n INTEGER NOT NULL", "\"word \"\"w\"\"\" VARCHAR(5) NULL", "ratio REAL NULL"}));
    // The window for the new table's name opens through the event loop, so its field can be filled
    // only after pumping.
    ASSERT_TRUE(pumpUntil([&] { return creator->nameField() && creator->isVisible(); }));
    // A name with quotes, a semicolon and a statement in it must be taken whole as one table name,
    // in the creation, the announcement and the insert.
    const QString hostile = QStringLiteral("new \"t\"; DROP TABLE x");
    creator->nameField()->setText(hostile);
    creator->onCreate();
    ASSERT_TRUE(pumpUntil([&] { return returnCode == 1; }));

    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->tableName(), hostile);
    EXPECT_EQ(announced->tableSchema(), QStringLiteral("main"));
    ASSERT_TRUE(announced->dbDetails());
    // The announcement carries connection details of its own, equal in description but a different
    // object, so a later change to the sheet's details does not reach whoever received it.
    EXPECT_NE(announced->dbDetails().get(), sheet->dbConnectionDetails().get());
    EXPECT_EQ(announced->dbDetails()->description(), sheet->dbConnectionDetails()->description());

    const QList<QStringList> stored = rowsOf(folder.path() + QStringLiteral("/empty"), hostile);
    // The full count shows that no row is lost between the sheet and the table.
    ASSERT_EQ(stored.size(), 1234);
    EXPECT_EQ(stored.at(0), (QStringList{"0", "w0", "2.5"}));
    EXPECT_EQ(stored.at(1), (QStringList{"1", "~", "2.5"}));
}

// Import columns the engine takes for one name (repeated, or in another letter case) are
// columns of their own in the new table, told apart by a suffix: every value is stored.
TEST_F(ImportMappingSheetTest, RepeatedNamesGiveTheNewTableAColumnEach)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("empty"), QStringLiteral("PRAGMA user_version = 1;")));
    const QPointer<Sheet> sheet = openSheet(QStringLiteral("empty"), {"a", "A", "a", "a_2"}, textRows({{"1", "2", "3", "4"}}));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->selectedTable());
    ASSERT_TRUE(sheet->selectedTable()->isCreationTable());
    // The first "a" and the import's own "a_2" keep their names. "A" clashes with "a", and "A_2"
    // would clash with "a_2", so it becomes "A_3". The third column then finds _2 and _3 both
    // taken and becomes "a_4".
    EXPECT_EQ(sheet->mappedToColumns(), (Mapping{"a", "A_3", "a_4", "a_2"}));
    sheet->onOK();
    auto* creator = qobject_cast<TestEngineCreateTableWindowController*>(sheet->createTableWindowController());
    ASSERT_TRUE(creator);
    EXPECT_EQ(creator->defaultColumns(), (QStringList{"a INTEGER NOT NULL", "A_3 INTEGER NOT NULL", "a_4 INTEGER NOT NULL",
                                                      "a_2 INTEGER NOT NULL"}));
    ASSERT_TRUE(pumpUntil([&] { return creator->nameField() && creator->isVisible(); }));
    creator->nameField()->setText(QStringLiteral("t"));
    creator->onCreate();
    ASSERT_TRUE(pumpUntil([&] { return returnCode == 1; }));
    // Four different values show that no column was dropped or written over by its namesake.
    EXPECT_EQ(rowsOf(folder.path() + QStringLiteral("/empty"), QStringLiteral("t")), (QList<QStringList>{{"1", "2", "3", "4"}}));
}

TEST_F(ImportMappingSheetTest, OneRowTitleHasNoPluralAndSkippingEverythingIsAnAlert)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("db"), QStringLiteral("CREATE TABLE t(a TEXT, b TEXT);")));
    // Neither "p" nor "q" resembles "a" or "b", and matching by position is off, so both columns
    // start as skipped.
    const QPointer<Sheet> sheet = openSheet(QStringLiteral("db"), {"p", "q"}, textRows({{"1", "2"}}));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 1 row into: "));
    EXPECT_EQ(sheet->mappedToColumns(), (Mapping{std::nullopt, std::nullopt}));
    sheet->onOK();
    QMessageBox* alert = waitForAlert(sheet);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("All columns marked as skipped. No data will be imported."));
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    // The alert does not end the sheet: the callback has not run, and the user can still change
    // the mapping.
    EXPECT_EQ(returnCode, -1);
    EXPECT_TRUE(sheet->isVisible());

    // Picking the pop-up's items maps and skips again.
    sheet->setObjectValue(2, QStringLiteral("targetColumn"), 0);
    // The value is an index into the titles checked below, where 0 is "<SKIP>", 1 is "a" and 2 is
    // "b". The last argument is the row of the import column.
    sheet->setObjectValue(1, QStringLiteral("targetColumn"), 1);
    EXPECT_EQ(sheet->mappedToColumns(), (Mapping{"b", "a"}));
    EXPECT_EQ(sheet->targetColumnTitles(), (QStringList{"<SKIP>", "a", "b"}));
    sheet->setObjectValue(0, QStringLiteral("targetColumn"), 1);
    EXPECT_EQ(sheet->mappedToColumns(), (Mapping{"b", std::nullopt}));
}

TEST_F(ImportMappingSheetTest, FailingRowLeavesTheTableAsItWasAndTheSheetOpen)
{
    ASSERT_TRUE(folder.makeDatabase(QStringLiteral("db"),
                                    QStringLiteral("CREATE TABLE t(a TEXT NOT NULL); INSERT INTO t VALUES('kept');")));
    // The first two rows are valid and the third is NULL in a NOT NULL column, so the import fails
    // after good rows have come before it.
    const QPointer<Sheet> sheet = openSheet(QStringLiteral("db"), {"a"}, textRows({{"1"}, {"2"}, {"~"}}));
    ASSERT_TRUE(sheet);
    sheet->onOK();
    QMessageBox* alert = waitForAlert(sheet);
    ASSERT_TRUE(alert);
    // The alert passes on the engine's own message, which names the broken constraint.
    EXPECT_TRUE(alert->text().contains(QStringLiteral("NOT NULL"))) << alert->text().toStdString();
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    EXPECT_EQ(returnCode, -1);
    // Only the row from before the import remains, so "1" and "2" must not survive the failure of
    // the third row.
    EXPECT_EQ(rowsOf(folder.path() + QStringLiteral("/db"), QStringLiteral("t")), (QList<QStringList>{{"kept"}}));
    // After a failed import the sheet can still be cancelled, and only then does it report a code.
    sheet->onCancel();
    EXPECT_EQ(returnCode, 0);
}
