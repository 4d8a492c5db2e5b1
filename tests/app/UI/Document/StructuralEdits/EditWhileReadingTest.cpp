// A structural edit made while the program's own reads of the connection run (the row
// counts of many tables, the Data tab streaming the rows of an endless view) is never
// refused because of them: the reads give way or end, and the edit is made.

#include "AlertTestSupport.h"
#include "ApplicationPreferences.h"
#include "DocumentWindowFixture.h"
#include "SQLiteDataViewController.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// An endless view: counting it or reading its rows ends only when stopped.
const QString EndlessView = QStringLiteral(
    "CREATE VIEW endless AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n;");

class EditWhileReadingTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        countsWereOn = ApplicationPreferences::sharedInstance().enableTableRowCounts();
        ASSERT_TRUE(dir.isValid());
        QStringList script{QStringLiteral("BEGIN;"),
                           QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT);"),
                           QStringLiteral("INSERT INTO people VALUES (1, 'Ann'), (2, 'Bob');"), EndlessView};
        for (int i = 0; i < 300; ++i)
            script << QStringLiteral("CREATE TABLE t%1 (x); INSERT INTO t%1 VALUES (%1);").arg(i, 3, 10, QLatin1Char('0'));
        script << QStringLiteral("COMMIT;");
        ASSERT_TRUE(SQLiteTestFiles::runScript(dir.filePath(QStringLiteral("db.sqlite")), script.join(QLatin1Char('\n'))));
    }
    void TearDown() override
    {
        DocumentWindowFixture::TearDown();
        ApplicationPreferences::sharedInstance().setEnableTableRowCounts(countsWereOn);
    }

    // Gives the column `name` of `people` the type `type` as the Schema tab does, which
    // rebuilds the table (its old self dropped); answers whether the edit was made.
    bool retype(const QString& type)
    {
        const std::shared_ptr<SQLiteTable> live = doc->tableFromTableName(QStringLiteral("people"));
        bool succeeded = false;
        bool failed = false;
        doc->updateTable(
            live,
            [live, type](std::optional<SQLiteStructuralEdit::ColumnMapping>*) {
                std::shared_ptr<SQLiteTable> copy = live->copyTable();
                copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
                for (const auto& column : copy->columns())
                    if (column->name() == QStringLiteral("name"))
                        column->setDataType(type);
                return copy;
            },
            [&] { succeeded = true; }, [&] { failed = true; });
        EXPECT_TRUE(TestSupport::pumpUntil([&] { return succeeded || failed; }));
        for (QMessageBox* box : doc->windowForSheet()->findChildren<QMessageBox*>())
            if (box->isVisible())
                ADD_FAILURE() << "alert: " << box->text().toStdString() << " " << box->informativeText().toStdString();
        return succeeded && !failed;
    }

    QTemporaryDir dir;
    bool countsWereOn = false;
};

} // namespace

TEST_F(EditWhileReadingTest, TheEditIsMadeWhileTheProgramsOwnReadsRun)
{
    struct Case
    {
        const char* label;
        bool rowCounts;
        bool dataTabRead;
    };
    const Case cases[] = {
        {"row counts of many tables", true, false},
        {"the Data tab's read", false, true},
        {"both", true, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ApplicationPreferences::sharedInstance().setEnableTableRowCounts(c.rowCounts);
        loads = 0;
        openInWindow(dir.filePath(QStringLiteral("db.sqlite")));
        ASSERT_NO_FATAL_FAILURE();
        // Several edits one after the other, each meeting the reads anew.
        for (int edit = 0; edit < 3; ++edit) {
            if (c.rowCounts) {
                ASSERT_TRUE(TestSupport::pumpUntil(
                    [&] { return doc->isCountingRows(doc->tableFromTableName(QStringLiteral("endless")).get()); }));
            }
            if (c.dataTabRead) {
                SQLiteDataViewController* tab = doc->dataViewController();
                tab->setTable(doc->tableFromTableName(QStringLiteral("endless")));
                tab->reloadData(true);
                // Rows have come: the read's statement is open and stepping.
                ASSERT_TRUE(TestSupport::pumpUntil([&] { return tab->grid()->model()->availableRowCount() > 0; }));
                ASSERT_TRUE(tab->isReading());
            }
            EXPECT_TRUE(retype(QStringLiteral("TEXT%1").arg(++round)));
            // The document reads its schema again, as the Schema tab has it do.
            const int before = loads;
            doc->reloadSchema(false);
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return loads > before; }));
        }
        EXPECT_EQ(doc->tableFromTableName(QStringLiteral("people"))->columns().at(1)->dataType().toUpper(),
                  QStringLiteral("TEXT%1").arg(round));
        doc->close();
        delete doc;
        doc = nullptr;
        ASSERT_TRUE(VTDispatch::pool().waitForDone(TestSupport::HangBoundMs));
    }
}
