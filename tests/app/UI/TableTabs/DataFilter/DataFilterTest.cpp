/*
 * Tests the filter bar of the data tab, from the rows of its editor through the WHERE clause and
 * bound parameters to the rows the grid shows. The fixture writes a small database, opens it in a
 * window and shows people; its helpers fill in conditions, apply them and wait for the read that
 * follows. Expected rows are either written out or fetched by a separate query on the same
 * connection. Other tests cover the filter kept for each table, the bar's size and visibility, and
 * adding a row while a filter or sort is active. Reads finish after the call that starts them, so
 * actions that cause one go through read().
 */
#include "AlertTestSupport.h"
#include "DocumentWindowFixture.h"
#include "FilterRowsEditor.h"
#include "HeaderClick.h"
#include "LoggedLines.h"
#include "SQLiteConnection.h"
#include "SQLiteDataFilterBar.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTestFiles.h"
#include "VTException.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <random>

namespace {

// The people rows include names differing in letter case, a NULL name (7), a NULL age (8) and
// names that look like SQL, a placeholder and a wildcard (9 to 11). The quoted table has a
// keyword, a quote, a colon and a bracket in its column names. In keyed the default key lies
// between 100 and 1000000099, so it cannot meet the stored keys 1 to 4.
const char* const Schema = R"(
    CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, age INTEGER);
    INSERT INTO people VALUES (1, 'alice', 31), (2, 'Anna', 25), (3, 'bob', 40), (4, 'a', 50),
                              (5, 'A', 20), (6, 'ab', 35), (7, NULL, 33), (8, 'carl', NULL),
                              (9, 'it''s; DROP TABLE people; --', 60), (10, ':cl1', 61), (11, '%', 62);
    CREATE TABLE pets(id INTEGER PRIMARY KEY, kind TEXT);
    INSERT INTO pets VALUES (1, 'cat'), (2, 'dog');
    CREATE TABLE "odd ""table"""("select" TEXT, "x""; DROP TABLE pets; --" TEXT, "a:cl1" INTEGER, "b]c" TEXT);
    INSERT INTO "odd ""table""" VALUES ('s', 'x', 1, 'b'), ('t', 'y', 2, 'c');
    CREATE TABLE keyed(k INTEGER NOT NULL DEFAULT (abs(random()) % 1000000000 + 100), name TEXT, PRIMARY KEY(k))
        WITHOUT ROWID;
    INSERT INTO keyed VALUES (1, 'alice'), (2, 'Anna'), (3, 'bob'), (4, 'ab');
)";

class DataFilter : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("filter.sqlite"));
        // The script runs before the document opens the file, so the window finds the finished
        // schema.
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, QString::fromLatin1(Schema)));
        openInWindow(path);
        doc->onData();
        QApplication::processEvents();
        show(QStringLiteral("people"));
    }

    [[nodiscard]] SQLiteDataViewController* tab() const { return doc->dataViewController(); }
    [[nodiscard]] SQLiteDataFilterBar* bar() const { return tab()->filterBar(); }
    [[nodiscard]] FilterRowsEditor* editor() const { return bar()->filterPredicateEditor(); }
    [[nodiscard]] VTResultSetTableModel* model() const { return tab()->grid()->model(); }
    [[nodiscard]] VTResultsTableView* table() const { return tab()->grid()->resultsTableView(); }
    // Details are found by table name, so a test can look at a table's filter whichever table is
    // shown.
    [[nodiscard]] FilterDetails& details(const char* name) const
    {
        return bar()->filterDetailsForTableNamed(QString::fromUtf8(name));
    }

    // Runs `action` and waits until the tab has shown the read it started.
    template <typename Action>
    bool read(Action action)
    {
        // The spy is attached before the action, so a signal sent during the call itself is
        // counted too.
        QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
        action();
        // False stands for two things: no read was shown in time, or the signal reported that the
        // read failed. Asserting the result covers both.
        if (!TestSupport::pumpUntil([&] { return !shown.isEmpty(); }))
            return false;
        return shown.constFirst().constFirst().toBool();
    }

    void show(const QString& name)
    {
        ASSERT_TRUE(read([&] {
            tab()->setTable(doc->tableFromTableName(name));
            tab()->reloadData(true);
        })) << name.toStdString();
        // A table shown anew is deselected a moment after its rows came.
        TestSupport::pumpEvents(150);
    }

    // Shows the bar and sets row `row` (1 is the first condition) to column, operator and value.
    void condition(int row, const QString& column, const QString& op, const QString& value)
    {
        // The bar is opened only while hidden, so later conditions leave a visible bar as it is.
        if (bar()->filterView()->isHidden())
            bar()->onFilter();
        // Row 0 is the Any/All row, so condition 1 needs two rows. Rows are added until the index
        // exists, and rows already there are reused.
        while (editor()->numberOfRows() <= row)
            editor()->addRow();
        ASSERT_TRUE(editor()->selectColumn(row, column)) << column.toStdString();
        ASSERT_TRUE(editor()->selectOperator(row, op)) << op.toStdString();
        editor()->setValueText(row, value);
    }

    bool apply()
    {
        return read([&] { bar()->onApplyFilter(); });
    }

    // The first column of the rows shown, in order.
    [[nodiscard]] QList<qint64> ids() const
    {
        // Reads the values from the grid's model and not from the database, so it reflects what
        // the tab shows.
        QList<qint64> shown;
        for (qsizetype row = 0; row < model()->availableRowCount(); ++row)
            shown.append(model()->value(row, 0).toLongLong());
        return shown;
    }

    [[nodiscard]] qint64 count(const QString& sql) const
    {
        // A failed query or an empty result gives -1, which no count(*) can return.
        auto cursor = doc->database()->executeQuery(sql);
        return cursor && cursor->next() ? cursor->value(0).toLongLong() : -1;
    }

    // QTemporaryDir deletes the directory, and the database with it, when the fixture is
    // destroyed.
    QTemporaryDir dir;
    QString path;
};

