// The Data tab against a model: seeded sequences of what a user does in a real document
// window (sort, filter, clear, add, edit through the cell editor, delete, save, read
// again, switch tables and back) on small tables of every key kind and value kind. The
// same intended change goes through plain SQL on a second file (the oracle), the row the
// user pointed at found there by the values the grid showed for it. After each step the
// working copy and the oracle hold the same rows, value for value with their storage
// classes, and the grid shows what a SELECT of the filter and the sort gives on them, with
// a row just added that the filter hides shown last until the rows are read again.
//
// TABULO_MODEL_SEED (first seed) and TABULO_MODEL_SEQUENCES (how many, per shard) run
// other seeds; scripts/data-tab-model.sh runs any number and prints the first sequence
// that differs, shrunk.
#include "AlertTestSupport.h"
#include "DocumentWindowFixture.h"
#include "FilterRowsEditor.h"
#include "GridActs.h"
#include "HeaderClick.h"
#include "SQLiteConnection.h"
#include "SQLiteDataFilterBar.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentSaver.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableTrigger.h"
#include "SQLiteTestFiles.h"
#include "EditRowWindowController.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>

namespace {

const char* const Schema = R"(
    CREATE TABLE ipk(id INTEGER PRIMARY KEY, name TEXT, n REAL, d DATETIME);
    CREATE TABLE plain(a, b TEXT, c INT);
    CREATE TABLE wr(k1 TEXT, k2 INT, v, PRIMARY KEY(k1, k2)) WITHOUT ROWID;
    CREATE TABLE c1(a TEXT COLLATE NOCASE NOT NULL, x TEXT);
    CREATE UNIQUE INDEX c1_a ON c1(a COLLATE BINARY);
    CREATE TABLE c2(k TEXT COLLATE NOCASE, x, PRIMARY KEY(k COLLATE BINARY)) WITHOUT ROWID;
    CREATE TABLE rk(k REAL PRIMARY KEY, v TEXT);
    CREATE TABLE mk(k PRIMARY KEY, v);
    CREATE TABLE dt(id INTEGER PRIMARY KEY, d DATE, t TIMESTAMP, s);
    CREATE TABLE g(id INTEGER PRIMARY KEY, v TEXT, w);
    CREATE VIEW gv AS SELECT id, v, w FROM g;
    CREATE TRIGGER gv_insert INSTEAD OF INSERT ON gv BEGIN INSERT INTO g(id, v, w) VALUES (new.id, new.v, new.w); END;
    CREATE TRIGGER gv_update INSTEAD OF UPDATE ON gv
        BEGIN UPDATE g SET id = new.id, v = new.v, w = new.w WHERE id = old.id; END;
    CREATE TRIGGER gv_delete INSTEAD OF DELETE ON gv BEGIN DELETE FROM g WHERE id = old.id; END;
)";

// The tables the sequences work on, and the base tables compared after each step.
const QStringList Shown{"ipk", "plain", "wr", "c1", "c2", "rk", "mk", "dt", "gv"};
const QStringList Stored{"ipk", "plain", "wr", "c1", "c2", "rk", "mk", "dt", "g"};

// Values as SQL literals, for the rows a sequence starts with.
const QStringList AnyLiterals{"NULL", "0", "1", "-7", "2.5", "1e3", "'1'", "'a'", "'A'", "'Key'", "'KEY'", "'b c'",
                              "''", "'é'", "x'00'", "x'0102'", "'2024-01-02 03:04:05'", "'not a date'"};
const QStringList TextLiterals{"'a'", "'A'", "'Key'", "'KEY'", "'key'", "'b c'", "''", "'é'", "'10'", "'9'"};
const QStringList NumberLiterals{"0", "1", "2", "-7", "2.5", "3.25", "100"};
const QStringList DateLiterals{"NULL", "'2024-01-02 03:04:05'", "'1999-12-31 23:59:59'", "'not a date'", "725943845",
                               "-31536001", "1.5", "'2024-01-02'"};

// What the user types into a cell.
const QStringList Typed{"0", "7", "-3", "2.5", "x", "Key", "KEY", "key", "NULL", "abc", "10", "1", "é", "a b", "9"};
// Into a date column: numbers, and a word that is no date (which is refused).
const QStringList TypedDates{"12", "-5", "abc"};

// Columns of each table the filter and the sort may use, as the user picks them.
struct Op
{
    const char* title;
    const char* sql; // the condition with %1 for the column
};
const Op Operators[] = {
    {"like", "%1 LIKE :v"},
    {"is", "%1 = :v"},
    {"is not", "%1 != :v"},
    {"is less than", "CAST(%1 AS REAL) < :v"},
    {"is less than or equal to", "CAST(%1 AS REAL) <= :v"},
    {"is greater than", "CAST(%1 AS REAL) > :v"},
    {"is greater than or equal to", "CAST(%1 AS REAL) >= :v"},
};
const QStringList FilterValues{"a%", "%e%", "1", "2.5", "Key", "0", "%", "b c", "10"};

enum class Kind { Sort, Filter, Clear, Add, Edit, EditLeftOpen, Delete, Save, Reload, Switch, Sheet };

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Sort: return "sort";
    case Kind::Filter: return "filter";
    case Kind::Clear: return "clear";
    case Kind::Add: return "add";
    case Kind::Edit: return "edit";
    case Kind::EditLeftOpen: return "edit-left-open";
    case Kind::Delete: return "delete";
    case Kind::Save: return "save";
    case Kind::Reload: return "reload";
    case Kind::Switch: return "switch";
    case Kind::Sheet: return "edit-row-sheet";
    }
    return "?";
}

// One step, its choices kept as plain numbers so that a step replays (shrunk or not) on
// whatever rows are there: a row pick is taken modulo the rows shown.
struct Action
{
    Kind kind = Kind::Reload;
    quint32 row = 0;
    quint32 row2 = 0;
    quint32 column = 0;
    quint32 choice = 0; // operator, typed value, table, or order
    quint32 value = 0;
};

struct Sequence
{
    quint32 seed = 0;
    QString startTable;
    QStringList setup; // the INSERTs the tables start with
    QList<Action> actions;
};

QString literalPick(QRandomGenerator& random, const QStringList& pool)
{
    return pool.at(int(random.bounded(quint32(pool.size()))));
}

