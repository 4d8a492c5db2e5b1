// The bounds of an import, one per way a file can grow, each at its limit (the file is
// read whole) and one past it (refused, naming the line and the limit), for every reader
// the bound applies to. The bounds are narrowed for the test, so the files stay small; the
// test runs with the process's address space held to a little more than it has, so the
// readers' allocation failures would show here as errors rather than pass unnoticed.

#include "ProcessAddressSpace.h"
#include "SQLiteCSVImportReader.h"
#include "SQLiteCSVImportRows.h"
#include "SQLiteImportRowStore.h"
#include "SQLiteJSONImportReader.h"
#include "SQLiteXMLImportReader.h"
#include "VTImportLimits.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Dimension = VTImportLimits::Dimension;

enum class Reader { CSV, JSON, XML };

const char* nameOf(Reader reader)
{
    return reader == Reader::CSV ? "csv" : reader == Reader::JSON ? "json" : "xml";
}

struct Outcome
{
    bool read = false;
    VTError error;
    qsizetype rows = 0;
    QStringList names;
    // The first row's cells as text.
    QStringList firstRow;
};

Outcome readFile(Reader reader, const QString& path)
{
    Outcome outcome;
    SQLiteImportData data;
    switch (reader) {
    case Reader::CSV:
        outcome.read = SQLiteCSVImportReader::readFile(path, {0, QStringLiteral(","), true}, &data, &outcome.error);
        break;
    case Reader::JSON:
        outcome.read = SQLiteJSONImportReader::readFile(path, &data, &outcome.error);
        break;
    case Reader::XML:
        outcome.read = SQLiteXMLImportReader::readFile(path, {}, &data, &outcome.error);
        break;
    }
    if (!outcome.read)
        return outcome;
    outcome.names = data.columnNames;
    const SQLiteImportRowSource* rows = data.csvRows ? static_cast<const SQLiteImportRowSource*>(data.csvRows.get())
                                                      : data.storedRows.get();
    outcome.rows = rows->rowCount();
    rows->forEachRow(
        [&](qsizetype index, SQLiteImportRowSource::Row row) {
            if (index == 0) {
                for (const SQLiteImportCell& cell : row)
                    outcome.firstRow << (cell.kind == SQLiteImportCell::Kind::Text ? QString::fromUtf8(cell.text)
                                         : cell.kind == SQLiteImportCell::Kind::Value ? cell.value->toString()
                                                                                      : QStringLiteral("NULL"));
            }
            return true;
        },
        nullptr);
    return outcome;
}

QByteArray fields(const QByteArray& prefix, int count, const QByteArray& separator)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += (i ? separator : QByteArray()) + prefix + QByteArray::number(i);
    return text;
}

