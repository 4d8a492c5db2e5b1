// The user-side grid model checked against drivers written here with plain SQL: a faithful
// one, which it must accept over many seeds, and faulty ones, each with one fault of the class
// the model is made to find, which it must catch and shrink. This proves the model can both
// pass and fail; the program's own driver is elsewhere.

#include "GridUserDatabase.h"
#include "GridUserRules.h"
#include "GridUserRunner.h"
#include "GridUserSchema.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace GridUserModel;

namespace {

enum class Fault
{
    None,
    NameRowByShownText,    // the Data tab names a table's row by the texts it shows
    EditEveryEqualViewRow, // a view's row is changed wherever the view holds the same values
    IgnoreTriggerChanges,  // after a change only the edited cell is updated in the grid
    DatesShiftedByYears,   // typed dates stored 31 calendar years back, shown 31 years on
    QueryKeyWithoutGuard,  // the Query tab writes through its key whatever number of rows it hits
    // The grid reads the table again after a change only where triggers or foreign keys may
    // have changed other rows, else it updates the edited cell (or drops the deleted row) in
    // place; rows are named by their key alone. Rows SQLite deletes by REPLACE stay shown, and
    // the next change of one lands on whichever row now holds its key.
    NoReadAfterReplace,
    // As NoReadAfterReplace, but every change names its row by its key and every value the
    // grid shows of it, and is refused where no row holds them any more: a stale grid, yet
    // nothing written wrong.
    StaleButGuarded,
    // A refused edit says SQLite's words alone ("datatype mismatch"), naming no column.
    BareRefusalWords,
};

// A grid as plain SQL gives it: a working copy, the rows with their stored values, the
// shown texts by the model's rules; every change names its row by what the file holds.
class PlainSqlGridDriver final : public GridUserDriver
{
public:
    explicit PlainSqlGridDriver(Fault fault = Fault::None, bool blankRowFirst = false)
        : m_fault(fault)
        , m_blankRowFirst(blankRowFirst)
    {
    }

    void open(const QString& path, const QByteArray& timeZone) override
    {
        m_original = path;
        m_zone = QTimeZone(timeZone);
        m_working = m_folder.filePath(QStringLiteral("working.sqlite"));
        QFile::remove(m_working);
        Database::copy(path, m_working);
        m_db = Database(m_working, false, true);
        m_schema = Schema::read(m_db);
        m_grid = Grid{};
    }
    void close() override
    {
        save();
        m_db = Database();
        m_grid = Grid{};
    }
    void setShowTimestampsAsDates(bool on) override { m_datesShown = on; }
    void showTable(const QString& name) override
    {
        m_grid = Grid{};
        m_grid.object = m_schema.find(name);
        for (int i = 0; m_grid.object && i < m_grid.object->columns.size(); ++i)
            m_grid.columns << i;
        read();
    }
    void runQuery(const QString& sql) override
    {
        static const QRegularExpression form(QStringLiteral("^SELECT (.*) FROM \"(.*)\"$"));
        const auto match = form.match(sql);
        m_grid = Grid{};
        m_grid.query = true;
        m_grid.object = m_schema.find(match.captured(2));
        if (!m_grid.object)
            return;
        if (match.captured(1) == QLatin1String("*")) {
            for (int i = 0; i < m_grid.object->columns.size(); ++i)
                m_grid.columns << i;
        } else {
            for (const QString& name : match.captured(1).split(QStringLiteral(", ")))
                m_grid.columns << m_grid.object->columnIndex(name.mid(1, name.size() - 2));
        }
        read();
    }
    QStringList columnTitles() override
    {
        QStringList titles;
        for (const int column : m_grid.columns)
            titles << m_grid.object->columns[column].name;
        return titles;
    }
    int rowCount() override { return int(m_grid.rows.size()); }
    QStringList shownRow(int row) override
    {
        QStringList texts;
        for (int c = 0; c < m_grid.columns.size(); ++c)
            texts << shownText(m_grid.rows[row].values[c], c);
        return texts;
    }

