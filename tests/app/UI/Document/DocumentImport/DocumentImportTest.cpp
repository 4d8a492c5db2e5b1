// Importing JSON and XML files and handed-over rows into a table of an open document:
// the mapping sheet, the insertion in one transaction and what the document does after.

#include "AlertTestSupport.h"
#include "DialogWatcher.h"
#include "MenuPaths.h"
#include "DocumentWindowFixture.h"
#include "SQLiteConnection.h"
#include "SQLiteDocumentImporter.h"
#include "SQLiteImportPanelCSVViewController.h"
#include "SQLiteImportTableColumnMappingWindowController.h"
#include "SQLiteRowsAsText.h"
#include "SQLiteTable.h"
#include "SQLTableManager.h"
#include "SQLiteDocumentWindow.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>

using TestSupport::pumpUntil;
using TestSupport::waitForAlert;
using Sheet = SQLiteImportTableColumnMappingWindowController;

namespace {

// Gives the tests a small database of their own, open in a document window, and records how each
// import ends. A test hands a file or rows to the importer, waits for the mapping sheet or an
// alert, picks the target table, presses OK and pumps events until importEnded has set `ended`.
// The result is then read back through the document's own connection.
class DocumentImportTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("db.sqlite"));
        {
            // The inner scope closes this connection before the document opens the same file. The
            // seeded rows matter to the tests: key 1 is there to be replaced, NOT NULL on
            // first_name makes a late row fail, the one-column table takes simple files, and the
            // view must not show up as a target.
            SQLiteConnection connection(path);
            ASSERT_TRUE(connection.open());
            VTError error;
            ASSERT_TRUE(connection.executeBatch(
                QStringLiteral("CREATE TABLE people(id INTEGER PRIMARY KEY, first_name TEXT NOT NULL, age INTEGER);"
                               "INSERT INTO people VALUES(1, 'Old', 70);"
                               "CREATE TABLE log(line TEXT);"
                               "CREATE VIEW older AS SELECT * FROM people WHERE age > 60;"),
                &error))
            << error.localizedDescription().toStdString();
            connection.close();
        }
        openInWindow(path);
        // Connected once for the whole test, so a test that imports again must set `ended` back to
        // false first, or its next wait would return at once on the old signal.
        QObject::connect(doc->importer(), &SQLiteDocumentImporter::importEnded, [this](bool imported) {
            ended = true;
            this->imported = imported;
        });
    }

    // Writes into the test's temporary folder and returns the full path. A second call with the
    // same name replaces the contents, since WriteOnly truncates. The QFile closes as it goes out
    // of scope, so the bytes are on disk before the importer is given the path.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Runs the event loop until the importer has a mapping sheet that is visible, asking for the
    // controller anew on each pass because it may not exist yet. The result can be null, so
    // callers assert on it before use.
    Sheet* waitForSheet()
    {
        Sheet* sheet = nullptr;
        pumpUntil([&] {
            sheet = doc->importer()->importTableColumnMappingWindowController();
            return sheet && sheet->isVisible();
        });
        return sheet;
    }

    // Reads through the document's connection, so it sees what the import wrote before the
    // document is saved. A NULL shows as "~" in the expected rows.
    QList<QStringList> rows(const QString& sql) { return TestSupport::rowsAsText(*doc->database(), sql); }

    QTemporaryDir dir;
    bool ended = false;
    // The outcome carried by the latest importEnded. It keeps the value of an earlier import until
    // the next signal, so it says something about the current import only once `ended` is true
    // again.
    bool imported = false;
};

} // namespace

