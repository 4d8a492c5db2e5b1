// Hostile shapes of import files, one of each kind: entity bombs of both kinds, a file
// of zeros, one huge field, records that each bring a new column, one element with tens
// of thousands of attributes, thousands of columns. Each is read or refused as it should
// be, with its memory bounded (the kernel's peak, set back before each) and its work
// bounded (the processor time it takes, which a loaded machine does not stretch the way
// it stretches the wall clock); a read that grows with the square of its size breaks
// the bound by far.

#include "ProcessMemory.h"
#include "SQLiteCSVImportReader.h"
#include "SQLiteCSVImportRows.h"
#include "SQLiteImportRowStore.h"
#include "SQLiteJSONImportReader.h"
#include "SQLiteWorkingFolder.h"
#include "SQLiteXMLImportReader.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <iostream>

namespace {

// The processor time of the whole process so far, in seconds (every thread).
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Writes a file by pieces, so that the test holds none of it whole.
class Writer
{
public:
    explicit Writer(const QString& path)
        : m_file(path)
    {
        EXPECT_TRUE(m_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    Writer& operator<<(const QByteArray& bytes)
    {
        EXPECT_EQ(m_file.write(bytes), bytes.size());
        return *this;
    }
    QFile& file() { return m_file; }

private:
    QFile m_file;
};

// `levels` general entities, each `copies` references to the one before, the last
// referenced in `use` (where "%" stands for the reference).
QByteArray generalEntities(int levels, int copies, const QByteArray& use)
{
    QByteArray bytes = "<?xml version=\"1.0\"?>\n<!DOCTYPE rows [\n<!ENTITY g0 \"laughter\">\n";
    for (int level = 1; level <= levels; ++level) {
        bytes += "<!ENTITY g" + QByteArray::number(level) + " \"";
        for (int copy = 0; copy < copies; ++copy)
            bytes += "&g" + QByteArray::number(level - 1) + ';';
        bytes += "\">\n";
    }
    QByteArray reference = "&g" + QByteArray::number(levels) + ';';
    return bytes + "]>\n" + QByteArray(use).replace("%", reference) + "\n";
}

// Parameter entities p0 to p8, each ten references to the one before (written as
// character references, which the declaration turns into the references themselves),
// p0 `text`, and p8 referenced in the internal subset: `declared` declares p1 to p8
// through a parameter entity of their declaration, as a document type outside would.
QByteArray parameterEntities(const QByteArray& text, bool declared)
{
    QByteArray bytes = "<?xml version=\"1.0\"?>\n<!DOCTYPE rows [\n<!ENTITY % p0 \"" + text + "\">\n";
    for (int level = 1; level <= 8; ++level) {
        QByteArray value;
        for (int copy = 0; copy < 10; ++copy)
            value += "&#37;p" + QByteArray::number(level - 1) + ';';
        const QByteArray declaration = "<!ENTITY % p" + QByteArray::number(level) + " '" + value + "'>";
        if (declared)
            bytes += "<!ENTITY % d" + QByteArray::number(level) + " \"" + QByteArray(declaration).replace("%", "&#37;")
                + "\">%d" + QByteArray::number(level) + ";\n";
        else
            bytes += declaration + "\n";
    }
    return bytes + "%p8;\n]>\n<rows><row a=\"1\"/></rows>\n";
}

struct Shape
{
    const char* name;
    QString file;
    std::function<void(Writer&)> write;
    QString refusal; // the start of the message; empty: read
    qsizetype rows;
    qsizetype columns;
    qint64 memoryMB;
    double seconds;
};

} // namespace

TEST(ImportBoundsTest, EveryHostileShapeIsReadOrRefusedWithinItsBounds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int Records = 100000;
    const QList<Shape> shapes{
        {"general entities in a value", "values.xml",
         [](Writer& w) { w << generalEntities(9, 10, "<rows><row a=\"%\"/></rows>"); },
         "“values.xml” is not valid XML: Entities expand to more text than the file can hold: the entity “g", 0, 0, 64, 30},
        {"general entities in text", "text.xml",
         [](Writer& w) { w << generalEntities(9, 10, "<rows><row a=\"1\">%%%</row></rows>"); }, {}, 1, 1, 64, 30},
        {"parameter entities of comments in the internal subset", "comments.xml",
         [](Writer& w) { w << parameterEntities("<!-- c -->", false); }, "“comments.xml” is not valid XML: ", 0, 0, 64,
         30},
        {"parameter entities of comments declared by parameter entities", "declared comments.xml",
         [](Writer& w) { w << parameterEntities("<!-- c -->", true); },
         "“declared comments.xml” is not valid XML: Entities expand to more text than the file can hold: the entity “p",
         0, 0, 64, 30},
        {"parameter entities declared by parameter entities", "declared.xml",
         [](Writer& w) { w << parameterEntities("<!ATTLIST row b CDATA 'c'>", true); },
         "“declared.xml” is not valid XML: Entities expand to more text than the file can hold: the entity “p", 0, 0, 64,
         30},
        {"a sparse file of zeros, 2 GB", "zeros.csv", [](Writer& w) { ASSERT_TRUE(w.file().resize(qint64(2) << 30)); },
         "The file \"zeros.csv\" is not text: it holds zero bytes in a row at line 1, column 1 (byte 0).", 0, 0, 64, 30},
        {"a sparse file of zeros as JSON", "zeros.json", [](Writer& w) { ASSERT_TRUE(w.file().resize(qint64(2) << 30)); },
         "“zeros.json” is not valid JSON: illegal value at line 1, column 1.", 0, 0, 64, 30},
        {"a sparse file of zeros as XML", "zeros.xml", [](Writer& w) { ASSERT_TRUE(w.file().resize(qint64(2) << 30)); },
         "“zeros.xml” is not valid XML: ", 0, 0, 64, 30},
        {"text, then a hole larger than the free space", "hole.csv",
         [&dir](Writer& w) {
             QByteArray text = "id,value\n";
             while (text.size() < 512 * 1024)
                 text += "1,text\n";
             w << text;
             // The copy goes to the working folder, in the temporary folder.
             const qint64 free = std::max(QStorageInfo(dir.path()).bytesAvailable(),
                                          QStorageInfo(QDir::tempPath()).bytesAvailable());
             ASSERT_GT(free, 0);
             ASSERT_TRUE(w.file().resize(free + text.size() + (qint64(1) << 30)));
         },
         "The file \"hole.csv\" couldn't be copied to the temporary folder: its copy may take ", 0, 0, 64, 30},
        {"a single field of 100 MB", "field.csv",
         [](Writer& w) {
             w << "id,value\n1,\"";
             const QByteArray piece(1 << 20, 'x');
             for (int i = 0; i < 100; ++i)
                 w << piece;
             w << "\"\n";
         },
         {}, 1, 2, 300, 60},
        {"a line of 100 MB whose separator is detected", "detected.csv",
         [](Writer& w) {
             w << "id;value\n1;";
             const QByteArray piece(1 << 20, 'x');
             for (int i = 0; i < 100; ++i)
                 w << piece;
             w << "\n";
         },
         {}, 1, 2, 300, 60},
        // JSON and XML values of a third of that size: the JSON reader takes its text a
        // byte at a time, which an unoptimized build makes slow.
        {"a JSON value of 32 MB", "value.json",
         [](Writer& w) {
             w << "[{\"id\": 1, \"value\": \"";
             const QByteArray piece(1 << 20, 'x');
             for (int i = 0; i < 32; ++i)
                 w << piece;
             w << "\"}]\n";
         },
         {}, 1, 2, 128, 60},
        {"an XML value of 32 MB", "value.xml",
         [](Writer& w) {
             w << "<rows><row id=\"1\" value=\"";
             const QByteArray piece(1 << 20, 'x');
             for (int i = 0; i < 32; ++i)
                 w << piece;
             w << "\"/></rows>\n";
         },
         // The parser holds the value in its own buffers as well: twice its size and more.
         {}, 1, 2, 192, 60},
        {"a line of ten million fields", "line.csv",
         [](Writer& w) {
             const QByteArray piece = QByteArray("a,").repeated(1 << 20);
             for (int i = 0; i < 10; ++i)
                 w << piece;
             w << "a\n";
         },
         "“line.csv” cannot be imported: the row at line 1 has more than 32,767 cells, the most an import takes in one "
         "row.",
         0, 0, 64, 30},
        {"a new key in every record", "keys.json",
         [](Writer& w) {
             w << "[\n";
             for (int i = 0; i < Records; ++i)
                 w << "{\"a\":" + QByteArray::number(i) + ",\"k" + QByteArray::number(i) + "\":\"v\"}"
                         + (i + 1 < Records ? ",\n" : "\n");
             w << "]\n";
         },
         {}, Records, Records + 1, 64, 30},
        {"a new attribute in every row", "attributes.xml",
         [](Writer& w) {
             w << "<rows>\n";
             for (int i = 0; i < Records; ++i)
                 w << "<row a=\"" + QByteArray::number(i) + "\" k" + QByteArray::number(i) + "=\"v\"/>\n";
             w << "</rows>\n";
         },
         {}, Records, Records + 1, 64, 30},
        {"30,000 attributes in one element", "wide.xml",
         [](Writer& w) {
             w << "<rows><row";
             for (int i = 0; i < 30000; ++i)
                 w << " a" + QByteArray::number(i) + "=\"v" + QByteArray::number(i) + "\"";
             w << "/></rows>\n";
         },
         {}, 1, 30000, 64, 30},
        {"10,000 columns of CSV", "columns.csv",
         [](Writer& w) {
             for (int row = 0; row < 100; ++row) {
                 QByteArray line;
                 for (int c = 0; c < 10000; ++c)
                     line += (c ? "," : "") + (row ? QByteArray::number(row * c) : "c" + QByteArray::number(c));
                 w << line + "\n";
             }
         },
         {}, 99, 10000, 64, 30},
        {"10,000 keys in each record", "columns.json",
         [](Writer& w) {
             w << "[";
             for (int row = 0; row < 30; ++row) {
                 QByteArray record = row ? ",{" : "{";
                 for (int c = 0; c < 10000; ++c)
                     record += (c ? ",\"c" : "\"c") + QByteArray::number(c) + "\":" + QByteArray::number(row * c);
                 w << record + "}";
             }
             w << "]";
         },
         {}, 30, 10000, 64, 30},
    };
    const QString workingFolder = QFileInfo(SQLiteWorkingFolder::newFilePath(QStringLiteral("csv"))).absolutePath();
    const auto copies = [&] { return QDir(workingFolder).entryList(QDir::Files | QDir::NoDotAndDotDot); };
    const QStringList copiesBefore = copies();
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QString path = dir.filePath(shape.file);
        {
            Writer writer(path);
            shape.write(writer);
        }
        SQLiteImportData data;
        VTError error;
        bool read = false;
        const double start = processorSeconds();
        const qint64 growth = TestSupport::peakGrowthMB([&] {
            if (shape.file.endsWith(QLatin1String(".json")))
                read = SQLiteJSONImportReader::readFile(path, &data, &error);
            else if (shape.file.endsWith(QLatin1String(".xml")))
                read = SQLiteXMLImportReader::readFile(path, {}, &data, &error);
            else
                read = SQLiteCSVImportReader::readFile(
                    path, {0, shape.file.startsWith(QLatin1String("detected")) ? QStringLiteral("<Auto>") : QStringLiteral(","), true},
                    &data, &error);
            // The rows are handed out once, as the insertion would.
            const SQLiteImportRowSource* rows = data.csvRows ? static_cast<const SQLiteImportRowSource*>(data.csvRows.get())
                                                              : data.storedRows.get();
            if (read && rows)
                rows->forEachRow([](qsizetype, SQLiteImportRowSource::Row) { return true; }, nullptr);
        });
        const double seconds = processorSeconds() - start;
        std::cout << "[ bounds   ] " << shape.name << ": " << QFileInfo(path).size() / 1024 << " kB, "
                  << (growth >= 0 ? std::to_string(growth) + " MB more memory at the peak" : "memory not measured")
                  << ", " << seconds << " s of processor time" << std::endl;
        if (growth >= 0) {
            EXPECT_LT(growth, shape.memoryMB);
        }
        EXPECT_LT(seconds, shape.seconds);
        if (!shape.refusal.isEmpty()) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(error.localizedDescription().startsWith(shape.refusal)) << error.localizedDescription().toStdString();
        } else {
            ASSERT_TRUE(read) << error.localizedDescription().toStdString();
            const qsizetype rows = data.csvRows ? data.csvRows->rowCount() : data.storedRows->rowCount();
            EXPECT_EQ(rows, shape.rows);
            EXPECT_EQ(data.columnNames.size(), shape.columns);
        }
        data = SQLiteImportData();
        QFile::remove(path);
        // No copy of a file is left behind in the working folder once its rows are gone.
        EXPECT_EQ(copies(), copiesBefore);
    }
}