    Outcome editCell(int row, int column, const QString& typed, EditWay way) override
    {
        const ObjectInfo& object = *m_grid.object;
        const ColumnInfo& info = object.columns[m_grid.columns[column]];
        const StoredValue current = m_grid.rows[row].values[column];
        if (current.kind() == StoredValue::Kind::Blob || info.generated || (object.view && !object.insteadOfUpdate)
            || (m_grid.query && (!queryKeyed() || info.keyPosition > 0))
            || (way == EditWay::ValuePopover && current.kind() != StoredValue::Kind::Text))
            return {Outcome::Kind::ReadOnly, QStringLiteral("This cell cannot be edited.")};
        const bool sheet = way == EditWay::EditRowSheet;
        StoredValue value = Rules::written(typed, info, m_grid.query || sheet ? Rules::DateTyping::Loose : Rules::DateTyping::Strict,
                                           !sheet, m_zone)
                                .values.first();
        const QList<qint64> seconds = Rules::typedDateSeconds(typed, m_zone);
        if (m_fault == Fault::DatesShiftedByYears && !m_grid.query && Rules::isDateColumn(info) && !seconds.isEmpty())
            value = StoredValue::integer(QDateTime::fromSecsSinceEpoch(seconds.first() + Rules::secondsBefore2001, m_zone)
                                             .addYears(-31)
                                             .toSecsSinceEpoch());
        StoredRow binds{value};
        QString clause;
        if (const auto refusal = naming(row, &clause, &binds))
            return *refusal;
        Outcome outcome = write(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
                                    .arg(Database::quoted(object.name), Database::quoted(info.name), clause),
                                binds);
        if (outcome.kind == Outcome::Kind::Refused && m_fault != Fault::BareRefusalWords)
            outcome.words = QStringLiteral("The column %1 cannot take \"%2\": %3").arg(info.name, typed, outcome.words);
        if (outcome.kind == Outcome::Kind::Done && m_fault == Fault::IgnoreTriggerChanges) {
            m_grid.rows[row].values[column] = value;
        } else if (outcome.kind == Outcome::Kind::Done && patchesInPlace()) {
            // The edited row alone read back, by its handle (a key edited: the new key).
            GridRow& changed = m_grid.rows[row];
            const int edited = m_grid.columns[column];
            if (object.hasRowid() && edited == object.integerKey)
                changed.handle = StoredRow{value};
            else if (!object.hasRowid() && object.key.contains(edited))
                changed.handle[object.key.indexOf(edited)] = value;
            const StoredRow fresh = readRow(changed.handle);
            if (!fresh.isEmpty())
                changed.values = fresh;
        } else {
            read();
        }
        return outcome;
    }

    Outcome deleteRow(int row) override
    {
        const ObjectInfo& object = *m_grid.object;
        if (object.view && !object.insteadOfDelete)
            return {Outcome::Kind::Refused, QStringLiteral("The view's rows cannot be deleted.")};
        StoredRow binds;
        QString clause;
        if (const auto refusal = naming(row, &clause, &binds))
            return *refusal;
        const Outcome outcome = write(QStringLiteral("DELETE FROM %1 WHERE %2").arg(Database::quoted(object.name), clause), binds);
        if (outcome.kind == Outcome::Kind::Done && (m_fault == Fault::IgnoreTriggerChanges || patchesInPlace()))
            m_grid.rows.removeAt(row);
        else
            read();
        return outcome;
    }