// Takes JSON records through the whole path: column names gathered from both records, matched
// loosely to the table's columns, then written with replacement of the row whose key already
// exists.
TEST_F(DocumentImportTest, JSONRecordsReplaceRowsOfAKeyedTableAndMarkTheDocument)
{
    // The two records spell their keys differently, one has a key with no column in the table, and
    // one name holds a quote and SQL text. That name must arrive as plain data, and the text
    // "NULL" must become a NULL just as the JSON null does.
    const QString path = writeFile(QStringLiteral("people.json"),
                                   R"([{"ID": 1, "First Name": "Ann", "age": null, "extra": {"x": 1}},
                                       {"id": 2, "first name": "Bob'); DROP TABLE log; --", "Age": "NULL"}])");
    // Checked before the import, so that the edited mark at the end can come only from the import
    // itself.
    EXPECT_FALSE(doc->isDocumentEdited());
    doc->importer()->importJSONFile(path);
    Sheet* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    // Nothing is selected in the tree: the first table is the target; the user picks another.
    EXPECT_EQ(sheet->selectedTableName(), QStringLiteral("log"));
    // Two of the three objects in the database are offered, log and people; the view is left out.
    EXPECT_EQ(sheet->tablePopupButton()->count(), 2);
    sheet->tablePopupButton()->setCurrentText(QStringLiteral("people"));
    sheet->onImportTableChanged();
    EXPECT_EQ(sheet->selectedTable()->name(), QStringLiteral("people"));
    EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 2 rows into: "));
    // "ID" and "id" come from different records and make one column, under the first record's
    // spelling; the same goes for the name and the age. The names are in code-point order, so
    // capitals stand before small letters.
    EXPECT_EQ(sheet->importColumns(), (QStringList{"First Name", "ID", "age", "extra"}));
    // The mapping runs parallel to importColumns. "First Name" finds first_name despite the
    // capitals and the space, "ID" finds id, and "extra" matches nothing, so its entry is nullopt
    // and the column is skipped.
    EXPECT_EQ(sheet->mappedToColumns(),
              (Sheet::ColumnMapping{"first_name", "id", "age", std::nullopt}));
    sheet->onOK();
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    EXPECT_TRUE(imported);
    // Row 1 was 'Old', 70 and now holds the file's values, including the NULL age; row 2 is new,
    // with its quote and SQL text intact.
    EXPECT_EQ(rows(QStringLiteral("SELECT id, first_name, age FROM people ORDER BY id")),
              (QList<QStringList>{{"1", "Ann", "~"}, {"2", "Bob'); DROP TABLE log; --", "~"}}));
    // The count also proves that log still exists: the DROP TABLE inside the name was stored, not
    // run.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM log")), (QList<QStringList>{{"0"}}));
    EXPECT_TRUE(doc->isDocumentEdited());
}

// Two keys of one record that SQLite takes for one column: the default mapping gives the
// column to the key of its exact name and leaves the other unmapped; a mapping the user
// makes that sends both to it is refused with their names, and nothing is imported until
// it is one to one.
TEST_F(DocumentImportTest, TwoKeysOfARecordNeverShareAColumn)
{
    const QString path = writeFile(QStringLiteral("twins.json"), R"([{"id": 5, "ID": 6, "first_name": "x"}])");
    doc->importer()->importJSONFile(path);
    Sheet* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    sheet->tablePopupButton()->setCurrentText(QStringLiteral("people"));
    sheet->onImportTableChanged();
    ASSERT_EQ(sheet->selectedTable()->name(), QStringLiteral("people"));
    // Here both spellings stand in the same record, so they stay two columns, unlike spellings
    // spread over different records.
    EXPECT_EQ(sheet->importColumns(), (QStringList{"ID", "first_name", "id"}));
    EXPECT_EQ(sheet->mappedToColumns(), (Sheet::ColumnMapping{std::nullopt, "first_name", "id"}));

    // The user sends "ID" to id as well (the pop-up's items: Skip, id, first_name, age).
    sheet->setObjectValue(1, QStringLiteral("targetColumn"), 0);
    EXPECT_EQ(sheet->mappedToColumns(), (Sheet::ColumnMapping{"id", "first_name", "id"}));
    sheet->onOK();
    QMessageBox* alert = waitForAlert(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("\u201CID\u201D and \u201Cid\u201D are both mapped")))
        << alert->text().toStdString();
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    // Lets pending events run, so that an importEnded sent after the alert closed would be caught
    // by the check that follows.
    TestSupport::pumpEvents(50);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM people ORDER BY id")), (QList<QStringList>{{"1"}}));

    // Value 0 is Skip, which takes "ID" out of the mapping again. The same sheet is then confirmed
    // a second time, so a refusal must leave it usable.
    sheet->setObjectValue(0, QStringLiteral("targetColumn"), 0);
    sheet->onOK();
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    EXPECT_TRUE(imported);
    // The new row has key 5, the value of "id", and not 6, the value of the skipped "ID". Row 1
    // stays as it was because no imported row has its key.
    EXPECT_EQ(rows(QStringLiteral("SELECT id, first_name FROM people ORDER BY id")),
              (QList<QStringList>{{"1", "Old"}, {"5", "x"}}));
}