// One file of `reader` that holds `count` of what `dimension` counts, the piece that
// counts on line 2 (or, for rows, the last row on line count + 1).
QByteArray fileOf(Dimension dimension, Reader reader, int count)
{
    switch (dimension) {
    case Dimension::ValueBytes: {
        const QByteArray value(count, 'x');
        if (reader == Reader::CSV)
            return "v\n" + value + "\n";
        if (reader == Reader::JSON)
            return "[\n{\"v\":\"" + value + "\"}]\n";
        return "<rows>\n<row v=\"" + value + "\"/>\n</rows>\n";
    }
    case Dimension::RowCells:
        if (reader == Reader::CSV)
            return fields("c", count, ",") + "\n" + fields("", count, ",") + "\n";
        if (reader == Reader::JSON) {
            QByteArray record;
            for (int i = 0; i < count; ++i)
                record += (i ? ",\"c" : "\"c") + QByteArray::number(i) + "\":" + QByteArray::number(i);
            return "[\n{" + record + "}]\n";
        }
        {
            QByteArray attributes;
            for (int i = 0; i < count; ++i)
                attributes += " c" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
            return "<rows>\n<row" + attributes + "/>\n</rows>\n";
        }
    case Dimension::Depth: {
        // The document's own container and the record (or the root and the row) count.
        const int inner = count - 2;
        if (reader == Reader::JSON)
            return "[\n{\"v\":" + QByteArray(inner, '[') + QByteArray(inner, ']') + "}]\n";
        QByteArray open;
        QByteArray close;
        for (int i = 0; i < inner; ++i) {
            open += "<e>";
            close += "</e>";
        }
        return "<rows>\n<row a=\"1\">" + open + close + "</row>\n</rows>\n";
    }
    case Dimension::LineBytes: {
        // Two values that together take `count` bytes (CSV, JSON) or a start tag of
        // `count` bytes (XML), each value within the bound of one.
        if (reader == Reader::CSV)
            return "a,b\n" + QByteArray(count / 2, 'x') + "," + QByteArray(count - count / 2, 'y') + "\n";
        if (reader == Reader::JSON)
            return "[\n{\"a\":\"" + QByteArray(count / 2, 'x') + "\",\"b\":\"" + QByteArray(count - count / 2, 'y')
                + "\"}]\n";
        const QByteArray around = "<row a=\"\" b=\"\"/>";
        const int values = count - int(around.size());
        return "<rows>\n<row a=\"" + QByteArray(values / 2, 'x') + "\" b=\"" + QByteArray(values - values / 2, 'y')
            + "\"/>\n</rows>\n";
    }
    case Dimension::Rows: {
        QByteArray text = reader == Reader::CSV ? "v\n" : reader == Reader::JSON ? "[\n" : "<rows>\n";
        for (int i = 0; i < count; ++i) {
            if (reader == Reader::CSV)
                text += QByteArray::number(i) + "\n";
            else if (reader == Reader::JSON)
                text += QByteArray(i ? "," : "") + "{\"v\":" + QByteArray::number(i) + "}\n";
            else
                text += "<row v=\"" + QByteArray::number(i) + "\"/>\n";
        }
        return text + (reader == Reader::CSV ? "" : reader == Reader::JSON ? "]\n" : "</rows>\n");
    }
    case Dimension::Expansion:
        break;
    }
    return {};
}