TEST_F(DataFilter, AllJoinsWithAndAnyWithOr)
{
    condition(1, QStringLiteral("name"), QStringLiteral("like"), QStringLiteral("a%"));
    condition(2, QStringLiteral("age"), QStringLiteral("is greater than"), QStringLiteral("30"));
    ASSERT_TRUE(editor()->selectCompound(QStringLiteral("All")));
    ASSERT_TRUE(apply());
    // The typed 30 is bound as text. The CAST gives the left side numeric affinity, so SQLite
    // turns the bound text into a number before comparing. Parameters are numbered in the order of
    // the conditions.
    EXPECT_EQ(details("people").appliedFilter(), QStringLiteral("WHERE name LIKE :cl0 AND CAST(age AS REAL) > :cl1"));
    EXPECT_EQ(details("people").appliedFilterParameter(),
              (QVariantMap{{QStringLiteral("cl0"), QStringLiteral("a%")}, {QStringLiteral("cl1"), QStringLiteral("30")}}));
    // The pattern a% matches 1, 2, 4, 5 and 6 in either letter case. Their ages are 31, 25, 50, 20
    // and 35, and those above 30 leave 1, 4 and 6.
    EXPECT_EQ(ids(), (QList<qint64>{1, 4, 6}));
    EXPECT_TRUE(tab()->recordCountTextField()->text().startsWith(QStringLiteral("3 records. ")));

    ASSERT_TRUE(editor()->selectCompound(QStringLiteral("Any")));
    ASSERT_TRUE(apply());
    EXPECT_EQ(details("people").appliedFilter(), QStringLiteral("WHERE name LIKE :cl0 OR CAST(age AS REAL) > :cl1"));
    // Row 8 alone is missing: "carl" does not match the pattern, and its NULL age is not greater
    // than anything. Row 7 has no name but gets in by its age of 33.
    EXPECT_EQ(ids(), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 9, 10, 11}));
    EXPECT_EQ(ids().size(), count(QStringLiteral("SELECT count(*) FROM people WHERE name LIKE 'a%' OR age > 30")));
}

// One operator with a value, the clause it should become and the ids of people it should leave.
struct OperatorCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    QString column;
    QString op;
    QString value;
    QString clause;
    QList<qint64> ids;
};

// Joins the fixture with the parameter, so each case runs in a window and database of its own.
class DataFilterOperators : public DataFilter, public ::testing::WithParamInterface<OperatorCase>
{
};

TEST_P(DataFilterOperators, BecomeTheirCondition)
{
    const OperatorCase& c = GetParam();
    condition(1, c.column, c.op, c.value);
    ASSERT_TRUE(apply());
    EXPECT_EQ(details("people").appliedFilter(), c.clause);
    // With a single condition the parameter is cl0, and its value is the typed text unchanged.
    EXPECT_EQ(details("people").appliedFilterParameter(), (QVariantMap{{QStringLiteral("cl0"), c.value}}));
    EXPECT_EQ(ids(), c.ids);
}

