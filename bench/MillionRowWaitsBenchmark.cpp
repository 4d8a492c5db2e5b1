// The waits of a 1,000,000-row table (id, integer, real, 17-character text, 16-byte blob)
// shown in the Data tab, each against its floor in paired rounds (the floor and the
// action in alternating order, A B then B A):
// - the copy of the whole table through the real key path (every cell selected, Ctrl+C
//   sent to the grid, until the copy on its queue has put the CSV text on the clipboard),
//   against the same copy without the blob column (aim: at most 2x, on two processors as
//   on more: run it under `taskset -c 0,1` for the figure at two), and printed beside
//   it against the sqlite3 shell writing the table as CSV into /dev/null (`sqlite3 -csv
//   FILE "SELECT * FROM t"`), an outside floor;
//   At two processors (`taskset` to two cores of an eight-core machine busy with other
//   work, 5 rounds, Release): 1.64x (1.57-2.26) with the two cores otherwise idle, 1.58x
//   (1.51-2.25) with a busy loop on each of them (3.8 s against 2.4 s, and 5.6 s against
//   3.5 s); the first round's copy without the blob column runs fastest, so the first
//   round gives the highest ratio.
// - the sort by the integer column and by the text column, from the order the rows were
//   read, up to the repainted first screen, against the sqlite3 shell running the SELECT
//   with ORDER BY on that column into /dev/null (aim: at most 1x);
// - Clear filter while the grid is sorted by the text column, against Clear filter of the
//   unsorted grid plus one sort by that column (aim: at most 1x);
// - a cell edit of the table, against the aim of 100 ms;
// - the first cell edit of a freshly opened 1 GB database (the same table beside one of
//   3,700,000 rows of 250-byte blobs), made as the user makes it as soon as the Data tab
//   shows the table's first screen, while the rest is still read (a double click, the
//   keys, a pause of 300 ms, Return), from Return to the repainted cell, against the aim
//   of 100 ms: of the 1,000,000-row table and of the 3,700,000-row one; the edit is
//   checked in the grid and in the database;
// - with --startup, the launch of the program on an X display without a D-Bus session bus
//   until its window is painted, against the same launch with a bus (aim: no stall), and
//   whether a bus daemon was left behind.
// Prints each row's medians with their ranges (min-max) over the rounds, of the times and
// of the rounds' ratios, and the first round's figures.
//
// Usage: bench_MillionRowWaitsBenchmark [rounds] [--startup] [--first-edit-only] [--copy-only]
//        (default 3 rounds, at least 2; --first-edit-only and --copy-only measure that row alone)

#include "BenchmarkSupport.h"
#include "EventPump.h"
#include "FilterRowsEditor.h"
#include "SQLiteDataFilterBar.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentWindow.h"
#include "VTCellRangeSet.h"
#include "VTCopyPasteTableView.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

namespace {

constexpr int RowCount = 1000000;
constexpr int IntegerColumn = 1;
constexpr int TextColumn = 3;
constexpr int BlobColumn = 4;

struct Row
{
    const char* action;
    const char* floor;
    const char* aim;
    double aimRatio;
    std::vector<double> times;
    std::vector<double> floors;
    std::vector<double> ratios;