// A document whose one value references an entity of ten characters `count` times.
QByteArray entityFile(int count)
{
    QByteArray references;
    for (int i = 0; i < count; ++i)
        references += "&e;";
    return "<!DOCTYPE rows [<!ENTITY e \"0123456789\">]>\n<rows>\n<row v=\"" + references + "\"/>\n</rows>\n";
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(ImportLimitsTest, EachBoundReadsAFileAtItsLimitAndRefusesOnePastItWithTheLineAndTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A little more room than the process holds now: what the readers take beyond their
    // bounds would fail here, and must fail as an error.
    const TestSupport::AddressSpaceLimit limit(256);

    struct Case
    {
        Dimension dimension;
        qint64 limit;
        QList<Reader> readers;
        // The line the refusal names (rows: the row one past the limit is on limit + 2).
        qint64 line;
    };
    const QList<Case> cases{
        {Dimension::ValueBytes, 64, {Reader::CSV, Reader::JSON, Reader::XML}, 2},
        {Dimension::RowCells, 8, {Reader::CSV, Reader::JSON, Reader::XML}, 2},
        {Dimension::Depth, 8, {Reader::JSON, Reader::XML}, 2},
        {Dimension::LineBytes, 256, {Reader::CSV, Reader::JSON, Reader::XML}, 2},
        {Dimension::Rows, 5, {Reader::CSV, Reader::JSON, Reader::XML}, 7},
    };
    for (const Case& c : cases) {
        const VTImportLimits::Override narrowed(c.dimension, c.limit);
        for (const Reader reader : c.readers) {
            SCOPED_TRACE(std::string(VTImportLimits::defaults()[size_t(c.dimension)].name) + " of " + nameOf(reader));
            // A CSV file's first line is the bound's too where it counts cells.
            const qint64 line = c.dimension == Dimension::RowCells && reader == Reader::CSV ? 1 : c.line;
            const QString path = dir.filePath(QStringLiteral("limit.") + nameOf(reader));

            write(path, fileOf(c.dimension, reader, int(c.limit)));
            const Outcome at = readFile(reader, path);
            ASSERT_TRUE(at.read) << at.error.localizedDescription().toStdString();
            if (c.dimension == Dimension::Rows) {
                EXPECT_EQ(at.rows, c.limit);
            }
            if (c.dimension == Dimension::ValueBytes) {
                EXPECT_EQ(at.firstRow.value(at.names.indexOf(QStringLiteral("v"))).size(), c.limit);
            }

            write(path, fileOf(c.dimension, reader, int(c.limit) + 1));
            const Outcome past = readFile(reader, path);
            EXPECT_FALSE(past.read);
            EXPECT_EQ(past.error.domain(), QStringLiteral("import"));
            EXPECT_EQ(past.error.localizedDescription(),
                      VTImportLimits::refusalText(c.dimension, QStringLiteral("“%1”").arg(QFileInfo(path).fileName()),
                                                  VTImportLimits::atLine(line)));
            EXPECT_EQ(past.error.userInfo().value(VTImportLimits::DimensionKey).toInt(), int(c.dimension));
        }
    }

    // The wording, once: the file, the place and the limit.
    {
        const VTImportLimits::Override narrowed(Dimension::ValueBytes, 1000);
        const QString path = dir.filePath(QStringLiteral("value.csv"));
        write(path, fileOf(Dimension::ValueBytes, Reader::CSV, 1001));
        EXPECT_EQ(readFile(Reader::CSV, path).error.localizedDescription(),
                  QStringLiteral("“value.csv” cannot be imported: the value at line 2 holds more than 1,000 bytes, the "
                                 "most an import takes in one value."));
    }

    // Entity text: every expansion counts, the parser's own looks too, beyond the file's
    // own size. The last file read and the first refused are one reference apart, and no
    // file read has its entities add more than the limit.
    {
        constexpr qint64 Allowance = 1000;
        const VTImportLimits::Override narrowed(Dimension::Expansion, Allowance);
        const QString path = dir.filePath(QStringLiteral("entities.xml"));
        int count = 1;
        Outcome outcome;
        for (; count < 1000; ++count) {
            write(path, entityFile(count));
            outcome = readFile(Reader::XML, path);
            if (!outcome.read)
                break;
            EXPECT_EQ(outcome.firstRow.value(0), QString::fromLatin1("0123456789").repeated(count));
        }
        ASSERT_FALSE(outcome.read) << "no file was refused";
        EXPECT_LE(10 * (count - 1), Allowance + entityFile(count - 1).size());
        EXPECT_TRUE(outcome.error.localizedDescription().startsWith(
            QStringLiteral("“entities.xml” is not valid XML: Entities expand to more text than the file can hold: the "
                           "entity “e” referenced at line ")))
            << outcome.error.localizedDescription().toStdString();
    }
}

// The program's bounds are the ones the table holds, and they are what SQLite takes.
TEST(ImportLimitsTest, TheBoundsAreWhatSQLiteTakes)
{
    EXPECT_EQ(VTImportLimits::limit(Dimension::ValueBytes), 1000000000);
    EXPECT_EQ(VTImportLimits::limit(Dimension::LineBytes), 1000000000);
    EXPECT_EQ(VTImportLimits::limit(Dimension::RowCells), 32767);
    EXPECT_EQ(VTImportLimits::limit(Dimension::Depth), 1024);
    EXPECT_EQ(VTImportLimits::limit(Dimension::Expansion), 16 * 1024 * 1024);
    for (const VTImportLimits::Bound& bound : VTImportLimits::defaults())
        EXPECT_EQ(VTImportLimits::limit(bound.dimension), bound.limit);
}