// The rows a sequence starts with: a few a table, duplicates and clashes allowed (the
// clashes are ignored as SQLite refuses them).
QStringList setupFor(QRandomGenerator& random)
{
    QStringList statements;
    const auto rows = [&](const QString& table, int most, const std::function<QString()>& row) {
        const int count = int(random.bounded(quint32(most + 1)));
        for (int i = 0; i < count; ++i)
            statements << QStringLiteral("INSERT OR IGNORE INTO %1 VALUES (%2)").arg(table, row());
    };
    const auto any = [&] { return literalPick(random, AnyLiterals); };
    const auto text = [&] { return literalPick(random, TextLiterals); };
    const auto number = [&] { return literalPick(random, NumberLiterals); };
    const auto date = [&] { return literalPick(random, DateLiterals); };
    rows(QStringLiteral("ipk"), 6, [&] {
        return QStringList{random.bounded(3) == 0 ? QStringLiteral("NULL") : QString::number(random.bounded(1, 9)), any(),
                           number(), date()}
            .join(QLatin1Char(','));
    });
    rows(QStringLiteral("plain"), 6, [&] {
        // Identical rows are likely.
        return QStringList{random.bounded(2) ? QStringLiteral("1") : any(), random.bounded(2) ? QStringLiteral("'x'") : text(),
                           random.bounded(2) ? QStringLiteral("NULL") : number()}
            .join(QLatin1Char(','));
    });
    rows(QStringLiteral("wr"), 6, [&] { return QStringList{text(), number(), any()}.join(QLatin1Char(',')); });
    rows(QStringLiteral("c1"), 5, [&] { return QStringList{text(), any()}.join(QLatin1Char(',')); });
    rows(QStringLiteral("c2"), 5, [&] { return QStringList{text(), any()}.join(QLatin1Char(',')); });
    rows(QStringLiteral("rk"), 5, [&] { return QStringList{number(), text()}.join(QLatin1Char(',')); });
    rows(QStringLiteral("mk"), 5, [&] { return QStringList{any(), any()}.join(QLatin1Char(',')); });
    rows(QStringLiteral("dt"), 5, [&] {
        return QStringList{QStringLiteral("NULL"), date(), date(), any()}.join(QLatin1Char(','));
    });
    rows(QStringLiteral("g"), 5, [&] { return QStringList{QString::number(random.bounded(1, 9)), text(), any()}.join(QLatin1Char(',')); });
    return statements;
}

Sequence generate(quint32 seed, int length)
{
    QRandomGenerator random(seed);
    Sequence sequence;
    sequence.seed = seed;
    sequence.setup = setupFor(random);
    sequence.startTable = Shown.at(int(random.bounded(quint32(Shown.size()))));
    static const std::pair<Kind, int> weights[] = {
        {Kind::Sort, 3},   {Kind::Filter, 2}, {Kind::Clear, 1},  {Kind::Add, 1},    {Kind::Edit, 6},
        {Kind::EditLeftOpen, 1}, {Kind::Delete, 2}, {Kind::Save, 1}, {Kind::Reload, 1}, {Kind::Switch, 1},
        {Kind::Sheet, 2},
    };
    int total = 0;
    for (const auto& [kind, weight] : weights)
        total += weight;
    for (int i = 0; i < length; ++i) {
        int pick = int(random.bounded(quint32(total)));
        Action action;
        for (const auto& [kind, weight] : weights) {
            if (pick < weight) {
                action.kind = kind;
                break;
            }
            pick -= weight;
        }
        action.row = random.generate();
        action.row2 = random.generate();
        action.column = random.generate();
        action.choice = random.generate();
        action.value = random.generate();
        sequence.actions << action;
    }
    return sequence;
}

// A value with its storage class, as text: NULL, integer, real, text or blob.
QString typed(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return QStringLiteral("integer:") + QString::number(value.toLongLong());
    case QMetaType::Double:
        return QStringLiteral("real:") + QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        return QStringLiteral("blob:") + QString::fromLatin1(value.toByteArray().toHex());
    default:
        return QStringLiteral("text:'") + value.toString() + QLatin1Char('\'');
    }
}

using Row = QVariantList;

QString typedRow(const Row& row)
{
    QStringList cells;
    for (const QVariant& value : row)
        cells << typed(value);
    return QLatin1Char('(') + cells.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList typedRows(const QList<Row>& rows)
{
    QStringList texts;
    for (const Row& row : rows)
        texts << typedRow(row);
    return texts;
}

// SQLite's order of two values under BINARY: NULL, numbers, texts, blobs.
int rank(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return 1;
    case QMetaType::QByteArray:
        return 3;
    default:
        return 2;
    }
}

int sqliteCompare(const QVariant& a, const QVariant& b)
{
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1: {
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double)
            return a.toLongLong() < b.toLongLong() ? -1 : a.toLongLong() > b.toLongLong() ? 1 : 0;
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case 2: {
        const QByteArray x = a.toString().toUtf8();
        const QByteArray y = b.toString().toUtf8();
        return x < y ? -1 : y < x ? 1 : 0;
    }
    default: {
        const QByteArray x = a.toByteArray();
        const QByteArray y = b.toByteArray();
        return x < y ? -1 : y < x ? 1 : 0;
    }
    }
}

QList<Row> readRows(SQLiteConnection& database, const QString& sql, const QVariantMap& parameters = {})
{
    QList<Row> rows;
    auto cursor = database.executeQuery(sql, parameters);
    while (cursor && cursor->next()) {
        Row row;
        for (int column = 0; column < cursor->columnCount(); ++column)
            row << cursor->value(column);
        rows << row;
    }
    return rows;
}

// The rows of a base table as a sorted list of typed texts.
QStringList contents(SQLiteConnection& database, const QString& table)
{
    QStringList rows = typedRows(readRows(database, QStringLiteral("SELECT * FROM %1").arg(table)));
    rows.sort();
    return rows;
}

QStringList differenceOf(const QStringList& after, QStringList before)
{
    QStringList added;
    for (const QString& row : after) {
        const qsizetype at = before.indexOf(row);
        if (at >= 0)
            before.removeAt(at);
        else
            added << row;
    }
    return added;
}

// The condition that finds a row by every value shown, storage class included.
QString matchAll(const QStringList& columns, const Row& row, QVariantMap* parameters)
{
    QStringList terms;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString column = SQLiteTable::escapeTableNamed(columns.at(i));
        const QVariant& value = row.at(i);
        if (!value.isValid() || value.isNull()) {
            terms << column + QStringLiteral(" IS NULL");
            continue;
        }
        const QString name = QStringLiteral("m%1").arg(i);
        terms << QStringLiteral("(%1 = :%2 COLLATE BINARY AND typeof(%1) = typeof(:%2))").arg(column, name);
        parameters->insert(name, value);
    }
    return terms.join(QStringLiteral(" AND "));
}