// Some cases rest on SQLite's conversions. "50.0" equals the stored 50, so row 4 passes "greater
// than or equal". The names cast to REAL give 0 or, for the missing one, NULL, so none is greater
// than 0. Rows with a NULL in the compared column pass no comparison.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFilterOperators,
    ::testing::Values(
        // Without wildcards "like" is the whole value, ASCII letters in any case.
        OperatorCase{"LikeWithoutWildcards", "name", "like", "a", "WHERE name LIKE :cl0", {4, 5}},
        OperatorCase{"LikeWithWildcards", "name", "like", "_n%", "WHERE name LIKE :cl0", {2}},
        OperatorCase{"Less", "age", "is less than", "25", "WHERE CAST(age AS REAL) < :cl0", {5}},
        OperatorCase{"LessOrEqual", "age", "is less than or equal to", "25", "WHERE CAST(age AS REAL) <= :cl0", {2, 5}},
        OperatorCase{"Greater", "age", "is greater than", "50", "WHERE CAST(age AS REAL) > :cl0", {9, 10, 11}},
        OperatorCase{"GreaterOrEqual", "age", "is greater than or equal to", "50.0",
                     "WHERE CAST(age AS REAL) >= :cl0", {4, 9, 10, 11}},
        OperatorCase{"Is", "name", "is", "bob", "WHERE name = :cl0", {3}},
        OperatorCase{"IsNot", "id", "is not", "1", "WHERE id != :cl0", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        OperatorCase{"ComparisonOnText", "name", "is greater than", "0", "WHERE CAST(name AS REAL) > :cl0", {}}),
    [](const ::testing::TestParamInfo<OperatorCase>& info) { return std::string(info.param.name); });

// Whatever is typed reaches SQLite as a bound text: it matches a stored value exactly or
// nothing, and never changes the statement.
TEST_F(DataFilter, TypedValuesAreOnlyEverBound)
{
    // Some of these are stored names, namely those of rows 9, 10 and 11, so an exact match is
    // tested as well as none. The rest mix quotes, comment marks, parameter forms, control
    // characters, a leading NUL and a character outside the basic plane.
    const QStringList hostile{
        QStringLiteral("it's; DROP TABLE people; --"),
        QStringLiteral("x' OR '1'='1"),
        QStringLiteral("\" OR 1=1 --"),
        QStringLiteral(":cl1"),
        QStringLiteral("%"),
        QStringLiteral("?1"),
        QStringLiteral("$cl0 @cl0"),
        QStringLiteral("'); DELETE FROM people; SELECT ('"),
        QStringLiteral("a\x01\x7f"),
        QString(QChar(0)) + QStringLiteral("tail"),
        QStringLiteral("x\nUNION SELECT 1,2,3 --"),
        QString::fromUtf8("\xF0\x9F\x98\x80'"),
    };
    const qint64 rows = count(QStringLiteral("SELECT count(*) FROM people"));
    for (const QString& value : hostile) {
        SCOPED_TRACE(value.toStdString());
        condition(1, QStringLiteral("name"), QStringLiteral("is"), value);
        ASSERT_TRUE(apply());
        // The clause is the same for each value; what was typed appears solely in the parameter.
        EXPECT_EQ(details("people").appliedFilter(), QStringLiteral("WHERE name = :cl0"));
        EXPECT_EQ(details("people").appliedFilterParameter().value(QStringLiteral("cl0")), value);
        // The reference answer comes from a query written here with its own placeholder,
        // independent of the filter bar.
        auto cursor = doc->database()->executeQuery(QStringLiteral("SELECT id FROM people WHERE name = ?"), {value});
        QList<qint64> expected;
        while (cursor && cursor->next())
            expected.append(cursor->value(0).toLongLong());
        // Releases the statement before the tab reads again on the same connection.
        cursor.reset();
        EXPECT_EQ(ids(), expected);
        // "like" binds the same way: only the wildcards % and _ are special.
        condition(1, QStringLiteral("name"), QStringLiteral("like"), value);
        ASSERT_TRUE(apply());
        EXPECT_EQ(details("people").appliedFilter(), QStringLiteral("WHERE name LIKE :cl0"));
        // Both tables are counted after each value, so a statement slipped in by one value is
        // caught in that value's trace.
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM people")), rows);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pets")), 2);
    }
    condition(1, QStringLiteral("name"), QStringLiteral("is"), hostile.constFirst());
    ASSERT_TRUE(apply());
    // Pins two results to fixed ids. In the loop the tab and the reference query could agree on an
    // empty answer; here a match is required.
    EXPECT_EQ(ids(), QList<qint64>{9});
    condition(1, QStringLiteral("name"), QStringLiteral("like"), QStringLiteral(":cl1"));
    ASSERT_TRUE(apply());
    EXPECT_EQ(ids(), QList<qint64>{10});
}