// Files that cannot be parsed end the import at an alert, without a mapping sheet, and leave both
// the table and the document's edited state alone.
TEST_F(DocumentImportTest, MalformedFilesNameTheFileAndThePlaceAndChangeNothing)
{
    struct Case
    {
        const char* name;
        QString file;
        QByteArray bytes;
    };
    const QList<Case> cases{
        {"truncated JSON", QStringLiteral("bad.json"), R"([{"id": 5, "first_name": )"},
        {"XML without a root", QStringLiteral("bad.xml"), "<!-- nothing -->"},
        {"XML that cannot be repaired", QStringLiteral("broken.xml"), "<"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ended = false;
        const QString path = writeFile(c.file, c.bytes);
        // The extension only chooses which importer method the test calls.
        if (c.file.endsWith(QLatin1String(".json")))
            doc->importer()->importJSONFile(path);
        else
            doc->importer()->importXMLFile(path);
        QMessageBox* alert = waitForAlert(doc->windowForSheet());
        ASSERT_TRUE(alert);
        // The file and where its parser stopped.
        EXPECT_TRUE(alert->text().startsWith("“" + c.file + "” is not valid ")) << alert->text().toStdString();
        // The pattern is anchored at the end, so the place must be the last thing the message
        // says.
        EXPECT_TRUE(alert->text().contains(QRegularExpression(QStringLiteral(" at line \\d+, column \\d+\\.$"))))
            << alert->text().toStdString();
        TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
        // Checked without pumping events: importEnded has to be sent by the time the alert's
        // button press has been handled.
        EXPECT_TRUE(ended);
        EXPECT_FALSE(imported);
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM people")), (QList<QStringList>{{"1"}}));
    EXPECT_FALSE(doc->isDocumentEdited());
}

// Covers handed-over rows. The last argument of importData is true when there is no header row,
// which maps by position, and false when the given names are to be matched to the table's columns.
TEST_F(DocumentImportTest, RowsOfAnotherLengthAreDroppedAndAFailingLastRowLeavesNone)
{
    // Positional mapping (no header row): Column0 -> id, Column1 -> first_name.
    doc->importData({{QStringLiteral("7"), QStringLiteral("Cy")},
                     {QStringLiteral("8")},
                     {QStringLiteral("9"), QStringLiteral("Di"), QStringLiteral("x")}},
                    {QStringLiteral("Column0"), QStringLiteral("Column1")}, true);
    Sheet* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    sheet->tablePopupButton()->setCurrentText(QStringLiteral("people"));
    sheet->onImportTableChanged();
    // Two column names were given, so the rows with one and three fields are dropped and just {7,
    // Cy} remains. The title counts what is left, in the singular.
    EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 1 row into: "));
    // Column0 and Column1 resemble no column of people, so this mapping can come only from the
    // table's column order.
    EXPECT_EQ(sheet->mappedToColumns(), (Sheet::ColumnMapping{"id", "first_name"}));
    sheet->onOK();
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    EXPECT_TRUE(imported);
    EXPECT_EQ(rows(QStringLiteral("SELECT id, first_name FROM people WHERE id = 7")), (QList<QStringList>{{"7", "Cy"}}));

    ended = false;
    // "first name" matches first_name, and the text "<null>" turns into a NULL. The first two rows
    // are valid and the third breaks the NOT NULL rule, so the failure comes after rows have
    // already been written.
    doc->importData({{QStringLiteral("10"), QStringLiteral("Ed")},
                     {QStringLiteral("11"), QStringLiteral("Flo")},
                     {QStringLiteral("12"), QStringLiteral("<null>")}},
                    {QStringLiteral("id"), QStringLiteral("first name")}, false);
    sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    sheet->tablePopupButton()->setCurrentText(QStringLiteral("people"));
    sheet->onImportTableChanged();
    sheet->onOK();
    QMessageBox* alert = waitForAlert(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("NOT NULL"))) << alert->text().toStdString();
    // The alert names the row of the file that failed, with its values.
    EXPECT_TRUE((alert->text() + alert->informativeText()).contains(QStringLiteral("the file's row 3")))
        << alert->text().toStdString() << alert->informativeText().toStdString();
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    // The import before this one left `imported` true, so a false here also shows that the failed
    // import sent its own importEnded.
    EXPECT_FALSE(imported);
    // Rows 10 and 11 were fine on their own; their absence shows that the whole import is undone
    // when its last row fails.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM people WHERE id >= 10")), (QList<QStringList>{{"0"}}));
    EXPECT_EQ(rows(QStringLiteral("PRAGMA integrity_check")), (QList<QStringList>{{"ok"}}));
}

// The two ways to have nothing to import: no rows at all, which is told before a sheet appears,
// and rows whose columns are all skipped, which is told after OK.
TEST_F(DocumentImportTest, NoDataAndEverythingSkippedAreAlerts)
{
    doc->importData({}, {QStringLiteral("a")}, false);
    QMessageBox* alert = waitForAlert(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Invalid data source. No data was found."));
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));

    ended = false;
    // The one column name matches nothing in the table, so the sheet opens with its whole mapping
    // on Skip, and OK is pressed without changing it.
    doc->importData({{QStringLiteral("1")}}, {QStringLiteral("nothing matches")}, false);
    Sheet* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    sheet->onOK();
    alert = waitForAlert(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Unable to import."));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("All columns marked as skipped. No data will be imported."));
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    // This refusal ends the import, whereas two columns mapped to one target leave the sheet open
    // for correction.
    EXPECT_TRUE(ended);
    EXPECT_FALSE(doc->isDocumentEdited());
}

// Drives the mapping sheet directly, without the importer, so that a view can be handed to it as
// the selected table. The sheet must fall back to a real table and keep its pop-up, its selected
// table and its mapping in step.
TEST_F(DocumentImportTest, AViewIsNeverTheTarget)
{
    const auto tables = doc->tables();
    std::shared_ptr<SQLiteTable> view;
    // The document's list holds views as well as tables, so it is the sheet that has to filter
    // them.
    for (const auto& table : tables)
        if (table->isView())
            view = table;
    ASSERT_TRUE(view);
    auto* sheet = new Sheet(doc->windowForSheet());
    sheet->setTables(tables);
    // "line" is a column of log but not of people, so the mapping tells which table the sheet has
    // matched against.
    sheet->setImportColumns({QStringLiteral("line")});
    sheet->setRowCount(1);
    sheet->setSelectedTable(view);
    sheet->beginSheetModalForWindow(doc->windowForSheet(), {});
    ASSERT_TRUE(pumpUntil([&] { return sheet->isVisible(); }));
    EXPECT_FALSE(sheet->selectedTable()->isView());
    // The table object behind the selection and the name shown must agree; otherwise rows could go
    // into a table other than the one the user sees.
    EXPECT_EQ(sheet->selectedTable()->name(), sheet->selectedTableName());
    for (int i = 0; i < sheet->tablePopupButton()->count(); ++i)
        EXPECT_NE(sheet->tablePopupButton()->itemText(i), QStringLiteral("older"));

    EXPECT_EQ(sheet->selectedTable()->name(), QStringLiteral("log"));
    EXPECT_EQ(sheet->mappedToColumns(), (Sheet::ColumnMapping{"line"}));
    // Choosing the other table re-matches.
    sheet->tablePopupButton()->setCurrentText(QStringLiteral("people"));
    sheet->onImportTableChanged();
    EXPECT_EQ(sheet->selectedTable()->name(), QStringLiteral("people"));
    // One import column and no match gives a list with a single nullopt, not an empty list.
    EXPECT_EQ(sheet->mappedToColumns(), (Sheet::ColumnMapping{std::nullopt}));
    sheet->onCancel();
}

// Runs three CSV files through one document: one with rows of the wrong length and a key already
// in use, one whose last row fails, and one that is cancelled. `ended` is reset before the second
// and the third.
TEST_F(DocumentImportTest, CSVFilesGoThroughTheSheetWithTheirRowsLeftInTheCopy)
{
    // Rows of another length are left out before the sheet, which the user is told first
    // (how many, and their lines), and out of its title; NULL texts become NULL; keys
    // replace.
    const QString people = writeFile(QStringLiteral("people.csv"),
                                      "id,First Name,age\n1,Ann,NULL\n2,Bob\n3,\"Cy, \"\"C\"\"\",<null>\n4,Di,40,x\n");
    // The options are the index of the encoding in the import panel, where 0 is Auto Detect, then
    // the separator, then whether the first line is a header. That flag runs opposite to the last
    // argument of importData.
    doc->importer()->importCSVFile(people, {0, QStringLiteral(","), true});
    QMessageBox* told = waitForAlert(doc->windowForSheet());
    ASSERT_TRUE(told);
    EXPECT_EQ(told->informativeText(),
              QStringLiteral("“people.csv”: 2 of its 4 rows are left out of the import: they do not have the 3 fields "
                             "of its first line (lines 3 and 5). Only the other 2 rows can be imported."));
    TestSupport::pressAlertButton(told, QStringLiteral("Continue"));
    Sheet* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    sheet->tablePopupButton()->setCurrentText(QStringLiteral("people"));
    sheet->onImportTableChanged();
    EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 2 rows into: "));
    EXPECT_EQ(sheet->mappedToColumns(), (Sheet::ColumnMapping{"id", "first_name", "age"}));
    sheet->onOK();
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    EXPECT_TRUE(imported);
    // Old with age 70 is gone from key 1. "NULL" and "<null>" in the age column both ended up as
    // NULL.
    EXPECT_EQ(rows(QStringLiteral("SELECT id, first_name, age FROM people ORDER BY id")),
              (QList<QStringList>{{"1", "Ann", "~"}, {"3", "Cy, \"C\"", "~"}}));
    EXPECT_TRUE(doc->isDocumentEdited());
    // The row of key 1 took the file's values, which the user is told.
    QMessageBox* replaced = waitForAlert(doc->windowForSheet());
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->informativeText(), QStringLiteral("1 existing row took the values of the file's row with its key."));
    TestSupport::pressAlertButton(replaced, QStringLiteral("OK"));

    // Without a header row the columns go by position; a failure in the last row leaves
    // none of the rows before it.
    ended = false;
    // There is no header, so all three lines are data. The third gives NULL for first_name, which
    // the table refuses after rows 10 and 11 have been accepted.
    const QString failing = writeFile(QStringLiteral("failing.csv"), "10,Ed\n11,Flo\n12,NULL\n");
    doc->importer()->importCSVFile(failing, {0, QStringLiteral(","), false});
    sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    sheet->tablePopupButton()->setCurrentText(QStringLiteral("people"));
    sheet->onImportTableChanged();
    EXPECT_EQ(sheet->importColumns(), (QStringList{"Column0", "Column1"}));
    EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 3 rows into: "));
    sheet->onOK();
    QMessageBox* alert = waitForAlert(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("NOT NULL"))) << alert->text().toStdString();
    // The alert names the row of the file that failed, with its values.
    EXPECT_TRUE((alert->text() + alert->informativeText()).contains(QStringLiteral("the file's row 3")))
        << alert->text().toStdString() << alert->informativeText().toStdString();
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    EXPECT_FALSE(imported);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM people WHERE id >= 10")), (QList<QStringList>{{"0"}}));

    // One row: no plural. A cancelled sheet changes nothing.
    ended = false;
    // The header "line" belongs to log, the first table and so the default target, which is why no
    // table is chosen here.
    const QString one = writeFile(QStringLiteral("one.csv"), "line\nhello\n");
    doc->importer()->importCSVFile(one, {0, QStringLiteral(","), true});
    sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 1 row into: "));
    sheet->onCancel();
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    EXPECT_FALSE(imported);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM log")), (QList<QStringList>{{"0"}}));
}

