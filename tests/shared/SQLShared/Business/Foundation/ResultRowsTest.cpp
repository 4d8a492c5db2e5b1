/*
 * Checks the compact container for query results: values go in as variants, row by row, and must
 * come out with the same type and content. Further tests cover rows of different widths and sizes,
 * copies that stay as they were when the original grows, and the memory used per value.
 */
#include "VTResultRows.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ResultRows, EveryKindOfValueComesBackExactly)
{
    struct Case
    {
        const char* name;
        QVariant value;
    };
    // The order matters: the checks after the loop reach for row 4, negative zero, and row 6, the
    // empty text, by index.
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
    };
    // The tested value sits between two known cells, so a wrong length stored for it would show up
    // in the cell after it.
    VTResultRows rows;
    for (const Case& c : cases)
        rows.append(QVariantList{QStringLiteral("before"), c.value, qint64(1)});
    ASSERT_EQ(rows.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QVariant back = rows.at(i).at(1);
        // The type is compared separately because variants of different number types can compare
        // equal, as an int 7 and a 64-bit 7 do.
        EXPECT_EQ(back.metaType(), cases[i].value.metaType()) << cases[i].name;
        EXPECT_EQ(back, cases[i].value) << cases[i].name;
        EXPECT_EQ(back.isValid(), cases[i].value.isValid()) << cases[i].name;
        EXPECT_EQ(rows.at(i).at(2), QVariant(qint64(1))) << cases[i].name << ": the next cell is found";
    }
    // -0.0 == 0.0 is true, so the comparison above cannot notice a lost sign; the sign bit can.
    EXPECT_TRUE(std::signbit(rows.at(4).at(1).toDouble()));
    // An empty and a null QString also compare equal, hence the separate check.
    EXPECT_FALSE(rows.at(6).at(1).toString().isNull());
}

TEST(ResultRows, RowsOfAnyWidthAndSizeAcrossChunks)
{
    VTResultRows rows;
    // A row without cells still counts as a row and takes index 0.
    rows.append({});
    const QByteArray big(3 << 20, 'b'); // larger than a chunk
    rows.append({QVariant(big)});
    for (int n = 0; n < 20000; ++n)
        rows.append({qint64(n), QStringLiteral("row %1 ").arg(n).repeated(8)});
    // The empty row and the big one come first, so 2 + 20000 rows, and the row for n is found at n
    // + 2.
    ASSERT_EQ(rows.size(), 20002);
    EXPECT_TRUE(rows.at(0).isEmpty());
    EXPECT_EQ(rows.at(1).first().toByteArray(), big);
    for (int n : {0, 1, 9999, 19999}) {
        EXPECT_EQ(rows.at(n + 2).size(), 2);
        EXPECT_EQ(rows.at(n + 2).first(), QVariant(qint64(n)));
        EXPECT_EQ(rows.at(n + 2).last(), QVariant(QStringLiteral("row %1 ").arg(n).repeated(8)));
    }
    // Iterating must visit the same cells: 0 from the empty row, 1 from the big one and 2 from
    // each of the others, 40001 in all.
    qsizetype counted = 0;
    for (const VTResultRows::Row row : rows)
        counted += row.size();
    EXPECT_EQ(counted, 1 + 2 * 20000);
}

TEST(ResultRows, ACopyIsASnapshotThatLaterAppendsLeaveAlone)
{
    // The outer braces hold the rows and the inner ones the cells: one row with two values.
    VTResultRows rows{{qint64(1), QStringLiteral("a")}};
    const VTResultRows snapshot = rows;
    rows.append({qint64(2), QStringLiteral("b")});
    EXPECT_EQ(snapshot.size(), 1);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(snapshot.toList(), (QList<QVariantList>{{qint64(1), QStringLiteral("a")}}));
    // Going through a plain list and back gives an equal container, although its storage was built
    // anew.
    EXPECT_EQ(VTResultRows(rows.toList()), rows);
    EXPECT_FALSE(snapshot == rows);
}

// The values of a typical result (numbers, short text, small blobs) take well under
// twice their own size, where a list of variants per row took about six times.
TEST(ResultRows, TakesLittleMoreThanTheValues)
{
    VTResultRows rows;
    qint64 raw = 0;
    for (int n = 0; n < 100000; ++n) {
        const QString name = QStringLiteral("name %1 row").arg(n, 8, 10, QLatin1Char('0'));
        const QByteArray blob(16, char(n));
        rows.append({qint64(n), qint64(n * 7), n / 3.0, name, blob});
        // Text counts as one byte per character. The name has 5 + 8 + 4 = 17 characters, so a row
        // is 24 + 17 + 16 = 57 bytes and the total 5,700,000; the limit of 1.6 allows just under
        // 9,120,000 bytes.
        raw += 8 + 8 + 8 + name.size() + blob.size();
    }
    EXPECT_LT(double(rows.byteSize()), 1.6 * double(raw));
}

} // namespace