struct Outcome
{
    bool differs = false;
    QString what;
};

// What the grid should show: rows in groups whose order among themselves is free (the
// rows a sort found equal, or all rows of an unsorted read).
struct ExpectedGrid
{
    QList<Row> rows;
    QList<int> groups;
};

class DataTabModel : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("model.sqlite"));
        oraclePath = dir.filePath(QStringLiteral("oracle.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, QString::fromUtf8(Schema)));
        ASSERT_TRUE(SQLiteTestFiles::runScript(oraclePath, QString::fromUtf8(Schema)));
        openInWindow(path);
        doc->onData();
        QApplication::processEvents();
        working = std::make_unique<SQLiteConnection>(doc->tempDatabasePath());
        ASSERT_TRUE(working->open());
        oracle = std::make_unique<SQLiteConnection>(oraclePath);
        ASSERT_TRUE(oracle->open());
        // The oracle's file needs no care for a crash; its every statement would else wait
        // for the disk.
        ASSERT_TRUE(oracle->executeUpdate(QStringLiteral("PRAGMA synchronous = OFF")));
        ASSERT_TRUE(working->executeUpdate(QStringLiteral("PRAGMA synchronous = OFF")));
    }

    void TearDown() override
    {
        dismissAlerts();
        working.reset();
        oracle.reset();
        DocumentWindowFixture::TearDown();
    }

    [[nodiscard]] SQLiteDataViewController* tab() const { return doc->dataViewController(); }
    [[nodiscard]] SQLiteDataFilterBar* bar() const { return tab()->filterBar(); }
    [[nodiscard]] VTResultSetTableModel* model() const { return tab()->grid()->model(); }
    [[nodiscard]] VTResultsTableView* grid() const { return tab()->grid()->resultsTableView(); }

    // Waits for a read the step started, if any; true when one was shown.
    bool readAfterStep(QSignalSpy& shown)
    {
        TestSupport::pumpUntil([&] { return !tab()->isReading(); }, 20000);
        QApplication::processEvents();
        return !shown.isEmpty();
    }

    // Runs `action` and waits for the read it starts (true when one came).
    bool read(const std::function<void()>& action)
    {
        QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
        action();
        return TestSupport::pumpUntil([&] { return !shown.isEmpty(); });
    }

    // Presses OK on every alert up; answers whether there was one.
    bool dismissAlerts()
    {
        bool any = false;
        for (int round = 0; round < 5; ++round) {
            QMessageBox* box = nullptr;
            for (QMessageBox* each : doc->windowForSheet()->findChildren<QMessageBox*>())
                if (each->isVisible())
                    box = each;
            if (!box)
                break;
            any = true;
            const QList<QAbstractButton*> buttons = box->buttons();
            if (!buttons.isEmpty())
                buttons.first()->click();
            QApplication::processEvents();
        }
        return any;
    }

    [[nodiscard]] QStringList columnsOf(const QString& table) const
    {
        QStringList names;
        for (const Row& row : readRows(*oracle, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
            names << row.first().toString();
        return names;
    }

    [[nodiscard]] QString declaredType(const QString& table, const QString& column) const
    {
        const QList<Row> rows = readRows(*oracle, QStringLiteral("SELECT type FROM pragma_table_info('%1') WHERE name = '%2'")
                                                      .arg(table, column));
        return rows.isEmpty() ? QString() : rows.first().first().toString();
    }

    [[nodiscard]] bool nullable(const QString& table, const QString& column) const
    {
        const QList<Row> rows = readRows(
            *oracle, QStringLiteral("SELECT \"notnull\" FROM pragma_table_info('%1') WHERE name = '%2'").arg(table, column));
        return rows.isEmpty() || rows.first().first().toLongLong() == 0;
    }

    // The rows the grid shows, in order, without the rowid it may carry.
    [[nodiscard]] QList<Row> shownRows() const
    {
        QList<Row> rows;
        const int columns = model()->columnCount();
        for (qsizetype row = 0; row < model()->availableRowCount(); ++row) {
            Row values;
            for (int column = 0; column < columns; ++column)
                values << model()->value(row, column);
            rows << values;
        }
        return rows;
    }

    // The oracle's rows for the table shown under the filter and the sort.
    ExpectedGrid selectExpected()
    {
        QString sql = QStringLiteral("SELECT * FROM %1").arg(current);
        QVariantMap parameters;
        if (filter) {
            sql += QStringLiteral(" WHERE ") + QString::fromLatin1(filter->sql).arg(SQLiteTable::escapeTableNamed(filter->column));
            parameters.insert(QStringLiteral("v"), filter->value);
        }
        ExpectedGrid expected;
        expected.rows = readRows(*oracle, sql, parameters);
        expected.groups = QList<int>(expected.rows.size(), 0);
        if (sortColumn >= 0)
            sortExpected(expected);
        return expected;
    }

    void sortExpected(ExpectedGrid& expected) const
    {
        QList<int> order(expected.rows.size());
        std::iota(order.begin(), order.end(), 0);
        const int column = sortColumn;
        const bool ascending = sortAscending;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int compared = sqliteCompare(expected.rows.at(a).value(column), expected.rows.at(b).value(column));
            return ascending ? compared < 0 : compared > 0;
        });
        ExpectedGrid sorted;
        int group = -1;
        for (qsizetype i = 0; i < order.size(); ++i) {
            const Row& row = expected.rows.at(order.at(i));
            if (i == 0 || sqliteCompare(sorted.rows.constLast().value(column), row.value(column)) != 0)
                ++group;
            sorted.rows << row;
            sorted.groups << group;
        }
        expected = sorted;
    }

    // The first difference between the working copy, the oracle and the grid, if any.
    Outcome check(const QString& step)
    {
        for (const QString& table : Stored) {
            const QStringList mine = contents(*working, table);
            const QStringList theirs = contents(*oracle, table);
            if (mine != theirs)
                return {true, QStringLiteral("after %1: table %2 holds\n  %3\nbut the oracle holds\n  %4")
                                  .arg(step, table, mine.join(QStringLiteral("\n  ")), theirs.join(QStringLiteral("\n  ")))};
        }
        const QList<Row> shown = shownRows();
        const QStringList shownTexts = typedRows(shown);
        const QStringList expectedTexts = typedRows(expected.rows);
        bool same = shown.size() == expected.rows.size();
        for (qsizetype from = 0; same && from < expected.rows.size();) {
            qsizetype to = from;
            while (to < expected.rows.size() && expected.groups.at(to) == expected.groups.at(from))
                ++to;
            QStringList a = shownTexts.mid(from, to - from);
            QStringList b = expectedTexts.mid(from, to - from);
            a.sort();
            b.sort();
            same = a == b;
            from = to;
        }
        if (!same)
            return {true, QStringLiteral("after %1: the grid of %2 shows\n  %3\nbut should show\n  %4")
                              .arg(step, current, shownTexts.join(QStringLiteral("\n  ")),
                                   expectedTexts.join(QStringLiteral("\n  ")))};
        // Rows the model leaves in any order among themselves are where the grid put them.
        expected.rows = shown;
        return {};
    }

    // Shows `name` as the user does, by picking it.
    bool showTable(const QString& name)
    {
        // The read of a table picked in the tree also settles the grid a moment later
        // (scroll and selection), which says nothing of its rows: the plain read is enough.
        const bool came = read([&] {
            tab()->setTable(doc->tableFromTableName(name));
            tab()->reloadData();
        });
        current = name;
        sortColumn = -1;
        const auto found = filters.find(name);
        filter = found == filters.end() ? std::nullopt : std::optional<Filter>(found->second);
        expected = selectExpected();
        return came;
    }

    // Back to the rows a sequence starts with, in both files, and its table shown.
    void start(const Sequence& sequence)
    {
        dismissAlerts();
        tab()->setTable(nullptr);
        tab()->reloadData();
        tab()->restoredFromVersions();
        filters.clear();
        for (SQLiteConnection* database : {working.get(), oracle.get()}) {
            // One transaction: a commit a statement would wait for the disk each time.
            database->executeUpdate(QStringLiteral("BEGIN"));
            for (const QString& table : Stored)
                database->executeUpdate(QStringLiteral("DELETE FROM %1").arg(table));
            for (const QString& statement : sequence.setup)
                database->executeUpdate(statement);
            database->executeUpdate(QStringLiteral("COMMIT"));
        }
        showTable(sequence.startTable);
    }

    // Applies the grid's filter of one condition.
    void applyFilter(const QString& column, const Op& op, const QString& value)
    {
        FilterRowsEditor* editor = bar()->filterPredicateEditor();
        if (bar()->filterView()->isHidden())
            bar()->onFilter();
        while (editor->numberOfRows() <= 1)
            editor->addRow();
        while (editor->numberOfRows() > 2)
            editor->removeRow(editor->numberOfRows() - 1);
        if (!editor->selectColumn(1, column) || !editor->selectOperator(1, QString::fromLatin1(op.title))) {
            ADD_FAILURE() << "the filter bar has no " << column.toStdString() << " " << op.title;
            return;
        }
        editor->setValueText(1, value);
        read([&] { bar()->onApplyFilter(); });
        Filter applied{column, op.sql, value};
        filter = applied;
        filters[current] = applied;
        expected = selectExpected();
    }

    // Types `text` into the cell the editor is open on (selecting what was there first).
    QLineEdit* openEditor(int row, int column)
    {
        const QModelIndex index = model()->index(row, column);
        grid()->scrollTo(index);
        grid()->setCurrentIndex(index);
        grid()->edit(index);
        QApplication::processEvents();
        return grid()->isEditingCell() ? openField() : nullptr;
    }

    // The cell editor shown, if any.
    [[nodiscard]] QLineEdit* openField() const
    {
        for (QLineEdit* field : grid()->viewport()->findChildren<QLineEdit*>()) {
            if (field->isVisible())
                return field;
        }
        return nullptr;
    }

    // The change the user means by typing `text` into `column` of the oracle row `before`
    // shown in table `table`: SQL on the oracle, and whether the program refuses it.
    struct Intent
    {
        bool runs = false;   // a statement is meant to run
        bool refused = false; // the program refuses it with an alert
        QString newRowText;  // the row as it then is (typed), when it changed
    };

    Intent editOracle(const QString& table, const Row& before, int column, const QString& text)
    {
        Intent intent;
        const QStringList columns = columnsOf(table);
        const QString name = columns.at(column);
        const QVariant old = before.at(column);
        const bool isNull = !old.isValid() || old.isNull();
        QVariant value = text;
        if (text == QLatin1String("NULL") && nullable(table, name))
            value = QVariant();
        // The same value as before writes nothing.
        const bool newNull = !value.isValid();
        if ((isNull && newNull) || (!isNull && !newNull && old.toString() == value.toString()))
            return intent;
        const QString type = declaredType(table, name);
        const bool dateColumn = type.compare(QLatin1String("datetime"), Qt::CaseInsensitive) == 0
                                || type.compare(QLatin1String("timestamp"), Qt::CaseInsensitive) == 0;
        if (dateColumn && !newNull) {
            bool isInteger = false;
            const qint64 integer = text.toLongLong(&isInteger);
            if (!isInteger || QString::number(integer) != text) {
                intent.refused = true; // a text that is no date
                return intent;
            }
        }
        intent.runs = true;
        const QStringList tableBefore = contents(*oracle, table);
        QVariantMap parameters;
        const QString match = matchAll(columns, before, &parameters);
        parameters.insert(QStringLiteral("new"), value);
        const QString target = table == QLatin1String("gv") || table == QLatin1String("wr") || table == QLatin1String("c2")
            ? match
            : QStringLiteral("rowid = (SELECT rowid FROM %1 WHERE %2 LIMIT 1)").arg(table, match);
        const bool ran = oracle->executeUpdate(
            QStringLiteral("UPDATE %1 SET %2 = :new WHERE %3").arg(table, SQLiteTable::escapeTableNamed(name), target),
            parameters);
        if (!ran) {
            intent.refused = true;
            return intent;
        }
        const QStringList added = differenceOf(contents(*oracle, table), tableBefore);
        if (!added.isEmpty())
            intent.newRowText = added.first();
        return intent;
    }

    // Deletes the oracle row shown as `row` of `table`.
    void deleteOracle(const QString& table, const Row& row)
    {
        QVariantMap parameters;
        const QString match = matchAll(columnsOf(table), row, &parameters);
        const QString target = table == QLatin1String("gv") || table == QLatin1String("wr") || table == QLatin1String("c2")
            ? match
            : QStringLiteral("rowid = (SELECT rowid FROM %1 WHERE %2 LIMIT 1)").arg(table, match);
        oracle->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, target), parameters);
    }

    // Edits a cell through its editor and checks the step; `leaveOpen` waits with the
    // editor open before Return, as a user who pauses does.
    Outcome edit(const Action& action, bool leaveOpen, const QString& step)
    {
        const int rows = int(model()->availableRowCount());
        const int columns = model()->columnCount();
        if (rows == 0 || columns == 0)
            return check(step + QStringLiteral(" (no row)"));
        const int row = int(action.row % quint32(rows));
        const int column = int(action.column % quint32(columns));
        const Row before = shownRows().at(row);
        const QStringList names = columnsOf(current);
        const QString type = declaredType(current == QLatin1String("gv") ? QStringLiteral("g") : current, names.at(column));
        const bool dateColumn = type.compare(QLatin1String("datetime"), Qt::CaseInsensitive) == 0
                                || type.compare(QLatin1String("timestamp"), Qt::CaseInsensitive) == 0;
        const QStringList& pool = dateColumn ? TypedDates : Typed;
        const QString text = pool.at(int(action.value % quint32(pool.size())));
        const QString described = QStringLiteral("%1 (row %2 %3, column %4, typed '%5')")
                                      .arg(step, QString::number(row), typedRow(before), names.at(column), text);
        QLineEdit* field = openEditor(row, column);
        const bool blob = before.at(column).typeId() == QMetaType::QByteArray;
        if (!field) {
            if (blob)
                return check(described + QStringLiteral(" [a blob opens no editor]"));
            return {true, described + QStringLiteral(": no editor opened (editing: %1)").arg(grid()->isEditingCell())};
        }
        field->selectAll();
        TestSupport::typeKeys(field, text);
        if (leaveOpen)
            TestSupport::pumpEvents(int(action.choice % 120));
        const Intent intent = editOracle(current, before, column, text);
        QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
        // A refusal must bring its alert; anything else must not have brought one.
        const auto alertShown = [] { return TestSupport::visibleMessageBox() != nullptr; };
        const bool alert = intent.refused ? TestSupport::pumpUntil(alertShown) : alertShown();
        dismissAlerts();
        // An edit the program reads again after (a row no longer there, a view's row, a
        // change a trigger carried further) shows the read.
        if (readAfterStep(shown)) {
            if (alert != intent.refused)
                return {true, described + (alert ? QStringLiteral(": refused, but the oracle took it")
                                                 : QStringLiteral(": taken, but the oracle refused it"))};
            expected = selectExpected();
            return check(described + QStringLiteral(" (read again)"));
        }
        if (alert != intent.refused)
            return {true, described + (alert ? QStringLiteral(": refused, but the oracle took it")
                                             : QStringLiteral(": taken, but the oracle refused it"))};
        if (intent.runs && !intent.refused && !intent.newRowText.isEmpty()) {
            // The row shown takes its new values in place.
            const QList<Row> after = shownRows();
            if (row < after.size() && typedRow(after.at(row)) == intent.newRowText)
                expected.rows[row] = after.at(row);
            else
                return {true, described + QStringLiteral(": the grid shows %1 where the row is now %2")
                                              .arg(row < after.size() ? typedRow(after.at(row)) : QStringLiteral("nothing"),
                                                   intent.newRowText)};
        }
        return check(described);
    }

    // Edits one value of the selected row in the edit-row sheet and saves it.
    Outcome sheetEdit(const Action& action, const QString& step)
    {
        const int rows = int(model()->availableRowCount());
        const int columns = model()->columnCount();
        if (rows == 0 || columns == 0 || !tab()->table()->acceptsChange(SQLiteTableTrigger::Event::Update))
            return check(step + QStringLiteral(" (nothing to edit)"));
        const int row = int(action.row % quint32(rows));
        const int column = int(action.column % quint32(columns));
        const Row before = shownRows().at(row);
        if (before.at(column).typeId() == QMetaType::QByteArray)
            return check(step + QStringLiteral(" (a blob)"));
        const QStringList names = columnsOf(current);
        const QString text = Typed.at(int(action.value % quint32(Typed.size())));
        const QString described = QStringLiteral("%1 (row %2 %3, column %4, typed '%5')")
                                      .arg(step, QString::number(row), typedRow(before), names.at(column), text);
        grid()->deselectAll();
        grid()->selectRowIndexes({row}, false);
        tab()->updateUIButtons();
        tab()->onDataSegment(SQLiteDataViewController::EditSegment);
        QPointer<EditRowWindowController> sheet = tab()->addRowWindowController();
        if (!sheet || !TestSupport::pumpUntil([&] { return !sheet->isLoading(); }))
            return {true, described + QStringLiteral(": no sheet")};
        if (sheet->columns().size() != names.size()) {
            sheet->onCancel();
            return {true, described + QStringLiteral(": the sheet shows %1 columns").arg(sheet->columns().size())};
        }
        TestSupport::typeIntoEditRowField(sheet, column, text);
        // The step is judged only where the sheet took the typing as meant: the one column,
        // holding the text typed.
        bool asMeant = true;
        for (const VTEditRowColumn& each : sheet->columns()) {
            const bool target = each.columnName == names.at(column);
            if (each.hasBeenModified != target
                || (target && each.columnCurrentValue.value_or(QVariant()) != QVariant(text)))
                asMeant = false;
        }
        if (!asMeant) {
            sheet->onCancel();
            QApplication::processEvents();
            return check(described + QStringLiteral(" [the sheet took the typing elsewhere: cancelled]"));
        }
        // The sheet writes what was typed as text: no NULL word, no date rule. A row of a
        // table without a primary key is named as the grid names it (its rowid, or a unique
        // index), a view's row by all its values, refused where they show twice.
        const QString table = current == QLatin1String("gv") ? QStringLiteral("g") : current;
        const bool hasKey = !readRows(*oracle, QStringLiteral("SELECT 1 FROM pragma_table_info('%1') WHERE pk > 0")
                                                   .arg(current))
                                 .isEmpty();
        bool refused = false;
        if (current == QLatin1String("gv")) {
            QVariantMap matching;
            const QString match = matchAll(names, before, &matching);
            const QList<Row> count =
                readRows(*oracle, QStringLiteral("SELECT count(*) FROM gv WHERE %1").arg(match), matching);
            refused = count.isEmpty() || count.first().first().toLongLong() != 1;
        }
        if (hasKey) {
            // The sheet names the row by its key values alone (NULL as IS NULL): a key that
            // several rows share names none, and the sheet says so.
            QStringList terms;
            QVariantMap keyValues;
            const QList<Row> keys =
                readRows(*oracle, QStringLiteral("SELECT name FROM pragma_table_info('%1') WHERE pk > 0").arg(current));
            for (const Row& key : keys) {
                const QString name = key.first().toString();
                const QString parameter = QStringLiteral("k%1").arg(terms.size());
                terms << QStringLiteral("%1 IS :%2 COLLATE BINARY").arg(SQLiteTable::escapeTableNamed(name), parameter);
                keyValues.insert(parameter, before.at(names.indexOf(name)));
            }
            const QList<Row> count = readRows(
                *oracle, QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(current, terms.join(QStringLiteral(" AND "))),
                keyValues);
            refused = count.isEmpty() || count.first().first().toLongLong() != 1;
            // A NULL in the key of a rowid table: the grid's rowid names the row instead.
            bool keyHasNull = false;
            for (const QVariant& value : keyValues)
                keyHasNull = keyHasNull || !value.isValid() || value.isNull();
            if (keyHasNull && current != QLatin1String("wr") && current != QLatin1String("c2"))
                refused = false;
        }
        const QVariant old = before.at(column);
        const bool same = old.isValid() && !old.isNull() && old.typeId() == QMetaType::QString && old.toString() == text;
        if (!refused && !same) {
            QVariantMap parameters;
            const QString match = matchAll(names, before, &parameters);
            parameters.insert(QStringLiteral("new"), text);
            const QString target = current == QLatin1String("wr") || current == QLatin1String("c2")
                    || current == QLatin1String("gv")
                ? match
                : QStringLiteral("rowid = (SELECT rowid FROM %1 WHERE %2 LIMIT 1)").arg(current, match);
            refused = !oracle->executeUpdate(QStringLiteral("UPDATE %1 SET %2 = :new WHERE %3")
                                                 .arg(current, SQLiteTable::escapeTableNamed(names.at(column)), target),
                                             parameters);
        }
        Q_UNUSED(table);
        if (qEnvironmentVariableIsSet("TABULO_MODEL_TRACE")) {
            for (const VTEditRowColumn& each : sheet->columns())
                std::fprintf(stderr, "TRACE sheet %s modified %d value %s\n", qPrintable(each.columnName),
                             int(each.hasBeenModified), qPrintable(typed(each.columnCurrentValue.value_or(QVariant()))));
        }
        QSignalSpy shown(tab(), &SQLiteDataViewController::rowsShown);
        sheet->onAccept();
        const auto sheetAlert = [&] {
            for (QMessageBox* box : sheet->findChildren<QMessageBox*>())
                if (box->isVisible())
                    return true;
            return false;
        };
        TestSupport::pumpUntil([&] { return !sheet || !sheet->isVisible() || sheetAlert(); });
        const bool alert = sheet && sheet->isVisible();
        QString said;
        if (alert) {
            for (QMessageBox* box : sheet->findChildren<QMessageBox*>())
                if (box->isVisible())
                    said = box->text();
        }
        const bool came = !alert && TestSupport::pumpUntil([&] { return !shown.isEmpty(); });
        if (sheet && sheet->isVisible()) {
            for (QMessageBox* box : sheet->findChildren<QMessageBox*>())
                if (box->isVisible() && !box->buttons().isEmpty())
                    box->buttons().first()->click();
            QApplication::processEvents();
            sheet->onCancel();
            QApplication::processEvents();
        }
        dismissAlerts();
        if (alert != refused)
            return {true, described + (alert ? QStringLiteral(": refused (%1), but the oracle took it").arg(said)
                                             : QStringLiteral(": taken, but the oracle refused it"))};
        if (came)
            expected = selectExpected();
        return check(described);
    }

    Outcome run(const Action& action, int index)
    {
        const QString step = QStringLiteral("step %1 %2 on %3").arg(index).arg(QString::fromLatin1(kindName(action.kind)), current);
        switch (action.kind) {
        case Kind::Sort: {
            const int columns = model()->columnCount();
            if (columns == 0)
                return check(step);
            const int column = int(action.column % quint32(columns));
            const bool ascending = action.choice % 2 == 0;
            // A click sorts ascending, a second one descending. A grid sorted so already is
            // clicked away and back, which sorts it again.
            if (model()->isSorted() && model()->sortColumn() == column
                && (model()->sortOrder() == Qt::AscendingOrder) == ascending) {
                TestSupport::clickHeaderSection(grid()->horizontalHeader(), column);
                QApplication::processEvents();
            }
            for (int click = 0; click < 3; ++click) {
                if (model()->isSorted() && model()->sortColumn() == column
                    && (model()->sortOrder() == Qt::AscendingOrder) == ascending)
                    break;
                TestSupport::clickHeaderSection(grid()->horizontalHeader(), column);
                QApplication::processEvents();
            }
            if (!model()->isSorted() || model()->sortColumn() != column)
                return {true, step + QStringLiteral(": the header did not sort")};
            sortColumn = column;
            sortAscending = ascending;
            sortExpected(expected);
            return check(step + QStringLiteral(" (column %1 %2)").arg(column).arg(ascending ? "ascending" : "descending"));
        }
        case Kind::Filter: {
            const QStringList names = columnsOf(current);
            const QString column = names.at(int(action.column % quint32(names.size())));
            const Op& op = Operators[action.choice % (sizeof(Operators) / sizeof(Operators[0]))];
            const QString value = FilterValues.at(int(action.value % quint32(FilterValues.size())));
            applyFilter(column, op, value);
            return check(step + QStringLiteral(" (%1 %2 '%3')").arg(column, QString::fromLatin1(op.title), value));
        }
        case Kind::Clear:
            if (!filter)
                return check(step + QStringLiteral(" (no filter)"));
            read([&] { bar()->onClearFilter(); });
            filter.reset();
            filters.erase(current);
            expected = selectExpected();
            return check(step);
        case Kind::Reload:
            read([&] { tab()->reloadData(); });
            expected = selectExpected();
            return check(step);
        case Kind::Switch: {
            const QString back = current;
            QString other = Shown.at(int(action.choice % quint32(Shown.size())));
            if (other == back)
                other = Shown.at((Shown.indexOf(other) + 1) % Shown.size());
            showTable(other);
            if (const Outcome there = check(step + QStringLiteral(" (to %1)").arg(other)); there.differs)
                return there;
            showTable(back);
            return check(step + QStringLiteral(" (and back)"));
        }
        case Kind::Save: {
            doc->saveDocument();
            TestSupport::pumpUntil([&] { return !doc->saver()->isSaving(); });
            dismissAlerts();
            if (const Outcome saved = check(step); saved.differs)
                return saved;
            SQLiteConnection file(path);
            if (!file.open())
                return {true, step + QStringLiteral(": the file does not open")};
            for (const QString& table : Stored) {
                if (contents(file, table) != contents(*oracle, table))
                    return {true, step + QStringLiteral(": the saved file's %1 differs from the oracle").arg(table)};
            }
            return {};
        }
        case Kind::Sheet:
            return sheetEdit(action, step);
        case Kind::Edit:
            return edit(action, false, step);
        case Kind::EditLeftOpen:
            return edit(action, true, step);
        case Kind::Delete: {
            const int rows = int(model()->availableRowCount());
            if (rows == 0 || !tab()->table()->acceptsChange(SQLiteTableTrigger::Event::Delete))
                return check(step + QStringLiteral(" (nothing to delete)"));
            QList<int> picked{int(action.row % quint32(rows))};
            if (action.choice % 3 == 0 && rows > 1) {
                const int second = int(action.row2 % quint32(rows));
                if (second != picked.first())
                    picked << second;
            }
            std::sort(picked.begin(), picked.end());
                const QList<Row> shown = shownRows();
            QStringList described;
            for (const int row : picked)
                described << typedRow(shown.at(row));
            grid()->deselectAll();
            grid()->selectRowIndexes(picked, false);
            QApplication::processEvents();
            for (const int row : picked)
                deleteOracle(current, shown.at(row));
            const bool came = read([&] { tab()->onDataSegment(SQLiteDataViewController::RemoveSegment); });
            if (dismissAlerts())
                return {true, step + QStringLiteral(" of %1: refused").arg(described.join(QLatin1Char(' ')))};
            if (!came)
                return {true, step + QStringLiteral(" of %1: no read followed").arg(described.join(QLatin1Char(' ')))};
            expected = selectExpected();
            return check(step + QStringLiteral(" of ") + described.join(QLatin1Char(' ')));
        }
        case Kind::Add: {
            if (!tab()->table()->acceptsChange(SQLiteTableTrigger::Event::Insert))
                return check(step + QStringLiteral(" (the table takes no rows)"));
            const QString table = current == QLatin1String("gv") ? QStringLiteral("g") : current;
            const QStringList tableBefore = contents(*oracle, table);
            // The blank row: NULL where NULL is allowed, SQLite's defaults elsewhere.
            const bool inserted = oracle->executeUpdate(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(current));
            grid()->deselectAll();
            tab()->onDataSegment(SQLiteDataViewController::AddSegment);
            if (!inserted) {
                // The program asks for the values in its sheet instead: cancelled here.
                EditRowWindowController* sheet = tab()->addRowWindowController();
                if (sheet)
                    TestSupport::pumpUntil([&] { return sheet->isVisible(); });
                if (sheet)
                    sheet->onCancel();
                QApplication::processEvents();
                return check(step + QStringLiteral(" (refused blank row: the sheet)"));
            }
            // The read the add starts shows the new row where the sort puts it. A row the
            // filter hides is shown anyway, last, until the rows are read again; where only
            // the read tells it apart (a view, a table without rowid) the user is told and
            // no editor opens.
            const QStringList added = differenceOf(contents(*oracle, table), tableBefore);
            const bool hasRowId = current != QLatin1String("gv") && current != QLatin1String("wr")
                                  && current != QLatin1String("c2");
            const bool editorOrAlert = TestSupport::pumpUntil(
                [&] { return grid()->isEditingCell() || TestSupport::visibleMessageBox() != nullptr; });
            expected = selectExpected();
            if (!editorOrAlert)
                // A table whose every column is its key opens no editor.
                return check(step + QStringLiteral(" (no editor)"));
            const QStringList selected = typedRows(expected.rows);
            const bool hidden = added.size() == 1 && !selected.contains(added.first());
            if (hidden && !hasRowId) {
                const bool alert = dismissAlerts();
                QApplication::processEvents();
                if (!alert || grid()->isEditingCell())
                    return {true, step + QStringLiteral(": the filter hides the new row %1 of %2, yet %3")
                                             .arg(added.first(), current,
                                                  alert ? QStringLiteral("an editor opened") : QStringLiteral("no alert came"))};
                return check(step + QStringLiteral(" (the filter hides the new row: an alert)"));
            }
            if (hidden) {
                // The grid's own values of the row are taken up by the checks below.
                const QList<Row> shownNow = shownRows();
                if (!shownNow.isEmpty() && typedRow(shownNow.constLast()) == added.first()) {
                    expected.rows << shownNow.constLast();
                    expected.groups << (expected.groups.isEmpty() ? 0 : expected.groups.constLast() + 1);
                } else {
                    if (QLineEdit* open = openField())
                        QTest::keyClick(open, Qt::Key_Escape);
                    return {true, step + QStringLiteral(": the filter hides the new row %1, and the grid does not show it last")
                                             .arg(added.first())};
                }
            }
            if (!grid()->isEditingCell())
                return {true, step + QStringLiteral(": an alert, and no editor on the new row %1")
                                         .arg(added.value(0))};
            QLineEdit* field = openField();
            const int row = grid()->currentIndex().row();
            const int column = grid()->currentIndex().column();
            const QString text = Typed.at(int(action.value % quint32(Typed.size())));
            const QString described = step + QStringLiteral(" (typed '%1' into column %2)").arg(text).arg(column);
            if (!field || added.size() != 1)
                return {true, described + QStringLiteral(": no editor on a new row")};
            // The row the editor shows must be the new row.
            const Row editing = shownRows().value(row);
            if (typedRow(editing) != added.first()) {
                QTest::keyClick(field, Qt::Key_Escape);
                return {true, described + QStringLiteral(": the editor opened on %1, not on the new row %2")
                                              .arg(typedRow(editing), added.first())};
            }
            field->selectAll();
            TestSupport::typeKeys(field, text);
            const Intent intent = editOracle(current, editing, column, text);
            QSignalSpy shownAfter(tab(), &SQLiteDataViewController::rowsShown);
            QTest::keyClick(field, Qt::Key_Return);
            QApplication::processEvents();
            // A refusal must bring its alert; anything else must not have brought one.
            const auto alertShown = [] { return TestSupport::visibleMessageBox() != nullptr; };
            const bool alert = intent.refused ? TestSupport::pumpUntil(alertShown) : alertShown();
            dismissAlerts();
            if (alert != intent.refused)
                return {true, described + QStringLiteral(": the alert and the oracle disagree")};
            if (readAfterStep(shownAfter)) {
                // Read again (a view's row): a row the filter hides is gone from sight now.
                expected = selectExpected();
                return check(described + QStringLiteral(" (read again)"));
            }
            const QList<Row> after = shownRows();
            if (!intent.newRowText.isEmpty() && row < after.size())
                expected.rows[row] = after.at(row);
            return check(described);
        }
        }
        return {};
    }

    // Runs the sequence from its start; the first difference, if any.
    Outcome play(const Sequence& sequence)
    {
        QElapsedTimer clock;
        clock.start();
        start(sequence);
        if (qEnvironmentVariableIsSet("TABULO_MODEL_TRACE"))
            std::fprintf(stderr, "TRACE start %lld ms\n", clock.restart());
        if (const Outcome first = check(QStringLiteral("the start")); first.differs)
            return first;
        const bool trace = qEnvironmentVariableIsSet("TABULO_MODEL_TRACE");
        for (qsizetype i = 0; i < sequence.actions.size(); ++i) {
            if (trace)
                std::fprintf(stderr, "TRACE begin %d %s\n", int(i), kindName(sequence.actions.at(i).kind));
            const Outcome outcome = run(sequence.actions.at(i), int(i));
            if (trace)
                std::fprintf(stderr, "TRACE step %d %s on %s (%lld ms): grid %s\n", int(i),
                             kindName(sequence.actions.at(i).kind), qPrintable(current), clock.restart(),
                             qPrintable(typedRows(shownRows()).join(QLatin1Char(' '))));
            if (outcome.differs || HasFatalFailure())
                return outcome;
        }
        return {};
    }

    // The shortest sequence found that still differs: steps left out one at a time.
    Sequence shrink(Sequence sequence, Outcome* last)
    {
        bool smaller = true;
        while (smaller) {
            smaller = false;
            for (qsizetype i = sequence.actions.size() - 1; i >= 0; --i) {
                Sequence candidate = sequence;
                candidate.actions.removeAt(i);
                const Outcome outcome = play(candidate);
                if (outcome.differs) {
                    sequence = candidate;
                    *last = outcome;
                    smaller = true;
                }
            }
        }
        return sequence;
    }

    static QString describe(const Sequence& sequence)
    {
        QStringList lines{QStringLiteral("seed %1, starting on %2 with:").arg(sequence.seed).arg(sequence.startTable)};
        for (const QString& statement : sequence.setup)
            lines << QStringLiteral("  ") + statement + QLatin1Char(';');
        lines << QStringLiteral("steps:");
        for (qsizetype i = 0; i < sequence.actions.size(); ++i) {
            const Action& a = sequence.actions.at(i);
            lines << QStringLiteral("  %1 %2 row=%3 row2=%4 column=%5 choice=%6 value=%7")
                         .arg(i)
                         .arg(QString::fromLatin1(kindName(a.kind)))
                         .arg(a.row)
                         .arg(a.row2)
                         .arg(a.column)
                         .arg(a.choice)
                         .arg(a.value);
        }
        return lines.join(QLatin1Char('\n'));
    }

    // Runs `count` sequences from `firstSeed`; fails with the first that differs, shrunk.
    void runSeeds(quint32 firstSeed, int count, int length)
    {
        int differing = 0;
        for (int i = 0; i < count; ++i) {
            const Sequence sequence = generate(firstSeed + quint32(i), length);
            Outcome outcome = play(sequence);
            if (HasFatalFailure())
                return;
            if (!outcome.differs)
                continue;
            ++differing;
            if (qEnvironmentVariableIsSet("TABULO_MODEL_COUNT_ALL")) {
                // Counting only: the first line of each difference, and on to the next.
                std::fprintf(stderr, "DIFFERS seed %u: %s\n", sequence.seed,
                             qPrintable(outcome.what.section(QLatin1Char('\n'), 0, 0)));
                dismissAlerts();
                if (QLineEdit* open = openField())
                    QTest::keyClick(open, Qt::Key_Escape);
                continue;
            }
            const Sequence shrunk = shrink(sequence, &outcome);
            ADD_FAILURE() << "sequence " << i << " of " << count << " differs.\n"
                          << describe(shrunk).toStdString() << "\n" << outcome.what.toStdString();
            std::fprintf(stderr, "SEQUENCES RAN %d, DIFFERED %d\n", i + 1, differing);
            return;
        }
        std::fprintf(stderr, "SEQUENCES RAN %d, DIFFERED %d\n", count, differing);
        EXPECT_EQ(differing, 0);
    }

    struct Filter
    {
        QString column;
        const char* sql = nullptr;
        QString value;
    };

    QTemporaryDir dir;
    QString path;
    QString oraclePath;
    std::unique_ptr<SQLiteConnection> working;
    std::unique_ptr<SQLiteConnection> oracle;
    QString current;
    std::optional<Filter> filter;
    std::map<QString, Filter> filters;
    int sortColumn = -1;
    bool sortAscending = true;
    ExpectedGrid expected;
};

quint32 envNumber(const char* name, quint32 fallback)
{
    bool given = false;
    const quint32 value = qEnvironmentVariable(name).toUInt(&given);
    return given ? value : fallback;
}

} // namespace

// The fixed seeds of the suite: a few shards, each a document of its own.
class DataTabModelShard : public DataTabModel, public ::testing::WithParamInterface<int>
{
};

TEST_P(DataTabModelShard, EveryStepLeavesTheFileTheOracleAndTheGridAgreeing)
{
    const quint32 first = envNumber("TABULO_MODEL_SEED", 1000u) + quint32(GetParam()) * 100000u;
    const int count = int(envNumber("TABULO_MODEL_SEQUENCES", 40u));
    const int length = int(envNumber("TABULO_MODEL_LENGTH", 12u));
    runSeeds(first, count, length);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DataTabModelShard, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return "Shard" + std::to_string(info.param); });