// CSV input that gives no usable rows ends at one alert, with no sheet. Each case reuses the name
// rows.csv, so the messages that name the file can be compared whole.
TEST_F(DocumentImportTest, CSVFilesWithoutRowsAreAlerts)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString alert;
    };
    // The wide line repeats "a," 40,000 times and adds one more "a", which makes 40,001 cells
    // against the limit of 32,767. The file of zeros is one mebibyte, and must be refused as not
    // being text although zero bytes are also what gives away UTF-16.
    const QList<Case> cases{
        {"empty file", "", QStringLiteral("Unable to parse CSV file.")},
        {"only the header row", "id,first_name\n", QStringLiteral("Invalid data source. No data was found.")},
        {"a file of zeros", QByteArray(1 << 20, '\0'),
         QStringLiteral("The file \"rows.csv\" is not text: it holds zero bytes in a row at line 1, column 1 (byte 0).")},
        {"a first line wider than any table", QByteArray("a,").repeated(40000) + "a\n1\n",
         QStringLiteral("“rows.csv” cannot be imported: the row at line 1 has more than 32,767 cells, the most an "
                        "import takes in one row.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ended = false;
        doc->importer()->importCSVFile(writeFile(QStringLiteral("rows.csv"), c.bytes), {0, QStringLiteral(","), true});
        QMessageBox* alert = waitForAlert(doc->windowForSheet());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), c.alert);
        TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
        EXPECT_TRUE(ended);
        EXPECT_FALSE(imported);
    }
    EXPECT_FALSE(doc->isDocumentEdited());
}

