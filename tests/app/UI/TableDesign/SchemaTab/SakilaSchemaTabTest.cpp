/*
 * Takes the Sakila film table through one rename and two attempts to drop the renamed column,
 * working the designer through its grid, confirm sheets and alerts. The fixture copies the sample
 * database into the test's directory, opens it in a window and gives a column designer the live
 * film table. State taken before a step, as view answers or as the raw bytes of the database file,
 * is compared with the state after it. The steps depend on each other: the drops act on the column
 * that the rename called minutes.
 */
#include "ConfirmChangesWindowController.h"
#include "DesignerTestSupport.h"
#include "SQLiteChangeListModel.h"
#include "SQLiteColumnGridModel.h"
#include "SQLiteColumnGridView.h"
#include "SQLiteSampleDatabase.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableColumnDesignerViewController.h"

#include <QFile>
#include <QToolButton>

// The Sakila sample through the Schema tab: renaming film.length carries every view
// and trigger that names it, and dropping it is listed first and refused, so that every
// view answers as before.
namespace {

class SakilaSchemaTabTest : public DesignerTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because dir, doc and the window helpers used below are
        // inherited. A failed ASSERT in SetUp makes GoogleTest skip the test body, though TearDown
        // still runs.
        DesignerTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Sakila.sqlite3"));
        ASSERT_TRUE(SQLiteSampleDatabase::copyTo(path));
        openInWindow(path);
        controller = std::make_unique<SQLiteTableColumnDesignerViewController>();
        controller->setDocument(doc);
        controller->view()->resize(800, 400);
        controller->setTable(live(QStringLiteral("film")));
        controller->reloadData();
    }

    void TearDown() override
    {
        // The designer goes before the base class tears down the document it was given. Resetting
        // an empty pointer does nothing, so this also holds when SetUp stopped early.
        controller.reset();
        DesignerTest::TearDown();
    }

    // Every view's first row, with its headers, by view name.
    QStringList viewAnswers()
    {
        // One line per view, such as "v: a,b = 1|2", so two snapshots compare as plain string
        // lists and a difference names its view.
        QStringList answers;
        auto views = doc->database()->executeQuery(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name"));
        QStringList names;
        while (views && views->next())
            names << views->value(0).toString();
        // The names are read to the end and the cursor released before other queries run on the
        // same connection.
        views.reset();
        for (const QString& name : names) {
            // A view name cannot be bound as a parameter, so it goes into the text escaped as an
            // identifier.
            auto cursor = doc->database()->executeQuery(
                QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(SQLiteTable::escapeTableNamed(name)));
            // A view that cannot be queried answers with its error text. A schema change that
            // breaks it therefore shows as a difference, not as a missing entry.
            if (!cursor) {
                answers << name + QStringLiteral(": ") + doc->database()->lastErrorMessage();
                continue;
            }
            QStringList headers;
            QStringList values;
            // Headers are taken along with the first row, so an empty view adds nothing around its
            // equals sign.
            if (cursor->next()) {
                for (int i = 0; i < cursor->columnCount(); ++i) {
                    headers << cursor->columnName(i);
                    values << cursor->value(i).toString();
                }
            }
            answers << name + QStringLiteral(": ") + headers.join(',') + QStringLiteral(" = ") + values.join('|');
        }
        return answers;
    }

    int rowOf(const QString& column)
    {
        // The position in the table's column list also serves as the grid row. The comparison is
        // case-sensitive, and -1 means no such column, which callers catch with ASSERT_GE.
        const auto columns = controller->table()->columns();
        for (int i = 0; i < columns.size(); ++i) {
            if (columns.at(i)->name() == column)
                return i;
        }
        return -1;
    }

    static QStringList listed(ConfirmChangesWindowController* sheet)
    {
        QStringList details;
        for (int row = 0; row < sheet->model()->rowCount(); ++row)
            details << sheet->model()->objectValue(QStringLiteral("details"), row).toString();
        return details;
    }

    QByteArray workingCopyBytes()
    {
        // Reads the file behind the document's own connection. EXPECT is used because ASSERT
        // cannot stand in a function that returns a value.
        QFile file(doc->database()->databasePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    void askToDelete(int row)
    {
        // The delete button acts on the selected row, so the selection comes first. Pressing the
        // alert's first button goes on with the deletion, and the caller then waits for the
        // confirm sheets.
        controller->columnGridView()->selectRow(row);
        controller->columnGridView()->segment(SQLiteColumnGridView::DeleteSegment)->click();
        QMessageBox* alert = alertOn(doc->windowForSheet());
        ASSERT_TRUE(alert);
        alert->buttons().at(0)->click();
    }

    std::unique_ptr<SQLiteTableColumnDesignerViewController> controller;
};

} // namespace

TEST_F(SakilaSchemaTabTest, RenamingLengthCarriesTheViewsAndDroppingItIsListedAndRefused)
{
    const QStringList before = viewAnswers();
    // Guards the later comparisons: two empty lists would be equal and prove nothing.
    ASSERT_GE(before.size(), 5);
    const int length = rowOf(QStringLiteral("length"));
    ASSERT_GE(length, 0);

    // The rename lists film_list, whose text SQLite rewrites, before anything changes.
    ASSERT_TRUE(controller->gridModel()->setObjectValue(QStringLiteral("minutes"), SQLiteColumnGridModel::FieldColumn,
                                                        length));
    // The model accepts the new name, but the change waits on this sheet until it is accepted.
    ConfirmChangesWindowController* sheet = confirmSheet();
    ASSERT_TRUE(sheet);
    const QStringList renameDetails = listed(sheet);
    ASSERT_EQ(renameDetails.size(), 1) << renameDetails.join('\n').toStdString();
    EXPECT_TRUE(renameDetails.first().contains(QStringLiteral("film_list"))) << renameDetails.first().toStdString();
    sheet->onAccept();
    settleEdits(300);
    EXPECT_FALSE(alertWithin(doc->windowForSheet(), 200));
    EXPECT_TRUE(columnNames(QStringLiteral("film")).contains(QStringLiteral("minutes")));
    // The view keeps its header, which is an alias of the column.
    EXPECT_EQ(viewAnswers(), before);
    EXPECT_TRUE(live(QStringLiteral("film_list")));
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_FALSE(scalar(QStringLiteral("PRAGMA foreign_key_check")).isValid());

    // The triggers fire.
    VTError error;
    // The first statement runs only if the column is really called minutes. The second assigns a
    // column to itself, which still fires UPDATE triggers.
    ASSERT_TRUE(doc->database()->executeBatch(
        QStringLiteral("UPDATE film SET minutes = minutes + 1 WHERE film_id = 1;"
                       "UPDATE customer SET active = active WHERE customer_id = 1;"),
        &error))
        << error.toString().toStdString();
    // Neither statement sets last_update, so a changed stamp has to come from a trigger.
    EXPECT_NE(scalar(QStringLiteral("SELECT last_update FROM film WHERE film_id = 1")).toString(),
              QStringLiteral("2023-01-01 00:00:00"));
    EXPECT_NE(scalar(QStringLiteral("SELECT last_update FROM customer WHERE customer_id = 1")).toString(),
              QStringLiteral("2023-01-01 00:00:00"));
    // Taken again because the updates above changed data that views may show; the drop is measured
    // against this list.
    const QStringList afterRename = viewAnswers();

    // Dropping it: the CHECK that names it is listed first, then film_list, which would
    // fail. Cancel keeps everything, byte for byte.
    controller->setTable(live(QStringLiteral("film")));
    controller->reloadData();
    const int minutes = rowOf(QStringLiteral("minutes"));
    ASSERT_GE(minutes, 0);
    // Taken after the last write and before the first deletion, so it serves both the cancelled
    // and the confirmed attempt.
    const QByteArray bytes = workingCopyBytes();
    askToDelete(minutes);
    ConfirmChangesWindowController* checks = confirmSheet();
    ASSERT_TRUE(checks);
    checks->onAccept();
    // The sheet just accepted is passed in so that the second one can be told apart from it.
    sheet = confirmSheet(checks);
    ASSERT_TRUE(sheet);
    const QStringList dropDetails = listed(sheet);
    ASSERT_EQ(dropDetails.size(), 1) << dropDetails.join('\n').toStdString();
    EXPECT_TRUE(dropDetails.first().contains(QStringLiteral("film_list"))) << dropDetails.first().toStdString();
    EXPECT_TRUE(dropDetails.first().contains(QStringLiteral("no such column"))) << dropDetails.first().toStdString();
    sheet->onCancel();
    settleEdits(300);
    EXPECT_TRUE(columnNames(QStringLiteral("film")).contains(QStringLiteral("minutes")));
    // Accepting the first sheet must not have written anything yet, as the cancel comes only on
    // the second.
    EXPECT_EQ(workingCopyBytes(), bytes);

    // Going on anyway: the rebuild checks its result, rolls back and names the view.
    askToDelete(minutes);
    checks = confirmSheet();
    ASSERT_TRUE(checks);
    checks->onAccept();
    sheet = confirmSheet(checks);
    ASSERT_TRUE(sheet);
    sheet->onAccept();
    QMessageBox* alert = alertOn(doc->windowForSheet());
    ASSERT_TRUE(alert);
    // The view's name and the reason may stand in either part of the alert, so both are searched
    // together.
    const QString message = alert->text() + QLatin1Char(' ') + alert->informativeText();
    EXPECT_TRUE(message.contains(QStringLiteral("film_list"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("no such column"))) << message.toStdString();
    dismiss(alert);
    EXPECT_TRUE(columnNames(QStringLiteral("film")).contains(QStringLiteral("minutes")));
    EXPECT_EQ(workingCopyBytes(), bytes);
    EXPECT_EQ(viewAnswers(), afterRename);
}