    void add(double time, double floorTime)
    {
        times.push_back(time);
        floors.push_back(floorTime);
        ratios.push_back(time / floorTime);
    }
};

void printRow(const Row& row)
{
    using BenchmarkSupport::medianRange;
    if (row.times.empty()) {
        std::printf("%s: not measured\n", row.action);
        return;
    }
    std::printf("%s: %s s; %s: %s s; ratio %sx (first round %.3f s against %.3f s: %.2fx); aim: %s\n", row.action,
                medianRange(row.times).constData(), row.floor, medianRange(row.floors).constData(),
                medianRange(row.ratios, 1, 2).constData(), row.times.front(), row.floors.front(),
                row.ratios.front(), row.aim);
}

double seconds(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e9;
}

void paintScreen(VTResultsTableView* table)
{
    QApplication::processEvents();
    QImage screen(table->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&screen);
    table->viewport()->render(&painter);
}

// Columns 0..lastColumn of every row selected, then Ctrl+C sent to the grid as a key press:
// true once the copy (on its queue, behind its progress sheet) has put the text on the
// clipboard.
bool copyColumns(SQLiteDataViewController& tab, qint64 lastColumn)
{
    VTResultsTableView* table = tab.grid()->resultsTableView();
    const auto key = [table](int code, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(table, &press);
    };
    // As the user selects: the first cell, Ctrl+Shift+Down to the column's last one, then
    // Shift+Right for each further column.
    table->deselectAll();
    table->selectRow(0, 0);
    key(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    for (qint64 column = 0; column < lastColumn; ++column)
        key(Qt::Key_Right, Qt::ShiftModifier);
    if (table->selectedCellCount() != RowCount * (lastColumn + 1)) {
        std::fprintf(stderr, "the selection holds %lld cells\n", static_cast<long long>(table->selectedCellCount()));
        return false;
    }
    QGuiApplication::clipboard()->clear();
    int finished = 0;
    bool copied = false;
    const QMetaObject::Connection connection = QObject::connect(
        table, &VTCopyPasteTableView::backgroundCopyFinished, [&](VTCopyPasteTableView::CopyOutcome outcome) {
            ++finished;
            copied = outcome == VTCopyPasteTableView::CopyOutcome::Copied;
        });
    key(Qt::Key_C, Qt::ControlModifier);
    TestSupport::pumpUntil([&] { return finished > 0; }, 600000);
    QObject::disconnect(connection);
    return copied && !QGuiApplication::clipboard()->text().isEmpty();
}

// Runs `action` and waits until the tab has shown the read it started.
bool waitForRead(SQLiteDataViewController& tab, const std::function<void()>& action)
{
    int shown = 0;
    const QMetaObject::Connection connection =
        QObject::connect(&tab, &SQLiteDataViewController::rowsShown, [&shown](bool) { ++shown; });
    action();
    const bool done = TestSupport::pumpUntil([&] { return shown > 0; }, 600000);
    QObject::disconnect(connection);
    return done;
}

// Shows the table "t" of the open document in its Data tab, until the read has shown.
bool showTable(SQLiteDocument& document)
{
    document.onData();
    SQLiteDataViewController& tab = *document.dataViewController();
    return waitForRead(tab, [&] {
        tab.setTable(document.tableFromTableName(QStringLiteral("t")));
        tab.reloadData(true);
    });
}

// A filter on the integer column that about half the rows pass, applied as the bar applies it.
bool applyFilter(SQLiteDataViewController& tab)
{
    SQLiteDataFilterBar* bar = tab.filterBar();
    if (bar->filterView()->isHidden())
        bar->onFilter();
    FilterRowsEditor* editor = bar->filterPredicateEditor();
    while (editor->numberOfRows() <= 1)
        editor->addRow();
    if (!editor->selectColumn(1, QStringLiteral("n")) || !editor->selectOperator(1, QStringLiteral("is greater than")))
        return false;
    editor->setValueText(1, QStringLiteral("50000"));
    return waitForRead(tab, [bar] { bar->onApplyFilter(); });
}

bool clearFilter(SQLiteDataViewController& tab)
{
    return waitForRead(tab, [&tab] { tab.filterBar()->onClearFilter(); });
}

void unsort(SQLiteDataViewController& tab)
{
    tab.grid()->resultsTableView()->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    tab.grid()->model()->sort(-1, Qt::AscendingOrder);
    QApplication::processEvents();
}

double sortSeconds(SQLiteDataViewController& tab, int column)
{
    VTResultsTableView* table = tab.grid()->resultsTableView();
    const double time = seconds([&] {
        // As a click on the header sorts: once (Qt 6.4's sortByColumn sorts twice).
        table->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
        paintScreen(table);
    });
    if (!tab.grid()->model()->isSorted())
        std::fprintf(stderr, "the header did not sort the grid\n");
    return time;
}

constexpr int LargeRowCount = 3700000;

// A database of about 1 GB: the table of the other rows beside a table of 3,700,000 rows
// of 250-byte blobs.
bool createLargeDatabase(const QString& path)
{
    if (!BenchmarkSupport::createNumberedTable(path, RowCount))
        return false;
    auto db = SQLiteConnection::databaseWithPath(path);
    VTError error;
    if (!db->open()
        || !db->executeBatch(QStringLiteral("CREATE TABLE events (id INTEGER PRIMARY KEY, at INTEGER, payload BLOB);"
                                            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                                            "INSERT INTO events SELECT x, x * 13, randomblob(250) FROM c;")
                                 .arg(LargeRowCount),
                             &error)) {
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(error.localizedDescription()));
        return false;
    }
    db->close();
    return true;
}

// A double click on the cell at `index`, as the mouse sends it.
void doubleClickCell(VTResultsTableView* table, const QModelIndex& index)
{
    QWidget* viewport = table->viewport();
    const QPointF at = table->visualRect(index).center();
    const QPointF global = viewport->mapToGlobal(at);
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

void typeKey(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Opens `path` in a new window, shows `tableName` in the Data tab and, as soon as its first
// screen is there (the rest still being read), edits the cell of row 10 in `column` as the
// user does: a double click, the keys of `text` (the old value selected), a pause of 300 ms
// while the rows go on arriving, Return. Seconds from Return to the repainted cell showing
// the new value; negative when the edit did not take, in the grid or in the database as a
// second connection reads it. `streaming` tells whether the read was still going on at
// Return.
double firstEditSeconds(const QString& path, const QString& tableName, int column, const QString& text,
                        bool* streaming)
{
    SQLiteDocument document;
    if (!BenchmarkSupport::openDocumentWindow(document, path))
        return -1;
    document.onData();
    SQLiteDataViewController& tab = *document.dataViewController();
    tab.setTable(document.tableFromTableName(tableName));
    tab.reloadData(true);
    VTResultsTableView* table = tab.grid()->resultsTableView();
    // The grid takes a new model with the first rows of the table: it is asked anew.
    const auto firstScreen = [&] {
        const VTResultSetTableModel* model = tab.grid()->model();
        if (model->rowCount() == 0)
            return false;
        const int shown = std::max(1, table->viewport()->height() / std::max(1, table->rowHeight(0)));
        return model->rowCount() >= std::min(shown, 11) || !tab.isReading();
    };
    const auto fail = [&](const char* why) {
        std::fprintf(stderr, "first edit of %s: %s\n", qPrintable(tableName), why);
        tab.endReads();
        document.close();
        QApplication::processEvents();
        return -1.0;
    };
    if (!TestSupport::pumpUntil(firstScreen, 600000))
        return fail("no first screen");
    paintScreen(table);
    VTResultSetTableModel* model = tab.grid()->model();
    const int row = 10;
    const qint64 id = model->value(row, 0).toLongLong();
    const QModelIndex cell = model->index(row, column);
    doubleClickCell(table, cell);
    auto* field = qobject_cast<QLineEdit*>(table->openCellEditor());
    if (!field)
        return fail("the double click opened no editor");
    field->selectAll();
    for (const QChar c : text)
        typeKey(field, 0, QString(c));
    TestSupport::pumpEvents(300);
    field = qobject_cast<QLineEdit*>(table->openCellEditor());
    if (!field || field->text() != text)
        return fail("the editor lost what was typed while the rows arrived");
    *streaming = tab.isStreaming();
    const double time = seconds([&] {
        typeKey(field, Qt::Key_Return, QStringLiteral("\r"));
        paintScreen(table);
    });
    const QModelIndex edited = table->currentIndex();
    bool took = !table->isEditingCell() && model->value(edited.row(), 0).toLongLong() == id
                && model->value(edited.row(), column).toString() == text;
    {
        SQLiteConnection other(document.tempDatabasePath());
        if (other.open()) {
            const QString name = model->columnNames().value(column);
            std::unique_ptr<SQLiteResultCursor> cursor = other.executeQuery(
                QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE id = :id").arg(name, tableName),
                QVariantMap{{QStringLiteral("id"), id}});
            took = took && cursor && cursor->next() && cursor->value(0).toString() == text;
        } else {
            took = false;
        }
    }
    if (!took)
        return fail("the edit is not in the grid or not in the database");
    tab.endReads();
    document.close();
    QApplication::processEvents();
    return time;
}

Row firstEditRow()
{
    return {"the first cell edit of the 1,000,000-row table of a freshly opened 1 GB database, typed at its first screen, "
            "from Return to the repainted cell",
            "the aim, 100 ms", "under 100 ms (1x)", 1, {}, {}, {}};
}

Row largeFirstEditRow()
{
    return {"the first cell edit of the 3,700,000-row table of a freshly opened 1 GB database, typed at its first screen, "
            "from Return to the repainted cell",
            "the aim, 100 ms", "under 100 ms (1x)", 1, {}, {}, {}};
}

bool measureFirstEdit(int rounds, Row& row, Row& large)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large.sqlite"));
    std::fprintf(stderr, "making a 1 GB database\n");
    if (!createLargeDatabase(file))
        return false;
    int stillReading = 0;
    for (int round = 0; round < rounds; ++round) {
        bool streaming = false;
        const double time =
            firstEditSeconds(file, QStringLiteral("t"), TextColumn, QStringLiteral("first edit %1").arg(round), &streaming);
        stillReading += streaming;
        bool largeStreaming = false;
        const double largeTime = firstEditSeconds(file, QStringLiteral("events"), 1,
                                                  QString::number(1000000000LL + round), &largeStreaming);
        stillReading += largeStreaming;
        if (time < 0 || largeTime < 0) {
            std::fprintf(stderr, "the first edit did not take\n");
            return false;
        }
        row.add(time, 0.1);
        large.add(largeTime, 0.1);
    }
    std::fprintf(stderr, "first edits made while the rest was still read: %d of %d\n", stillReading, 2 * rounds);
    return true;
}

// Seconds from the start of the program until its window is painted; negative when it
// did not come. `bus`: the session bus address to give it, empty for none. Sets `leftBus`
// when a bus daemon was started for the program (and stops it).
double launchSeconds(const QString& path, const QString& display, const QString& bus, bool* leftBus)
{
    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (bus.isEmpty())
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    else
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    QProcess program;
    program.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    program.start(QStringLiteral(TABULO_BINARY), {path});
    QString log;
    double painted = -1;
    while (timer.elapsed() < 60000 && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(20);
        log += QString::fromUtf8(program.readAllStandardError());
        if (log.contains(QStringLiteral("Document window painted"))) {
            painted = double(timer.nsecsElapsed()) / 1e9;
            break;
        }
    }
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    program.waitForFinished(5000);
    const QDir record(home.path() + QStringLiteral("/.dbus/session-bus"));
    for (const QString& name : record.entryList(QDir::Files)) {
        *leftBus = true;
        QFile file(record.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n'))
                if (line.startsWith("DBUS_SESSION_BUS_PID="))
                    ::kill(pid_t(line.mid(21).toLongLong()), SIGTERM);
        }
    }
    return painted;
}

// An X server and a session bus of the benchmark's own, for the start-up row.
bool measureStartup(const QString& path, int rounds, Row& row, int* leftBuses)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (xvfb.isEmpty() || daemon.isEmpty()) {
        std::fprintf(stderr, "start-up: Xvfb and dbus-daemon are needed (Debian's xvfb and dbus)\n");
        return false;
    }
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x1024x24")});
    QByteArray number;
    BenchmarkSupport::waitUntil([&] {
        server.waitForReadyRead(50);
        number += server.readAllStandardOutput();
        return number.contains('\n');
    }, 15000);
    QProcess bus;
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    QByteArray address;
    BenchmarkSupport::waitUntil([&] {
        bus.waitForReadyRead(50);
        address += bus.readAllStandardOutput();
        return address.contains('\n');
    }, 15000);
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    bool ok = number.contains('\n') && address.contains('\n');
    for (int round = 0; ok && round < rounds; ++round) {
        bool left = false;
        bool ignored = false;
        double withBus = round % 2 == 0 ? launchSeconds(path, display, QString::fromUtf8(address.trimmed()), &ignored) : 0;
        const double without = launchSeconds(path, display, QString(), &left);
        if (round % 2 != 0)
            withBus = launchSeconds(path, display, QString::fromUtf8(address.trimmed()), &ignored);
        if (left)
            ++*leftBuses;
        ok = withBus > 0 && without > 0;
        if (ok)
            row.add(without, withBus);
    }
    bus.terminate();
    bus.waitForFinished(5000);
    server.terminate();
    server.waitForFinished(5000);
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    int rounds = 3;
    bool startup = false;
    bool firstEditOnly = false;
    bool copyOnly = false;
    for (int index = 1; index < argc; ++index) {
        if (QByteArray(argv[index]) == "--startup")
            startup = true;
        else if (QByteArray(argv[index]) == "--first-edit-only")
            firstEditOnly = true;
        else if (QByteArray(argv[index]) == "--copy-only")
            copyOnly = true;
        else
            rounds = std::max(2, QByteArray(argv[index]).toInt());
    }

    if (firstEditOnly) {
        Row firstEdit = firstEditRow();
        Row largeFirstEdit = largeFirstEditRow();
        if (!measureFirstEdit(rounds, firstEdit, largeFirstEdit))
            return 1;
        printRow(firstEdit);
        printRow(largeFirstEdit);
        return 0;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    if (!BenchmarkSupport::createNumberedTable(path, RowCount))
        return 1;
    if (BenchmarkSupport::shellSeconds(path, QStringLiteral("SELECT * FROM t ORDER BY n")) < 0) {
        std::fprintf(stderr, "the sqlite3 shell could not run (install Debian's sqlite3)\n");
        return 1;
    }

    SQLiteDocument document;
    if (!BenchmarkSupport::openDocumentWindow(document, path))
        return 1;
    TestSupport::pumpEvents(2000); // the opening's own work settles first
    if (!showTable(document) || document.dataViewController()->grid()->model()->availableRowCount() != RowCount) {
        std::fprintf(stderr, "the rows were not shown\n");
        return 1;
    }
    SQLiteDataViewController& tab = *document.dataViewController();

    Row copy{"Ctrl+C of the whole table", "the same copy without the blob column", "at most 2x", 2, {}, {}, {}};
    Row copyShell{"Ctrl+C of the whole table", "sqlite3 -csv SELECT * > /dev/null (outside floor)", "none (printed)",
                  0, {}, {}, {}};
    Row integerSort{"sort by the integer column", "sqlite3 ORDER BY > /dev/null", "at most 1x", 1, {}, {}, {}};
    Row textSort{"sort by the text column", "sqlite3 ORDER BY > /dev/null", "at most 1x", 1, {}, {}, {}};
    Row clearRow{"Clear filter while sorted by the text column", "unsorted Clear filter plus one sort",
                    "at most 1x", 1, {}, {}, {}};
    Row edit{"a cell edit of the table (row 1000 of 1,000,000, its text), to the repainted screen",
             "the aim, 100 ms", "under 100 ms (1x)", 1, {}, {}, {}};
    Row launch{"start-up without a D-Bus session bus, to the painted window", "the same start-up with a bus",
               "no stall (about 1x)", 1, {}, {}, {}};

    // The copies of one round, in the order it asks for.
    const auto measureCopy = [&](bool floorFirst) {
        unsort(tab);
        double copyFloor = 0;
        double copyTime = 0;
        bool copied = true;
        const auto floorCopy = [&] { copyFloor = seconds([&] { copied = copyColumns(tab, BlobColumn - 1) && copied; }); };
        if (floorFirst)
            floorCopy();
        copyTime = seconds([&] { copied = copyColumns(tab, BlobColumn) && copied; });
        if (!floorFirst)
            floorCopy();
        if (!copied) {
            std::fprintf(stderr, "a copy failed\n");
            return false;
        }
        copy.add(copyTime, copyFloor);
        copyShell.add(copyTime, BenchmarkSupport::shellSeconds(path, QStringLiteral("SELECT * FROM t"), true));
        return true;
    };
    if (copyOnly) {
        for (int round = 0; round < rounds; ++round) {
            std::fprintf(stderr, "round %d\n", round + 1);
            if (!measureCopy(round % 2 == 0))
                return 1;
        }
        std::printf("rows: %d; %d paired rounds; processors it may run on: %d; medians (min-max)\n", RowCount, rounds,
                    QThread::idealThreadCount());
        printRow(copy);
        printRow(copyShell);
        document.close();
        return 0;
    }

    for (int round = 0; round < rounds; ++round) {
        const bool floorFirst = round % 2 == 0;
        std::fprintf(stderr, "round %d\n", round + 1);

        if (!measureCopy(floorFirst))
            return 1;

        // The sorts, each from the order the rows were read.
        for (auto [row, column, name] : {std::tuple{&integerSort, IntegerColumn, "n"}, std::tuple{&textSort, TextColumn, "s"}}) {
            const QString query = QStringLiteral("SELECT * FROM t ORDER BY %1").arg(QLatin1String(name));
            unsort(tab);
            double shell = floorFirst ? BenchmarkSupport::shellSeconds(path, query) : 0;
            const double sort = sortSeconds(tab, column);
            if (!floorFirst)
                shell = BenchmarkSupport::shellSeconds(path, query);
            row->add(sort, shell);
        }

        // Clear filter: sorted, against unsorted plus one sort.
        const auto unsortedClearAndSort = [&] {
            unsort(tab);
            if (!applyFilter(tab))
                return -1.0;
            double cleared = seconds([&] { clearFilter(tab); });
            unsort(tab);
            return cleared + sortSeconds(tab, TextColumn);
        };
        const auto sortedClear = [&] {
            unsort(tab);
            if (!applyFilter(tab))
                return -1.0;
            sortSeconds(tab, TextColumn);
            return seconds([&] {
                clearFilter(tab);
                paintScreen(tab.grid()->resultsTableView());
            });
        };
        double clearFloor = floorFirst ? unsortedClearAndSort() : 0;
        const double clearTime = sortedClear();
        if (!floorFirst)
            clearFloor = unsortedClearAndSort();
        if (clearFloor < 0 || clearTime < 0 || tab.grid()->model()->availableRowCount() != RowCount) {
            std::fprintf(stderr, "the filter could not be applied or cleared\n");
            return 1;
        }
        clearRow.add(clearTime, clearFloor);
    }
    // Cell edits: each writes the row and takes it into the grid's rows.
    unsort(tab);
    for (int round = 0; round < rounds; ++round) {
        VTResultsTableView* table = tab.grid()->resultsTableView();
        const QString text = QStringLiteral("edited %1").arg(round);
        const double time = seconds([&] {
            tab.resultSetSetObjectValue(*tab.grid(), text, 999, TextColumn);
            paintScreen(table);
        });
        if (tab.grid()->model()->value(999, TextColumn).toString() != text) {
            std::fprintf(stderr, "the edit did not take\n");
            return 1;
        }
        edit.add(time, 0.1);
    }
    Row firstEdit = firstEditRow();
    Row largeFirstEdit = largeFirstEditRow();
    if (!measureFirstEdit(rounds, firstEdit, largeFirstEdit))
        return 1;
    int leftBuses = 0;
    if (startup && !measureStartup(path, rounds, launch, &leftBuses))
        std::fprintf(stderr, "start-up: the program's window did not come\n");

    std::printf("rows: %d; %d paired rounds; processors it may run on: %d; medians (min-max)\n", RowCount, rounds,
                    QThread::idealThreadCount());
    for (const Row* row : {&copy, &copyShell, &integerSort, &textSort, &clearRow, &edit, &firstEdit, &largeFirstEdit, &launch})
        printRow(*row);
    if (startup)
        std::printf("bus daemons left running after the launches without a bus: %d\n", leftBuses);
    document.close();
    return 0;
}