// A UTF-16 file without a byte-order mark is told by its zero bytes, and the panel
// offers both byte orders besides.
TEST_F(DocumentImportTest, AUTF16CSVFileWithoutAMarkIsImportedAndBothByteOrdersAreOffered)
{
    SQLiteImportPanelCSVViewController panel;
    QStringList encodings;
    for (int i = 0; i < panel.exportCSVEncodingComboBox()->count(); ++i)
        encodings << panel.exportCSVEncodingComboBox()->itemText(i);
    // The order counts as much as the names: the cases below pass an encoding by its index in this
    // list, 4 for UTF-16LE and 5 for UTF-16BE.
    EXPECT_EQ(encodings, (QStringList{"Auto Detect", "ASCII", "UTF-8", "UTF-16", "UTF-16LE", "UTF-16BE"}));

    struct Case
    {
        const char* name;
        bool littleEndian;
        int encoding;
    };
    const QList<Case> cases{
        {"little-endian, detected", true, 0},
        {"big-endian, detected", false, 0},
        {"little-endian, chosen", true, 4},
        {"big-endian, chosen", false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QStringEncoder writes no byte-order mark unless asked to, so the bytes carry no sign of
        // their order beyond where the zeros fall.
        QStringEncoder encoder(c.littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        // The text mixes plain letters, whose high byte is zero, with a character whose two bytes
        // are both non-zero. Reading it in the wrong byte order would change the stored rows.
        const QByteArray bytes = encoder.encode(QStringLiteral("line\nfirst \u00E9\nzweite \u65E5\n"));
        ended = false;
        doc->importer()->importCSVFile(writeFile(QStringLiteral("utf16.csv"), bytes), {c.encoding, QStringLiteral(","), true});
        Sheet* sheet = waitForSheet();
        ASSERT_TRUE(sheet);
        sheet->tablePopupButton()->setCurrentText(QStringLiteral("log"));
        sheet->onImportTableChanged();
        sheet->onOK();
        ASSERT_TRUE(pumpUntil([&] { return ended; }));
        EXPECT_TRUE(imported);
        // The table is not emptied between cases and grows by two rows each time, so the two
        // newest are read, last one first.
        EXPECT_EQ(rows(QStringLiteral("SELECT line FROM log ORDER BY rowid DESC LIMIT 2")),
                  (QList<QStringList>{{"zweite \u65E5"}, {"first \u00E9"}}));
    }
}

// A CSV file with bytes that do not fit the encoding detected: the alert names the
// encoding and where the first such byte is, and the user imports it with the bytes
// replaced, or picks another encoding on the same file, or stops.
TEST_F(DocumentImportTest, ACSVFileThatDoesNotFitItsEncodingOffersReplacementsOrAnotherEncoding)
{
    const QString path = writeFile(QStringLiteral("mixed.csv"), "line\nfirst\nv\xff\xfex\nlast\n");
    const QString message =
        QStringLiteral("The file \"mixed.csv\" looks like UTF-8 text, but the byte 0xFF at line 3, column 2 does not fit UTF-8.");
    // Starts the import and returns the alert once its text and buttons are checked. It runs three
    // times on the same file, once for each button. ASSERT macros cannot be used in a lambda that
    // returns a value, so it returns null on failure and the caller asserts.
    const auto offered = [&] {
        doc->importer()->importCSVFile(path, {0, QStringLiteral(","), true});
        QMessageBox* alert = waitForAlert(doc->windowForSheet());
        EXPECT_TRUE(alert);
        if (!alert)
            return alert;
        EXPECT_EQ(alert->text(), message);
        EXPECT_EQ(TestSupport::alertButtonTitles(alert),
                  (QStringList{"Import with Replacements", "Choose Encoding\u2026", "Cancel"}));
        return alert;
    };

    QMessageBox* alert = offered();
    ASSERT_TRUE(alert);
    TestSupport::pressAlertButton(alert, QStringLiteral("Cancel"));
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    EXPECT_FALSE(imported);

    // Another encoding: the panel comes back on the same file with the same choices.
    ended = false;
    alert = offered();
    ASSERT_TRUE(alert);
    QStringList panelFiles;
    // Must be in place before the button is pressed, because it is what answers the file panel
    // when that opens.
    TestSupport::DialogWatcher panels([&](QDialog* dialog) {
        auto* panel = qobject_cast<QFileDialog*>(dialog);
        if (!panel)
            return;
        // Noted before the panel is accepted, to check later that it came back with the same file
        // already selected.
        panelFiles = panel->selectedFiles();
        auto* encoding = panel->findChild<QComboBox*>(QStringLiteral("exportCSVEncodingComboBox"));
        if (encoding)
            encoding->setCurrentIndex(1); // ASCII
        // QFileDialog::accept is protected, but the same virtual function is public in QDialog, so
        // the call goes through the base class.
        static_cast<QDialog*>(panel)->accept();
    });
    TestSupport::pressAlertButton(alert, QStringLiteral("Choose Encoding\u2026"));
    // ASCII cannot hold 0xFF either, so the chosen encoding fails at the same byte, now with a
    // plain error alert.
    alert = waitForAlert(doc->windowForSheet());
    ASSERT_TRUE(alert);
    EXPECT_EQ(panelFiles, QStringList{path});
    EXPECT_EQ(alert->text(), QStringLiteral("The file \"mixed.csv\" couldn't be opened using text encoding ASCII: the "
                                            "byte 0xFF at line 3, column 2 does not fit it."));
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    // Replaces the answer with one that does nothing, so the watcher no longer accepts dialogs
    // during the last part of the test.
    panels.setAnswer([](QDialog*) {});

    // Replacements: one U+FFFD for each byte that does not fit.
    ended = false;
    alert = offered();
    ASSERT_TRUE(alert);
    TestSupport::pressAlertButton(alert, QStringLiteral("Import with Replacements"));
    Sheet* sheet = waitForSheet();
    ASSERT_TRUE(sheet);
    sheet->tablePopupButton()->setCurrentText(QStringLiteral("log"));
    sheet->onImportTableChanged();
    EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 3 rows into: "));
    sheet->onOK();
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    EXPECT_TRUE(imported);
    // Both misfitting bytes are replaced one for one and the neighbouring letters survive; the
    // rows around them are untouched. The two earlier attempts added nothing, since these three
    // rows are the whole table.
    EXPECT_EQ(rows(QStringLiteral("SELECT line FROM log ORDER BY rowid")),
              (QList<QStringList>{{"first"}, {"v\uFFFD\uFFFDx"}, {"last"}}));
}

namespace {

// The import reached as a user reaches it, on a copy of a real database.
class MenuImportTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        COPY_TEST_DATA(path, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
        openInWindow(path);
        // The same recording as in DocumentImportTest: `ended` tells that an import is over and
        // `imported` how it went.
        QObject::connect(doc->importer(), &SQLiteDocumentImporter::importEnded, [this](bool imported) {
            ended = true;
            this->imported = imported;
        });
    }

    QTemporaryDir dir;
    QString path;
    bool ended = false;
    bool imported = false;
};

} // namespace

// Goes from the menu item through the file panel and the mapping sheet to the rows in the
// database, so it also covers the wiring between the menu and the importer.
TEST_F(MenuImportTest, FileImportCSVImportsIntoChinookThroughTheMappingSheet)
{
    const QString csv = dir.filePath(QStringLiteral("genres.csv"));
    {
        // The scope closes the file, and so flushes it, before the import reads it.
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("GenreId,Name\n26,Polka\n27,\"Sea Shanty, Sung\"\n");
    }
    QAction* item = TestSupport::menuBarAction(doc->documentWindow()->menuBar(),
                                               {QStringLiteral("File"), QStringLiteral("Import"), QStringLiteral("CSV…")});
    ASSERT_NE(item, nullptr);
    // Opening the menu validates its items.
    QAction* importMenu =
        TestSupport::menuBarAction(doc->documentWindow()->menuBar(), {QStringLiteral("File"), QStringLiteral("Import")});
    ASSERT_TRUE(importMenu && importMenu->menu());
    // The menu is never shown, so its signal is sent by hand to have the items validated before
    // the enabled state is checked.
    emit importMenu->menu()->aboutToShow();
    EXPECT_TRUE(item->isEnabled());

    // Set up before the trigger so that the file panel is answered with the CSV file as soon as it
    // opens. The watcher also records the dialogs it has seen, which are printed if the sheet
    // never appears.
    TestSupport::DialogWatcher panels(TestSupport::DialogWatcher::chooseFile(csv));
    item->trigger();
    Sheet* sheet = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        sheet = doc->importer()->importTableColumnMappingWindowController();
        return sheet && sheet->isVisible();
    })) << panels.seen().join(QLatin1Char(',')).toStdString();
    ASSERT_FALSE(panels.seen().isEmpty());
    EXPECT_TRUE(panels.seen().first().contains(QStringLiteral("Import from CSV"))) << panels.seen().first().toStdString();

    sheet->tablePopupButton()->setCurrentText(QStringLiteral("Genre"));
    sheet->onImportTableChanged();
    EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 2 rows into: "));
    EXPECT_EQ(sheet->mappedToColumns(), (Sheet::ColumnMapping{"GenreId", "Name"}));
    sheet->onOK();
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    EXPECT_TRUE(imported);
    // Chinook's genres end at key 25, so this condition picks out the imported rows. The count of
    // 27 below is those 25 plus the two new ones, which shows that none was replaced.
    EXPECT_EQ(TestSupport::rowsAsText(*doc->database(), QStringLiteral("SELECT GenreId, Name FROM Genre WHERE GenreId > 25")),
              (QList<QStringList>{{"26", "Polka"}, {"27", "Sea Shanty, Sung"}}));
    EXPECT_EQ(TestSupport::rowsAsText(*doc->database(), QStringLiteral("SELECT count(*) FROM Genre")),
              (QList<QStringList>{{"27"}}));
    EXPECT_TRUE(doc->isDocumentEdited());
}