TEST_F(DataFilter, RandomTypedValuesMatchTheirBoundQuery)
{
    // Quotes, comment marks, placeholder signs, wildcards, white space, a non-ASCII letter and a
    // NUL. QStringLiteral takes its length from the literal, so the NUL at the end counts as one
    // of the characters to pick.
    static const QString alphabet = QStringLiteral("'\";:?$@%_-/*()=<> \n\tabAB12\u00e9\u0000");
    // The fixed seed gives the same engine sequence on each run. The distributions may map it
    // differently in another standard library.
    std::mt19937 random(35);
    std::uniform_int_distribution<int> length(0, 16);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    const QStringList operators{QStringLiteral("like"), QStringLiteral("is"), QStringLiteral("is not"),
                                QStringLiteral("is less than")};
    // Paired with the operators above by index; a change to one list needs the same change in the
    // other.
    const QStringList sql{QStringLiteral("name LIKE ?"), QStringLiteral("name = ?"), QStringLiteral("name != ?"),
                          QStringLiteral("CAST(name AS REAL) < ?")};
    for (int round = 0; round < 120; ++round) {
        QString value;
        // The length is drawn once and counted down, so a value has 0 to 16 characters.
        for (int i = length(random); i > 0; --i)
            value.append(alphabet.at(pick(random)));
        const int op = int(random() % operators.size());
        SCOPED_TRACE(value.toStdString() + " " + operators.at(op).toStdString());
        condition(1, QStringLiteral("name"), operators.at(op), value);
        ASSERT_TRUE(apply());
        auto cursor = doc->database()->executeQuery(QStringLiteral("SELECT id FROM people WHERE %1").arg(sql.at(op)),
                                                    QVariantList{value});
        QList<qint64> expected;
        while (cursor && cursor->next())
            expected.append(cursor->value(0).toLongLong());
        cursor.reset();
        // Stops at the first mismatch, and the trace above names the value and operator that led
        // to it.
        ASSERT_EQ(ids(), expected);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM people")), 11);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pets")), 2);
}