    Outcome addRow(const QStringList& typed) override
    {
        const ObjectInfo& object = *m_grid.object;
        if (m_blankRowFirst && object.hasRowid()) {
            // "+" puts a blank row into the file at once; each typed cell is then one UPDATE
            // of it, and a refused cell leaves the row with the cells typed before it.
            QStringList blankNames, blankValues;
            for (int i = 0; i < object.columns.size(); ++i) {
                const ColumnInfo& column = object.columns[i];
                if (!column.generated && i != object.integerKey && column.notNull && !column.hasDefault) {
                    blankNames << Database::quoted(column.name);
                    blankValues << QStringLiteral("''");
                }
            }
            const QString blank = blankNames.isEmpty()
                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Database::quoted(object.name))
                : QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
                      .arg(Database::quoted(object.name), blankNames.join(QStringLiteral(", ")), blankValues.join(QStringLiteral(", ")));
            if (write(blank, {}, false).kind == Outcome::Kind::Done) {
                const StoredValue rowid = m_db.run(QStringLiteral("SELECT last_insert_rowid()")).rows.value(0).value(0);
                Outcome outcome;
                for (int i = 0; i < typed.size() && outcome.kind == Outcome::Kind::Done; ++i) {
                    if (typed[i].isEmpty())
                        continue;
                    const Rules::Written written = Rules::written(typed[i], object.columns[i], Rules::DateTyping::Strict, true, m_zone);
                    if (written.mayRefuse)
                        outcome = {Outcome::Kind::Refused, QStringLiteral("\"%1\" is not a date.").arg(typed[i])};
                    else
                        outcome = write(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                                            .arg(Database::quoted(object.name), Database::quoted(object.columns[i].name)),
                                        StoredRow{written.values.first(), rowid});
                }
                read();
                return outcome;
            }
        }
        QStringList names, marks;
        StoredRow values;
        for (int i = 0; i < typed.size(); ++i) {
            if (typed[i].isEmpty())
                continue;
            names << Database::quoted(object.columns[i].name);
            marks << QStringLiteral("?");
            values << Rules::written(typed[i], object.columns[i], Rules::DateTyping::Strict, true, m_zone).values.first();
        }
        const QString sql = names.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Database::quoted(object.name))
            : QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
                  .arg(Database::quoted(object.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        const Outcome outcome = write(sql, values, false);
        read();
        return outcome;
    }

    void sortBy(int column) override
    {
        m_grid.descending = column == m_grid.sortColumn && !m_grid.descending;
        m_grid.sortColumn = column;
        sort();
    }

    void outsideChange(const QString& sql) override
    {
        save();
        Database(m_original, false).execute(sql);
        m_db = Database();
        Database::copy(m_original, m_working);
        m_db = Database(m_working, false, true);
        read();
    }
    void save() override { Database::copy(m_working, m_original); }
    QString databaseToRead() override { return m_working; }

private:
    struct GridRow
    {
        StoredRow handle;
        StoredRow values;
    };
    struct Grid
    {
        bool query = false;
        const ObjectInfo* object = nullptr;
        QList<int> columns;
        QList<GridRow> rows;
        int sortColumn = -1;
        bool descending = false;
    };

    // NoReadAfterReplace, StaleButGuarded: the Data tab's table has no trigger and no foreign
    // key, so the change is taken to have reached its own row only.
    bool patchesInPlace() const
    {
        return (m_fault == Fault::NoReadAfterReplace || m_fault == Fault::StaleButGuarded) && !m_grid.query
            && !m_grid.object->view && !m_grid.object->hasTriggers && !m_grid.object->inForeignKey;
    }

    bool queryKeyed() const
    {
        if (m_grid.object->key.isEmpty())
            return false;
        return std::all_of(m_grid.object->key.begin(), m_grid.object->key.end(),
                           [&](int key) { return m_grid.columns.contains(key); });
    }

    QString shownText(const StoredValue& value, int column) const
    {
        if (value.kind() == StoredValue::Kind::Blob)
            return QStringLiteral("0x") + QString::fromLatin1(value.bytes().toHex().toUpper());
        const bool asDate = !m_grid.query && m_datesShown && Rules::isDateColumn(m_grid.object->columns[m_grid.columns[column]]);
        if (asDate && m_fault == Fault::DatesShiftedByYears && value.kind() == StoredValue::Kind::Integer)
            return QDateTime::fromSecsSinceEpoch(value.integerValue(), m_zone).addYears(31).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        return Rules::shown(value, asDate, m_zone).first();
    }

    // The WHERE clause that names grid row `row` (appending its parameters), or the refusal.
    std::optional<Outcome> naming(int row, QString* clause, StoredRow* binds) const
    {
        const ObjectInfo& object = *m_grid.object;
        const GridRow& gridRow = m_grid.rows[row];
        QStringList conditions;
        if (object.view) {
            for (int i = 0; i < object.columns.size(); ++i)
                conditions << Database::quoted(object.columns[i].name) + QStringLiteral(" IS ?");
            *clause = conditions.join(QStringLiteral(" AND "));
            const auto count = m_db.run(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(Database::quoted(object.name), *clause),
                                        gridRow.values);
            if (count.rows.value(0).value(0).integerValue() > 1 && m_fault != Fault::EditEveryEqualViewRow)
                return Outcome{Outcome::Kind::Refused, QStringLiteral("The row matches more than one row of the view.")};
            *binds += gridRow.values;
            return std::nullopt;
        }
        if (m_grid.query) {
            for (const int key : object.key) {
                conditions << Database::quoted(object.columns[key].name) + QStringLiteral(" IS ?");
                *binds << gridRow.values[m_grid.columns.indexOf(key)];
            }
        } else if (m_fault == Fault::NameRowByShownText) {
            QList<int> named = object.key;
            for (int i = 0; named.isEmpty() && i < object.columns.size(); ++i)
                if (!object.columns[i].generated)
                    named << i;
            for (const int column : named) {
                conditions << Database::quoted(object.columns[column].name) + QStringLiteral(" = ?");
                *binds << StoredValue::text(shownText(gridRow.values[column], column));
            }
        } else if (object.hasRowid()) {
            conditions << QStringLiteral("rowid = ?");
            *binds += gridRow.handle;
        } else {
            for (const int key : object.key)
                conditions << Database::quoted(object.columns[key].name) + QStringLiteral(" IS ?");
            *binds += gridRow.handle;
        }
        if (m_fault == Fault::StaleButGuarded && !m_grid.query) {
            for (int c = 0; c < m_grid.columns.size(); ++c) {
                conditions << Database::quoted(object.columns[m_grid.columns[c]].name) + QStringLiteral(" IS ?");
                *binds << gridRow.values[c];
            }
        }
        *clause = conditions.join(QStringLiteral(" AND "));
        return std::nullopt;
    }

    // Runs one change; a table's change must hit exactly one row, else it is undone.
    Outcome write(const QString& sql, const StoredRow& binds, bool oneRow = true)
    {
        m_db.execute(QStringLiteral("SAVEPOINT grid_change"));
        const auto result = m_db.run(sql, binds);
        const bool guarded = oneRow && !m_grid.object->view
            && !(m_grid.query && m_fault == Fault::QueryKeyWithoutGuard);
        QString refusal = result.ok ? QString() : result.error;
        if (refusal.isEmpty() && guarded && result.changes != 1)
            refusal = QStringLiteral("%1 rows would have changed.").arg(result.changes);
        if (!refusal.isEmpty()) {
            m_db.execute(QStringLiteral("ROLLBACK TO grid_change; RELEASE grid_change"));
            return {Outcome::Kind::Refused, refusal};
        }
        m_db.execute(QStringLiteral("RELEASE grid_change"));
        return {};
    }

    // The grid's values of the table's row named by `handle` (rowid or key); empty where none.
    StoredRow readRow(const StoredRow& handle) const
    {
        const ObjectInfo& object = *m_grid.object;
        QStringList select, conditions;
        for (const int column : m_grid.columns)
            select << Database::quoted(object.columns[column].name);
        if (object.hasRowid())
            conditions << QStringLiteral("rowid = ?");
        else
            for (const int key : object.key)
                conditions << Database::quoted(object.columns[key].name) + QStringLiteral(" IS ?");
        const auto result = m_db.run(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                         .arg(select.join(QStringLiteral(", ")), Database::quoted(object.name),
                                              conditions.join(QStringLiteral(" AND "))),
                                     handle);
        return result.rows.size() == 1 ? result.rows.first() : StoredRow{};
    }

    void read()
    {
        m_grid.rows.clear();
        const ObjectInfo* object = m_grid.object;
        if (!object)
            return;
        QStringList select;
        if (object->hasRowid())
            select << QStringLiteral("rowid");
        else if (!object->view)
            for (const int key : object->key)
                select << Database::quoted(object->columns[key].name);
        const int handles = int(select.size());
        for (const int column : m_grid.columns)
            select << Database::quoted(object->columns[column].name);
        const auto result = m_db.run(QStringLiteral("SELECT %1 FROM %2").arg(select.join(QStringLiteral(", ")), Database::quoted(object->name)));
        for (const StoredRow& row : result.rows)
            m_grid.rows << GridRow{row.mid(0, handles), row.mid(handles)};
        sort();
    }

    void sort()
    {
        const int c = m_grid.sortColumn;
        if (c < 0)
            return;
        std::stable_sort(m_grid.rows.begin(), m_grid.rows.end(), [&](const GridRow& a, const GridRow& b) {
            if (const auto order = Rules::compareStored(a.values[c], b.values[c]))
                return *order < 0;
            return shownText(a.values[c], c) < shownText(b.values[c], c);
        });
        if (m_grid.descending)
            std::reverse(m_grid.rows.begin(), m_grid.rows.end());
    }

    Fault m_fault;
    bool m_blankRowFirst = false;
    QTemporaryDir m_folder;
    QString m_original;
    QString m_working;
    Database m_db;
    Schema m_schema;
    QTimeZone m_zone;
    bool m_datesShown = false;
    Grid m_grid;
};

TEST(GridUserModelRules, ShowsAndWritesDatesAsSecondsSince2001)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone adelaide("Australia/Adelaide");
    EXPECT_EQ(Rules::dateText(0, QTimeZone::utc()), QStringLiteral("2001/01/01 00:00:00"));
    EXPECT_EQ(Rules::dateText(0, berlin), QStringLiteral("2001/01/01 01:00:00"));
    struct Case
    {
        const char* typed;
        QTimeZone zone;
        QList<qint64> seconds;
    };
    const QList<Case> cases{
        {"2024/01/02 03:04:05", QTimeZone::utc(), {725857445}},
        {"2024-01-02 03:04:05", QTimeZone::utc(), {725857445}},
        {"2024/02/29 12:00:00", berlin, {730897200}},
        {"2024/10/27 02:30:00", berlin, {751681800, 751685400}}, // the hour that comes twice
        {"2024/03/31 02:30:00", berlin, {}},                      // the hour that never comes
        {"2024/04/07 02:45:00", adelaide, {734112900, 734116500}},
        {"2024/02/30 12:00:00", QTimeZone::utc(), {}},
        {"soon", QTimeZone::utc(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rules::typedDateSeconds(QString::fromLatin1(c.typed), c.zone), c.seconds) << c.typed;
        for (const qint64 second : c.seconds)
            EXPECT_EQ(Rules::dateText(second, c.zone), QString::fromLatin1(c.typed).replace(QLatin1Char('-'), QLatin1Char('/')));
    }
}

TEST(GridUserModelSelfCheck, AcceptsAFaithfulDriver)
{
    PlainSqlGridDriver driver;
    Runner runner(driver);
    const RunReport report = runner.run(1, 120);
    EXPECT_FALSE(report.differs) << report.text.toStdString();
    EXPECT_EQ(report.sequences, 120);
    EXPECT_GT(report.steps, 120 * 12);
}

TEST(GridUserModelSelfCheck, AcceptsAFaithfulDriverOverReplaceAndDefaultTables)
{
    for (const bool blankRowFirst : {false, true}) {
        PlainSqlGridDriver driver(Fault::None, blankRowFirst);
        RunnerOptions options;
        options.focus = Focus::Replace;
        Runner runner(driver, options);
        const RunReport report = runner.run(blankRowFirst ? 501 : 1, 100);
        EXPECT_FALSE(report.differs) << report.text.toStdString();
        EXPECT_EQ(report.sequences, 100);
    }
}

// A grid that keeps rows SQLite replaced away: caught at once where the grid must show the
// file, and by the change that lands on the wrong row where it may keep stale rows.
TEST(GridUserModelSelfCheck, CatchesAGridThatKeepsReplacedRowsAndWritesByKeyAlone)
{
    for (const bool staleRowsAllowed : {false, true}) {
        PlainSqlGridDriver driver(Fault::NoReadAfterReplace);
        RunnerOptions options;
        options.focus = Focus::Replace;
        options.staleRowsAllowed = staleRowsAllowed;
        Runner runner(driver, options);
        const RunReport report = runner.run(1, 200);
        ASSERT_TRUE(report.differs) << "no difference in " << report.sequences << " sequences";
        std::cout << report.text.toStdString() << "\n(after " << report.sequences << " sequences)\n";
        EXPECT_LE(report.keptSteps.size(), 8) << report.text.toStdString();
        if (staleRowsAllowed)
            EXPECT_NE(report.text.indexOf(QStringLiteral("no longer in the file")), -1) << report.text.toStdString();
        else
            EXPECT_NE(report.text.indexOf(QStringLiteral("which no row of the file gives")), -1) << report.text.toStdString();
    }
}

// RuleStaleRow: a grid that keeps rows SQLite replaced away, but refuses every change of a row
// whose shown values the file no longer holds, writes nothing wrong; it is accepted where the
// grid may keep stale rows, and caught where it must show the file.
TEST(GridUserModelSelfCheck, AcceptsAStaleGridThatRefusesStaleRowsOnlyWhereStaleRowsAreAllowed)
{
    PlainSqlGridDriver driver(Fault::StaleButGuarded);
    RunnerOptions options;
    options.focus = Focus::Replace;
    options.staleRowsAllowed = true;
    Runner lenient(driver, options);
    const RunReport accepted = lenient.run(1, 100);
    EXPECT_FALSE(accepted.differs) << accepted.text.toStdString();
    options.staleRowsAllowed = false;
    Runner strict(driver, options);
    const RunReport caught = strict.run(1, 200);
    EXPECT_TRUE(caught.differs) << "no difference in " << caught.sequences << " sequences";
}

// RuleKeyRefusalNamesColumn, where asked for: refusals that name the column pass, SQLite's
// words alone are caught.
TEST(GridUserModelSelfCheck, JudgesTheWordsOfAnIntegerKeysRefusalWhereAsked)
{
    RunnerOptions options;
    options.keyRefusalNamesColumn = true;
    PlainSqlGridDriver naming;
    const RunReport accepted = Runner(naming, options).run(1, 80);
    EXPECT_FALSE(accepted.differs) << accepted.text.toStdString();
    PlainSqlGridDriver bare(Fault::BareRefusalWords);
    const RunReport caught = Runner(bare, options).run(1, 400);
    ASSERT_TRUE(caught.differs) << "no difference in " << caught.sequences << " sequences";
    EXPECT_NE(caught.text.indexOf(QStringLiteral("does not name the column")), -1) << caught.text.toStdString();
    EXPECT_LE(caught.keptSteps.size(), 8) << caught.text.toStdString();
    options.keyRefusalNamesColumn = false;
    EXPECT_FALSE(Runner(bare, options).run(1, 80).differs);
}

TEST(GridUserModelSelfCheck, AcceptsADriverWhosePlusInsertsABlankRowFirst)
{
    PlainSqlGridDriver driver(Fault::None, true);
    Runner runner(driver);
    const RunReport report = runner.run(201, 120);
    EXPECT_FALSE(report.differs) << report.text.toStdString();
    EXPECT_EQ(report.sequences, 120);
}

struct FaultCase
{
    const char* name;
    Fault fault;
};

class GridUserModelCatches : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(GridUserModelCatches, AFaultyDriverAndShrinksIt)
{
    PlainSqlGridDriver driver(GetParam().fault);
    Runner runner(driver);
    const RunReport report = runner.run(1, 400);
    ASSERT_TRUE(report.differs) << "no difference in " << report.sequences << " sequences";
    std::cout << report.text.toStdString() << "\n(after " << report.sequences << " sequences)\n";
    EXPECT_LE(report.keptSteps.size(), 8) << report.text.toStdString();
    EXPECT_NE(report.text.indexOf(QStringLiteral("seed %1,").arg(report.seed)), -1);
    EXPECT_TRUE(runner.replay(report.seed, report.keptSteps).differs);
}

INSTANTIATE_TEST_SUITE_P(Faults, GridUserModelCatches,
                         ::testing::Values(FaultCase{"NameRowByShownText", Fault::NameRowByShownText},
                                           FaultCase{"EditEveryEqualViewRow", Fault::EditEveryEqualViewRow},
                                           FaultCase{"IgnoreTriggerChanges", Fault::IgnoreTriggerChanges},
                                           FaultCase{"DatesShiftedByYears", Fault::DatesShiftedByYears},
                                           FaultCase{"QueryKeyWithoutGuard", Fault::QueryKeyWithoutGuard}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