// A file whose markup had to be repaired, or whose reading stopped early, is never taken
// for a whole one: an alert says where and how many rows were read, and the user goes on
// to the mapping sheet or stops there.
TEST_F(DocumentImportTest, ARepairedXMLFileIsImportedOnlyAfterTheUserHasBeenTold)
{
    QByteArray bytes = "<rows>\n";
    for (int i = 0; i < 100; ++i)
        bytes += i == 50 ? "<row id=\"50\" first_name=\"open\">\n"
                         : "<row id=\"" + QByteArray::number(i) + "\" first_name=\"n" + QByteArray::number(i) + "\"/>\n";
    bytes += "</rows>\n";
    const QString path = writeFile(QStringLiteral("people.xml"), bytes);
    for (const QString& answer : {QStringLiteral("Cancel"), QStringLiteral("Continue")}) {
        SCOPED_TRACE(answer.toStdString());
        ended = false;
        doc->importer()->importXMLFile(path);
        QMessageBox* alert = waitForAlert(doc->windowForSheet());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), QStringLiteral("Rows may be missing from this import."));
        // The element left open holds the rows after it: 51 rows were read, and the
        // alert points at the line where the missing rows begin.
        EXPECT_TRUE(alert->informativeText().startsWith(
            QStringLiteral("“people.xml” is not well-formed XML: the element “row” opened at line 52 is not closed "
                           "before the end tag “rows” at line 102")))
            << alert->informativeText().toStdString();
        EXPECT_TRUE(alert->informativeText().contains(QStringLiteral(" 51 rows were read; rows after line 52 may be")))
            << alert->informativeText().toStdString();
        TestSupport::pressAlertButton(alert, answer);
        if (answer == QStringLiteral("Cancel")) {
            ASSERT_TRUE(pumpUntil([&] { return ended; }));
            EXPECT_FALSE(imported);
            // Cancelling at the alert must stop before a mapping sheet is made. This round comes
            // first, so no sheet from the Continue round can be mistaken for one.
            EXPECT_EQ(doc->importer()->importTableColumnMappingWindowController(), nullptr);
            continue;
        }
        Sheet* sheet = waitForSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->importTextField()->text(), QStringLiteral("Import 51 rows into: "));
        // The sheet is cancelled as well, so neither round writes anything and the one seeded row
        // is all that the last check finds.
        sheet->onCancel();
        ASSERT_TRUE(pumpUntil([&] { return ended; }));
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM people")), (QList<QStringList>{{"1"}}));
}