TEST_F(DataFilter, ColumnNamesAreQuoted)
{
    show(QStringLiteral("odd \"table\""));
    const QStringList columns{QStringLiteral("select"), QStringLiteral("x\"; DROP TABLE pets; --"),
                              QStringLiteral("a:cl1"), QStringLiteral("b]c")};
    EXPECT_EQ(editor()->columnMenuTitles(), columns);
    condition(1, columns.at(0), QStringLiteral("is"), QStringLiteral("s"));
    condition(2, columns.at(1), QStringLiteral("like"), QStringLiteral("%"));
    condition(3, columns.at(2), QStringLiteral("is less than"), QStringLiteral("2"));
    condition(4, columns.at(3), QStringLiteral("is not"), QStringLiteral("c"));
    ASSERT_TRUE(editor()->selectCompound(QStringLiteral("All")));
    ASSERT_TRUE(apply());
    // Column names that are not plain identifiers stand in double quotes, with a quote inside them
    // doubled. The colon in "a:cl1" is thus part of a name and is not taken for parameter cl1,
    // which belongs to the second condition.
    EXPECT_EQ(details("odd \"table\"").appliedFilter(),
              QStringLiteral("WHERE \"select\" = :cl0 AND \"x\"\"; DROP TABLE pets; --\" LIKE :cl1 AND "
                             "CAST(\"a:cl1\" AS REAL) < :cl2 AND \"b]c\" != :cl3"));
    // Row s meets the four conditions: s equals s, % matches x, 1 is below 2, and b is not c. Row
    // t already fails the first.
    EXPECT_EQ(model()->availableRowCount(), 1);
    EXPECT_EQ(model()->value(0, 0).toString(), QStringLiteral("s"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pets")), 2);
}

TEST_F(DataFilter, NoConditionRowIsNoFilter)
{
    condition(1, QStringLiteral("age"), QStringLiteral("is"), QStringLiteral("31"));
    ASSERT_TRUE(apply());
    ASSERT_EQ(ids(), QList<qint64>{1});
    editor()->removeRow(1);
    ASSERT_EQ(editor()->numberOfRows(), 1); // the Any/All row alone
    ASSERT_TRUE(apply());
    // The clause is null, not just empty, once no condition is left, and no parameter of the
    // former filter remains.
    EXPECT_TRUE(details("people").appliedFilter().isNull());
    EXPECT_TRUE(details("people").appliedFilterParameter().isEmpty());
    EXPECT_EQ(ids().size(), 11);
}

TEST_F(DataFilter, ReturnInAValueFieldApplies)
{
    condition(1, QStringLiteral("name"), QStringLiteral("is"), QStringLiteral("bob"));
    auto* field = qobject_cast<QLineEdit*>(editor()->valueView(1));
    ASSERT_TRUE(field);
    // If Return did not apply the filter, no read would follow and read() would time out with
    // false.
    ASSERT_TRUE(read([&] { QTest::keyClick(field, Qt::Key_Return); }));
    EXPECT_EQ(ids(), QList<qint64>{3});
}

TEST_F(DataFilter, TheEditorOffersEveryColumnWithTheTabsOperators)
{
    EXPECT_EQ(editor()->columnMenuTitles(), (QStringList{"id", "name", "age"}));
    editor()->removeAllRows();
    editor()->addRow();
    // The first row added is the Any/All row, which is why the operators are read from row 1.
    EXPECT_EQ(editor()->displayValues(0).value(0), QStringLiteral("Any"));
    EXPECT_EQ(editor()->operatorMenuTitles(1),
              (QStringList{"like", "is less than", "is less than or equal to", "is greater than",
                           "is greater than or equal to", "is", "is not"}));
    const QMap<QString, QString> dictionary = SQLiteDataFilterBar::formattingDictionary({QStringLiteral("age")});
    EXPECT_EQ(dictionary.size(), 13);
    // The key uses the word "contains" while the shown text says "like"; the other operator
    // checked here keeps its word.
    EXPECT_EQ(dictionary.value(QStringLiteral("%[age]@ %[contains]@ %@")), QStringLiteral("%1$[age]@ %2$[like]@ %3$@"));
    EXPECT_EQ(dictionary.value(QStringLiteral("%[age]@ %[is not]@ %@")), QStringLiteral("%1$[age]@ %2$[is not]@ %3$@"));
    // Two columns give twice the 13 entries of one, so no entry is shared between columns.
    EXPECT_EQ(SQLiteDataFilterBar::formattingDictionary({"a", "b"}).size(), 26);
}

TEST_F(DataFilter, EachTableKeepsItsOwnFilter)
{
    condition(1, QStringLiteral("name"), QStringLiteral("like"), QStringLiteral("b%"));
    ASSERT_TRUE(apply());
    ASSERT_EQ(ids(), QList<qint64>{3});

    show(QStringLiteral("pets"));
    EXPECT_EQ(ids(), (QList<qint64>{1, 2}));
    // A table without a filter of its own starts with the bar hidden and one untouched condition:
    // first column, first operator, no value.
    EXPECT_TRUE(bar()->filterView()->isHidden());
    EXPECT_FALSE(bar()->filterSegmentedControl()->isChecked());
    EXPECT_EQ(editor()->displayValues(1), (QStringList{"id", "like", ""}));
    condition(1, QStringLiteral("kind"), QStringLiteral("is"), QStringLiteral("dog"));
    ASSERT_TRUE(apply());
    ASSERT_EQ(ids(), QList<qint64>{2});

    // Back to people: its conditions, its bar and its applied filter, without Apply.
    show(QStringLiteral("people"));
    // The rows are already filtered on return, since show() reads the table without calling Apply.
    EXPECT_EQ(ids(), QList<qint64>{3});
    EXPECT_FALSE(bar()->filterView()->isHidden());
    EXPECT_TRUE(bar()->filterSegmentedControl()->isChecked());
    EXPECT_EQ(editor()->displayValues(1), (QStringList{"name", "like", "b%"}));
    show(QStringLiteral("pets"));
    EXPECT_EQ(ids(), QList<qint64>{2});
    EXPECT_EQ(editor()->displayValues(1), (QStringList{"kind", "is", "dog"}));

    // A schema reload hands the tab new table objects of the same names.
    ASSERT_TRUE(read([&] {
        // Passing null first makes the tab let go of the table, as happens when its objects are
        // replaced. The filter survives because it is stored under the table's name, not with the
        // object.
        tab()->setTable(nullptr);
        tab()->setTable(doc->tableFromTableName(QStringLiteral("pets")));
        tab()->reloadData();
    }));
    EXPECT_EQ(ids(), QList<qint64>{2});

    // After a restore the stored filters are dropped for the tables altogether, not just for the
    // one shown.
    tab()->restoredFromVersions();
    EXPECT_TRUE(bar()->tableFiltersDetails().isEmpty());
}

TEST_F(DataFilter, HidingClearsAndShowingKeepsTheConditions)
{
    // Created before the first action, so that it catches the lines logged from there on.
    LoggedLines log;
    condition(1, QStringLiteral("age"), QStringLiteral("is greater than"), QStringLiteral("45"));
    // Asks whether the button is hidden relative to its parent, so the answer does not depend on
    // whether the window itself is on screen.
    EXPECT_TRUE(bar()->applySegmentedControl()->isVisibleTo(bar()->applySegmentedControl()->parentWidget()));
    ASSERT_TRUE(apply());
    ASSERT_EQ(ids(), (QList<qint64>{4, 9, 10, 11}));
    // Hiding the bar removes the filter, which starts a read; the click is therefore wrapped in
    // read().
    ASSERT_TRUE(read([&] { QTest::mouseClick(bar()->filterSegmentedControl(), Qt::LeftButton); }));
    EXPECT_TRUE(bar()->filterView()->isHidden());
    EXPECT_FALSE(bar()->filterSegmentedControl()->isChecked());
    EXPECT_FALSE(bar()->applySegmentedControl()->isVisibleTo(bar()->applySegmentedControl()->parentWidget()));
    EXPECT_TRUE(details("people").appliedFilter().isNull());
    EXPECT_FALSE(details("people").filterVisible());
    EXPECT_EQ(ids().size(), 11);
    // Apply while hidden clears too.
    ASSERT_TRUE(apply());
    EXPECT_EQ(ids().size(), 11);

    // Showing the bar again is not wrapped: the conditions return to the editor, but they do not
    // filter until applied, so 11 rows stay.
    QTest::mouseClick(bar()->filterSegmentedControl(), Qt::LeftButton);
    EXPECT_FALSE(bar()->filterView()->isHidden());
    EXPECT_TRUE(bar()->filterSegmentedControl()->isChecked());
    EXPECT_EQ(editor()->displayValues(1), (QStringList{"age", "is greater than", "45"}));
    EXPECT_EQ(ids().size(), 11);
    const QStringList lines = log.lines();
    for (const char* line : {"Displaying Filters", "Hiding Filters", "Apply filter called", "Updating filter",
                             "Clear filter called"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line;
}

TEST_F(DataFilter, ClearKeepsTheSelectedRowByContent)
{
    LoggedLines log;
    condition(1, QStringLiteral("age"), QStringLiteral("is greater than"), QStringLiteral("34"));
    ASSERT_TRUE(apply());
    ASSERT_EQ(ids(), (QList<qint64>{3, 4, 6, 9, 10, 11}));
    // The filtered ids are 3, 4, 6, 9, 10 and 11, so index 2 holds id 6.
    table()->selectRow(2, 1); // id 6, "ab"
    ASSERT_EQ(table()->selectedCellCount(), 1);
    ASSERT_TRUE(read([&] { QTest::mouseClick(bar()->clearSegmentedControl(), Qt::LeftButton); }));
    EXPECT_EQ(ids().size(), 11);
    EXPECT_TRUE(details("people").appliedFilter().isNull());
    ASSERT_EQ(table()->selectedCellCount(), 1);
    // Without the filter, ids 1 to 11 stand in order and id 6 is at index 5. The selection
    // followed the row's content from 2 to 5 and kept its column.
    EXPECT_EQ(table()->selectedCells().constFirst(), VTRowAndCol(5, 1));
    EXPECT_EQ(model()->value(5, 0).toLongLong(), 6);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Found selection row at index 5")));
    // The conditions stay in the editor.
    EXPECT_EQ(editor()->displayValues(1), (QStringList{"age", "is greater than", "34"}));

    // Without exactly one selected cell nothing is selected afterwards.
    ASSERT_TRUE(apply());
    // Selects whole rows, hence several cells, so there is no single cell to find again after
    // clearing.
    table()->selectRowIndexes({0, 1}, false);
    ASSERT_TRUE(read([&] { bar()->onClearFilter(); }));
    EXPECT_EQ(table()->selectedCellCount(), 0);
}

TEST_F(DataFilter, TheBarGrowsWithItsRowsUpToTen)
{
    bar()->onFilter();
    const int rowHeight = editor()->rowHeight();
    // Two rows are the least the open bar has here: the Any/All row and one condition. The height
    // is one point less than the rows together.
    EXPECT_EQ(bar()->calculateFilterFrame().first.height(), rowHeight * 2 - 1);
    // Fifteen conditions and the Any/All row make 16 rows, well past the ten at which the height
    // stops growing.
    while (editor()->numberOfConditionRows() < 15)
        editor()->addRow();
    ASSERT_EQ(editor()->numberOfRows(), 16);
    const auto [filter, data] = bar()->calculateFilterFrame();
    EXPECT_EQ(filter.height(), rowHeight * 10 - 1);
    QSplitter* split = bar()->dataSplitView();
    // The data part gets what is left of the splitter once the filter part and the handle are
    // taken off.
    EXPECT_EQ(data, QRect(0, 0, split->width(), split->height() - filter.height() - split->handleWidth()));
    // The divider stops at 300 points.
    EXPECT_EQ(bar()->filterView()->maximumHeight(), SQLiteDataFilterBar::MaximumDividerPosition - 1);
    EXPECT_EQ(bar()->filterView()->minimumHeight(), rowHeight);
}

TEST_F(DataFilter, ATableWithoutColumnsHasNoFilter)
{
    // The bar is opened first, so that the checks below see it being closed by the table without
    // columns.
    bar()->onFilter();
    auto ghost = std::make_shared<SQLiteTable>();
    ghost->setName(QStringLiteral("ghost"));
    tab()->setTable(ghost);
    EXPECT_FALSE(bar()->filterSegmentedControl()->isEnabled());
    EXPECT_FALSE(bar()->filterSegmentedControl()->isChecked());
    EXPECT_TRUE(bar()->filterView()->isHidden());
    EXPECT_EQ(editor()->numberOfRows(), 0);
    tab()->setTable(nullptr);
    EXPECT_FALSE(bar()->filterSegmentedControl()->isEnabled());
    show(QStringLiteral("pets"));
    EXPECT_TRUE(bar()->filterSegmentedControl()->isEnabled());
    // A table with columns makes the filter usable again: the Any/All row and one condition are
    // back.
    EXPECT_EQ(editor()->numberOfRows(), 2);
}

TEST_F(DataFilter, AMissingTableNameIsAProgrammingError)
{
    // The call must throw; reaching the next line is the failure. The cast to void discards the
    // returned reference.
    try {
        (void)bar()->filterDetailsForTableNamed(QString());
        FAIL() << "no assertion";
    } catch (const VTException& exception) {
        EXPECT_TRUE(exception.reason().contains(QStringLiteral("TableName is nil")));
    }
}

} // namespace

// "+" under a filter or a sort: the editor opens on the new row wherever the sort puts it,
// a row the filter hides stays shown until the rows are read again, and what the user
// types lands on that row alone, as the saved file read by a second connection shows.
// Rowid tables find the row by its rowid; a WITHOUT ROWID table by the one row more.
TEST_F(DataFilter, AddUnderAFilterOrASortEditsTheNewRow)
{
    struct Case
    {
        const char* name;
        const char* table;
        const char* like; // the filter on name, none when empty
        int sortClicks;   // on the name column: 1 ascending, 2 descending
        int row;          // where the editor opens; the last row when negative
    };
    // The cases share one database, so rows added by earlier ones stay. Each new row is given a
    // name, which leaves row 7 as the only NULL name in people. In keyed no name is NULL, so there
    // the new row sorts to index 0.
    const QList<Case> cases{
        {"filter hides it", "people", "%a%", 0, -1},
        // After the one NULL name read before it, as the sort is stable.
        {"ascending sort puts it first among the NULLs", "people", "", 1, 1},
        {"descending sort puts it last", "people", "", 2, -1},
        {"filter hides it, sorted", "people", "%b%", 1, -1},
        {"WITHOUT ROWID, ascending sort", "keyed", "", 1, 0},
    };
    // Numbers the typed names, so that no two cases write the same text.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tableName = QString::fromLatin1(c.table);
        const QString key = tableName == QLatin1String("people") ? QStringLiteral("id") : QStringLiteral("k");
        tab()->setTable(nullptr); // no sort left from the case before
        show(tableName);
        if (*c.like) {
            condition(1, QStringLiteral("name"), QStringLiteral("like"), QString::fromLatin1(c.like));
            ASSERT_TRUE(apply());
        }
        // Section 1 is the name column in both tables; two clicks turn ascending into descending.
        for (int click = 0; click < c.sortClicks; ++click)
            TestSupport::clickHeaderSection(table()->horizontalHeader(), 1);
        // Takes the connection as an argument so the same listing can be made from the open
        // document and from the saved file. quote() keeps a NULL apart from text: row 3 reads
        // "3|'bob'" and row 7 reads "7|NULL".
        const auto everyRow = [&](SQLiteConnection& db) {
            QStringList rows;
            auto cursor = db.executeQuery(QStringLiteral("SELECT %1, quote(name) FROM %2 ORDER BY %1").arg(key, tableName));
            while (cursor && cursor->next())
                rows << cursor->value(0).toString() + QLatin1Char('|') + cursor->value(1).toString();
            return rows;
        };
        // The full table before the insert, regardless of filter and sort; the final comparison
        // builds on it.
        const QStringList before = everyRow(*doc->database());
        const int shownBefore = model()->rowCount();

        tab()->onDataSegment(SQLiteDataViewController::AddSegment);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return table()->isEditingCell(); }));
        const QModelIndex editing = table()->currentIndex();
        EXPECT_EQ(editing.column(), 1);
        EXPECT_EQ(model()->rowCount(), shownBefore + 1) << "the new row shows";
        EXPECT_FALSE(model()->value(editing.row(), 1).isValid()) << "the editor is on a blank row";
        const qint64 newKey = model()->value(editing.row(), 0).toLongLong();
        // The key under the editor belongs to none of the earlier rows, so typing cannot overwrite
        // one of them.
        for (const QString& row : before)
            EXPECT_NE(row.section(QLatin1Char('|'), 0, 0).toLongLong(), newKey);
        EXPECT_EQ(editing.row(), c.row >= 0 ? c.row : model()->rowCount() - 1);

        auto* field = qobject_cast<QLineEdit*>(table()->openCellEditor());
        ASSERT_NE(field, nullptr);
        const QString typed = QStringLiteral("New Item %1").arg(++n);
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
        // The row keeps its index after the edit, even though its new name would sort elsewhere;
        // it moves when the rows are read again.
        EXPECT_EQ(model()->index(editing.row(), 1).data().toString(), typed);
        EXPECT_EQ(model()->value(editing.row(), 0).toLongLong(), newKey);

        doc->saveDocument();
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !doc->isDocumentEdited(); }));
        // A second connection sees what was saved to the file, not what the document's own
        // connection holds.
        SQLiteConnection file(path);
        ASSERT_TRUE(file.open());
        QStringList expected = before;
        expected << QStringLiteral("%1|'%2'").arg(newKey).arg(typed);
        // Sorts by the key as a number, to match ORDER BY. As text, "10" would come before "2".
        std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
            return a.section(QLatin1Char('|'), 0, 0).toLongLong() < b.section(QLatin1Char('|'), 0, 0).toLongLong();
        });
        EXPECT_EQ(everyRow(file), expected);
        file.close();

        // Read again, the filter applies to the new row as to every other: "New Item"
        // passes neither filter.
        ASSERT_TRUE(read([&] { tab()->reloadData(); }));
        bool shown = false;
        for (int row = 0; row < model()->rowCount(); ++row)
            shown = shown || model()->value(row, 0).toLongLong() == newKey;
        // Without a filter the new row has to show; with one it has to be gone.
        EXPECT_EQ(shown, !*c.like);
        if (*c.like) {
            // Filters are kept per table name, so this one would otherwise still apply when the
            // next case shows the same table.
            ASSERT_TRUE(read([&] { bar()->onClearFilter(); }));
        }
        TestSupport::pumpEvents(100);
    }

    // A WITHOUT ROWID table's new row that the filter hides cannot be read back by a
    // rowid: no editor opens on another row, and the user is told.
    tab()->setTable(nullptr);
    show(QStringLiteral("keyed"));
    condition(1, QStringLiteral("name"), QStringLiteral("like"), QStringLiteral("%a%"));
    ASSERT_TRUE(apply());
    // The loop has already added a row to keyed, so the check below is relative to this count.
    const qint64 rowsBefore = count(QStringLiteral("SELECT count(*) FROM keyed"));
    tab()->onDataSegment(SQLiteDataViewController::AddSegment);
    QMessageBox* alert = TestSupport::waitForAlert(doc->windowForSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), SQLiteDataViewController::NewRowNotShownMessage);
    // No editor may open, since what is typed would go to some other row.
    EXPECT_FALSE(table()->isEditingCell());
    TestSupport::pressAlertButton(alert, QStringLiteral("OK"));
    // The row was inserted all the same; the alert concerns showing it, not adding it.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM keyed")), rowsBefore + 1);
    // The row added in the loop was given a name, so the one NULL is the row just inserted.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM keyed WHERE name IS NULL")), 1);
}
