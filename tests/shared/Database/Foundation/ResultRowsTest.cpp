#include "VTResultRows.h"
#include "VTUndecodedText.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

TEST(ResultRows, EveryKindOfValueComesBackExactly)
{
    struct Case
    {
        const char* name;
        QVariant value;
    };
    const QList<Case> cases = {
        {"null", QVariant()},
        {"smallest integer", QVariant(std::numeric_limits<qint64>::min())},
        {"largest integer", QVariant(std::numeric_limits<qint64>::max())},
        {"real", QVariant(2.5)},
        {"negative zero", QVariant(-0.0)},
        {"infinity", QVariant(std::numeric_limits<double>::infinity())},
        {"empty text is not null", QVariant(QStringLiteral(""))},
        {"Latin-1 text", QVariant(QStringLiteral("caf\u00e9 \u00ff"))},
        {"other scripts", QVariant(QStringLiteral("\u65e5\u672c \U0001F600"))},
        {"an unpaired surrogate stays", QVariant(QString(QChar(0xD800)) + QStringLiteral("x"))},
        {"text with a NUL", QVariant(QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"))},
        {"byte-order mark", QVariant(QString(QChar(0xFEFF)) + QStringLiteral("x"))},
        {"empty binary data", QVariant(QByteArray("", 0))},
        {"binary data with zeros", QVariant(QByteArray("\x00\xff\x00", 3))},
        {"an int stays an int", QVariant(int(7))},
        {"a boolean", QVariant(true)},
        {"a date", QVariant(QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC))},
        {"text that is no UTF-8", VTUndecodedText::variant(QByteArray("\xff\x41\xc3", 3))},
    };
    VTResultRows rows;
    for (const Case& c : cases)
        rows.append(QVariantList{QStringLiteral("before"), c.value, qint64(1)});
    ASSERT_EQ(rows.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QVariant back = rows.at(i).at(1);
        EXPECT_EQ(back.metaType(), cases[i].value.metaType()) << cases[i].name;
        EXPECT_EQ(back, cases[i].value) << cases[i].name;
        EXPECT_EQ(back.isValid(), cases[i].value.isValid()) << cases[i].name;
        EXPECT_EQ(rows.at(i).at(2), QVariant(qint64(1))) << cases[i].name << ": the next cell is found";
        // Read in place, the cell holds the same value; kinds kept as variants are not read so.
        VTResultRows::Cell cell;
        const bool stored = rows.at(i).storedCell(1, &cell);
        const int type = cases[i].value.typeId();
        const bool kept = cases[i].value.isValid() && type != QMetaType::LongLong && type != QMetaType::Double
                          && type != QMetaType::QString && type != QMetaType::QByteArray;
        EXPECT_EQ(stored, !kept) << cases[i].name;
        if (stored) {
            QVariant read;
            switch (cell.type) {
            case VTResultRows::Cell::Null:
                break;
            case VTResultRows::Cell::Integer:
                read = cell.integer;
                break;
            case VTResultRows::Cell::Real:
                read = cell.real;
                break;
            case VTResultRows::Cell::Latin1Text:
                read = QString::fromLatin1(static_cast<const char*>(cell.data), cell.size);
                break;
            case VTResultRows::Cell::Utf16Text: {
                QString text(cell.size, Qt::Uninitialized);
                std::memcpy(text.data(), cell.data, size_t(cell.size) * 2);
                read = text;
                break;
            }
            case VTResultRows::Cell::Binary:
                read = QByteArray(static_cast<const char*>(cell.data), cell.size);
                break;
            case VTResultRows::Cell::UndecodedText:
                ADD_FAILURE() << "text that is no UTF-8 is not read in place";
                break;
            }
            EXPECT_EQ(read.metaType(), cases[i].value.metaType()) << cases[i].name;
            EXPECT_EQ(read, cases[i].value) << cases[i].name;
        }
        EXPECT_TRUE(rows.at(i).storedCell(2, &cell));
        EXPECT_EQ(cell.type, VTResultRows::Cell::Integer) << cases[i].name << ": the next cell is found in place";
        EXPECT_EQ(cell.integer, 1);
    }
    EXPECT_TRUE(std::signbit(rows.at(4).at(1).toDouble()));
    EXPECT_FALSE(rows.at(6).at(1).toString().isNull());
}

// Integers are kept in as few bytes as their value needs: every width, at both of its
// edges and across them, must come back with its sign.
TEST(ResultRows, IntegersOfEveryWidthComeBackExactly)
{
    QList<qint64> values = {0, -1, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    for (int bits = 7; bits < 63; bits += 8) {
        const qint64 edge = qint64(1) << bits;
        values << edge - 1 << edge << -edge << -edge - 1;
    }
    VTResultRows rows;
    for (qint64 value : values) {
        rows.append(QVariantList{value, QStringLiteral("after")});
        VTResultRows::Cell cells[2];
        cells[0].type = VTResultRows::Cell::Integer;
        cells[0].integer = value;
        cells[1].type = VTResultRows::Cell::Latin1Text;
        cells[1].data = "after";
        cells[1].size = 5;
        rows.append(cells, 2);
    }
    ASSERT_EQ(rows.size(), 2 * values.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariant back = rows.at(i).at(0);
        EXPECT_EQ(back.metaType(), QMetaType::fromType<qint64>()) << values[i / 2];
        EXPECT_EQ(back.toLongLong(), values[i / 2]);
        EXPECT_EQ(rows.at(i).at(1), QVariant(QStringLiteral("after"))) << values[i / 2];
    }
}

// Cells handed over in a reader's own form read back as the variants they stand for.
TEST(ResultRows, CellsReadBackAsTheirVariants)
{
    using Cell = VTResultRows::Cell;
    const QString latin1 = QStringLiteral("caf\u00e9");
    const QString other = QStringLiteral("\u65e5\U0001F600");
    Cell cells[9];
    cells[0].type = Cell::Null;
    cells[1].type = Cell::Real;
    cells[1].real = -0.0;
    cells[2].type = Cell::Latin1Text; // empty, without data
    cells[3].type = Cell::Utf16Text;  // all of it Latin-1
    cells[3].data = latin1.constData();
    cells[3].size = latin1.size();
    cells[4].type = Cell::Utf16Text;
    cells[4].data = other.constData();
    cells[4].size = other.size();
    cells[5].type = Cell::Binary; // empty, without data
    cells[6].type = Cell::Binary;
    cells[6].data = "\x00\xff";
    cells[6].size = 2;
    cells[7].type = Cell::Integer;
    cells[7].integer = 300;
    cells[8].type = Cell::UndecodedText; // a text, kept as its bytes
    cells[8].data = "\xff\x41";
    cells[8].size = 2;
    VTResultRows rows;
    rows.append(cells, 9);
    const QVariantList expected = {QVariant(), -0.0, QString(""), latin1, other, QByteArray(""),
                                   QByteArray("\x00\xff", 2), qint64(300), VTUndecodedText::variant("\xff\x41")};
    ASSERT_EQ(rows.size(), 1);
    ASSERT_EQ(rows.at(0).size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QVariant back = rows.at(0).at(i);
        EXPECT_EQ(back.metaType(), expected[i].metaType()) << i;
        EXPECT_EQ(back, expected[i]) << i;
        EXPECT_EQ(back.isValid(), expected[i].isValid()) << i;
    }
    EXPECT_TRUE(std::signbit(rows.at(0).at(1).toDouble()));
    EXPECT_FALSE(rows.at(0).at(2).toString().isNull());
    // It shows as the text its bytes spell, U+FFFD for a byte that begins no character.
    EXPECT_EQ(rows.at(0).at(8).toString(), QStringLiteral("\ufffdA"));
    VTResultRows::Cell stored;
    EXPECT_FALSE(rows.at(0).storedCell(8, &stored));
}

TEST(ResultRows, RowsOfAnyWidthAndSizeAcrossChunks)
{
    VTResultRows rows;
    rows.append({});
    const QByteArray big(3 << 20, 'b'); // larger than a chunk
    rows.append({QVariant(big)});
    for (int n = 0; n < 20000; ++n)
        rows.append({qint64(n), QStringLiteral("row %1 ").arg(n).repeated(8)});
    ASSERT_EQ(rows.size(), 20002);
    EXPECT_TRUE(rows.at(0).isEmpty());
    EXPECT_EQ(rows.at(1).first().toByteArray(), big);
    for (int n : {0, 1, 9999, 19999}) {
        EXPECT_EQ(rows.at(n + 2).size(), 2);
        EXPECT_EQ(rows.at(n + 2).first(), QVariant(qint64(n)));
        EXPECT_EQ(rows.at(n + 2).last(), QVariant(QStringLiteral("row %1 ").arg(n).repeated(8)));
    }
    qsizetype counted = 0;
    for (const VTResultRows::Row row : rows)
        counted += row.size();
    EXPECT_EQ(counted, 1 + 2 * 20000);
}

TEST(ResultRows, ACopyIsASnapshotThatLaterAppendsLeaveAlone)
{
    VTResultRows rows{{qint64(1), QStringLiteral("a")}};
    const VTResultRows snapshot = rows;
    rows.append({qint64(2), QStringLiteral("b")});
    EXPECT_EQ(snapshot.size(), 1);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(snapshot.toList(), (QList<QVariantList>{{qint64(1), QStringLiteral("a")}}));
    EXPECT_EQ(VTResultRows(rows.toList()), rows);
    EXPECT_FALSE(snapshot == rows);
}

// Copies that each go on appending, a copy of a copy, and rows moved on: none writes
// over the rows of another.
TEST(ResultRows, CopiesThatAppendKeepApart)
{
    const auto row = [](const char* tag, int n) { return QVariantList{QString::fromLatin1(tag), qint64(n)}; };
    VTResultRows original;
    for (int n = 0; n < 3; ++n)
        original.append(row("o", n));
    VTResultRows copy = original;
    const VTResultRows snapshot = original;
    copy.append(row("c", 3));
    original.append(row("o", 3));
    VTResultRows copyOfCopy = copy;
    copyOfCopy.append(row("cc", 4));
    copy.append(row("c", 4));
    VTResultRows moved = std::move(original);
    moved.append(row("o", 4));
    VTResultRows assigned;
    assigned = std::move(moved);
    assigned.append(row("o", 5));
    const VTResultRows copyAfterMove = assigned;
    assigned.append(row("o", 6));

    const auto expect = [&](const VTResultRows& rows, std::initializer_list<std::pair<const char*, int>> tail) {
        QList<QVariantList> list{row("o", 0), row("o", 1), row("o", 2)};
        for (const auto& [tag, n] : tail)
            list.append(row(tag, n));
        return rows.toList() == list;
    };
    EXPECT_TRUE(expect(snapshot, {}));
    EXPECT_TRUE(expect(copy, {{"c", 3}, {"c", 4}}));
    EXPECT_TRUE(expect(copyOfCopy, {{"c", 3}, {"cc", 4}}));
    EXPECT_TRUE(expect(copyAfterMove, {{"o", 3}, {"o", 4}, {"o", 5}}));
    EXPECT_TRUE(expect(assigned, {{"o", 3}, {"o", 4}, {"o", 5}, {"o", 6}}));

    // Rows given fewer rows again append after those, not over the rows a copy still has.
    assigned = snapshot;
    assigned.append(row("a", 3));
    EXPECT_TRUE(expect(assigned, {{"a", 3}}));
    EXPECT_TRUE(expect(copyAfterMove, {{"o", 3}, {"o", 4}, {"o", 5}}));
}

// A small result holds a few kilobytes, not a chunk made for a large one, and the room a
// large row leaves unused in the chunk before it is given back.
TEST(ResultRows, HoldsNoMoreRoomThanItsRowsNeed)
{
    VTResultRows small{{qint64(1), QStringLiteral("one")}, {qint64(2), QStringLiteral("two")}};
    EXPECT_LE(small.byteSize(), 8 * 1024);

    VTResultRows rows;
    for (int n = 0; n < 2000; ++n)
        rows.append({qint64(n), QStringLiteral("row %1").arg(n)});
    const QByteArray big(3 << 20, 'b');
    rows.append({QVariant(big)});
    for (int n = 0; n < 10; ++n)
        rows.append({qint64(n)});
    EXPECT_LT(rows.byteSize(), big.size() + 128 * 1024);
    EXPECT_EQ(rows.at(2000).first().toByteArray(), big);
    EXPECT_EQ(rows.at(1999).last().toString(), QStringLiteral("row 1999"));
}

// A reader hands out what it has read so far again and again while it appends: every
// snapshot keeps exactly its rows, across chunk boundaries and odd kinds.
TEST(ResultRows, SnapshotsTakenWhileAppendingKeepTheirRows)
{
    const auto rowAt = [](int n) {
        return QVariantList{qint64(n), QStringLiteral("text %1 \u00e9\u4e2d").arg(n), QByteArray(n % 50, char(n)),
                            n % 7 == 0 ? QVariant() : QVariant(n / 4.0), QVariant(QDate(2020, 1, 1).addDays(n % 300))};
    };
    VTResultRows rows;
    std::vector<std::pair<int, VTResultRows>> snapshots;
    constexpr int Total = 60000;
    for (int n = 0; n < Total; ++n) {
        rows.append(rowAt(n));
        if (n == 0 || n == 99 || n % 7919 == 0)
            snapshots.emplace_back(n + 1, rows);
    }
    ASSERT_GT(snapshots.size(), 5u);
    for (const auto& [count, snapshot] : snapshots) {
        ASSERT_EQ(snapshot.size(), count);
        for (int n = 0; n < count; ++n)
            ASSERT_EQ(snapshot.at(n).toList(), rowAt(n)) << count << " " << n;
    }
    for (int n = 0; n < Total; ++n)
        ASSERT_EQ(rows.at(n).toList(), rowAt(n)) << n;
}

// As a grid reads the pieces a reader hands out: each snapshot is read whole on another
// thread while the reader goes on appending into the same chunks (run under
// ThreadSanitizer this shows the hand-over is race-free).
TEST(ResultRows, SnapshotsReadOnAnotherThreadWhileAppendingGoesOn)
{
    const auto rowAt = [](int n) {
        return QVariantList{qint64(n), QStringLiteral("row %1").arg(n), QByteArray(n % 40, 'x')};
    };
    std::mutex mutex;
    std::condition_variable handed;
    std::deque<std::shared_ptr<const VTResultRows>> pieces;
    bool finished = false;
    std::thread reader([&] {
        VTResultRows rows;
        for (int n = 0; n < 300000; ++n) {
            rows.append(rowAt(n));
            if (n % 20000 == 0 || n == 299999) {
                const std::lock_guard<std::mutex> lock(mutex);
                pieces.push_back(std::make_shared<const VTResultRows>(rows));
                handed.notify_one();
            }
        }
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        handed.notify_one();
    });
    int checked = 0;
    for (;;) {
        std::shared_ptr<const VTResultRows> piece;
        {
            std::unique_lock<std::mutex> lock(mutex);
            handed.wait(lock, [&] { return finished || !pieces.empty(); });
            if (pieces.empty())
                break;
            piece = pieces.front();
            pieces.pop_front();
        }
        for (qsizetype n = 0; n < piece->size(); n += 97)
            ASSERT_EQ(piece->at(n).toList(), rowAt(int(n))) << n;
        ASSERT_EQ(piece->last().toList(), rowAt(int(piece->size() - 1)));
        ++checked;
    }
    reader.join();
    EXPECT_EQ(checked, 16);
}

// The values of a typical result (numbers, short text, small blobs) take little more
// than their own size (8 bytes a number), where a list of variants per row took about
// six times.
TEST(ResultRows, TakesLittleMoreThanTheValues)
{
    VTResultRows rows;
    qint64 raw = 0;
    for (int n = 0; n < 100000; ++n) {
        const QString name = QStringLiteral("name %1 row").arg(n, 8, 10, QLatin1Char('0'));
        const QByteArray blob(16, char(n));
        rows.append({qint64(n), qint64(n * 7), n / 3.0, name, blob});
        raw += 8 + 8 + 8 + name.size() + blob.size();
    }
    EXPECT_LT(double(rows.byteSize()), 1.2 * double(raw));
}

// Replacing a row gives rows that read as the old ones with that row changed, wherever
// the row lies (first, last, at chunk edges) and whether its new bytes are more or fewer;
// the rows replaced in stay as they were, and both go on appending.
TEST(ResultRows, ReplacingARowChangesThatRowAloneInACopy)
{
    QList<QVariantList> expected;
    VTResultRows rows;
    for (qint64 i = 0; i < 60000; ++i) {
        const QVariantList row{i, QStringLiteral("row %1").arg(i), i % 7 == 0 ? QVariant() : QVariant(i / 3.0)};
        rows.append(row);
        expected.append(row);
    }
    const QList<QVariantList> original = expected;
    const QVariantList longer{qint64(-1), QString(300, QChar(0x65e5)), QByteArray(5000, 'x')};
    const QVariantList shorter{QVariant(), QVariant(), QVariant()};
    const QVariantList kept{qint64(7), QVariant(QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::UTC)), 1.5};
    struct Case
    {
        qsizetype row;
        QVariantList values;
    };
    const Case cases[] = {{0, longer}, {59999, shorter}, {30000, longer}, {1, shorter},
                          {12345, kept}, {30000, shorter}, {59998, longer}};
    VTResultRows current = rows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const VTResultRows before = current;
        const QList<QVariantList> expectedBefore = expected;
        current = current.replacing(c.row, c.values);
        expected[c.row] = c.values;
        ASSERT_EQ(current.size(), qsizetype(expected.size()));
        ASSERT_EQ(current.toList(), expected);
        EXPECT_EQ(before.toList(), expectedBefore) << "the rows replaced in keep their row";
    }
    EXPECT_EQ(rows.toList(), original);
    // Both go on appending, each its own rows.
    rows.append({qint64(1), QStringLiteral("original"), 0.5});
    current.append({qint64(2), QStringLiteral("edited"), 0.25});
    expected.append({qint64(2), QStringLiteral("edited"), 0.25});
    EXPECT_EQ(current.toList(), expected);
    EXPECT_EQ(rows.at(rows.size() - 1).toList(), (QVariantList{qint64(1), QStringLiteral("original"), 0.5}));
    EXPECT_EQ(rows.at(rows.size() - 2).toList(), original.last());
}

} // namespace
