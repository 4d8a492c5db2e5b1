#include "CSVExporter.h"
#include "CSVReader.h"
#include "JSONExporter.h"
#include "LogRecorder.h"
#include "VTCSVStreamReader.h"
#include "XMLExporter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Rows every format must carry unchanged: quotes, separators, line breaks of every
// kind, NUL, text that is not Latin, a long value, an empty text and NULL.
QList<QVariantList> hostileRows()
{
    return {
        {QStringLiteral("a\"b"), QStringLiteral("x,y"), QVariant(), qint64(7)},
        {QStringLiteral("semi;colon\ttab"), QStringLiteral("line\nbreak\r\nand\rcr"), QString(),
         QStringLiteral("trailing space ")},
        {QString(QChar(0)) + QStringLiteral("nul"), QStringLiteral("日本語 ✓ \U0001F600"),
         QStringLiteral("\"quoted\""), QString(100000, QLatin1Char('z'))},
        {QStringLiteral("<tag attr='1'>&amp;</tag>"), QStringLiteral("  lead"), 2.5, QByteArray("\x00\xff", 2)},
    };
}

const QStringList hostileHeaders{QStringLiteral("h1"), QStringLiteral("h,2"), QStringLiteral("h\"3"),
                                 QStringLiteral("h4")};

// What a reader gets back for a cell.
QString expectedText(const QVariant& value)
{
    return VTExportRows::defaultText(value);
}

QList<QStringList> readCSV(const QByteArray& bytes, QChar separator)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    VTCSVStreamReader reader(&buffer, separator);
    CSVReader collector;
    QList<QStringList> rows;
    collector.setSuccessBlock([&](QList<QStringList> read) { rows = std::move(read); });
    collector.setFailureBlock([](const VTError& error) { ADD_FAILURE() << error.localizedDescription().toStdString(); });
    reader.setDelegate(&collector);
    reader.parse();
    return rows;
}

} // namespace

TEST(CSVExporter, WritesThePartsLineExactly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    struct Case
    {
        const char* name;
        QStringList headers;
        QChar separator;
        QByteArray expected;
    };
    const QList<Case> cases{
        {"headers, comma", {"h1", "h2", "h3", "h4"}, ',', "h1,h2,h3,h4\r\n\"a\"\"b\",\"x,y\",<null>,7\r\n"},
        {"no headers", {}, ',', "\"a\"\"b\",\"x,y\",<null>,7\r\n"},
        {"semicolon", {"h1", "h;2"}, ';', "h1;\"h;2\"\r\n\"a\"\"b\";x,y;<null>;7\r\n"},
        {"tab", {}, '\t', "\"a\"\"b\"\tx,y\t<null>\t7\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTError error;
        ASSERT_TRUE(CSVExporter::exportData(
            VTExportRows::fromList({{QStringLiteral("a\"b"), QStringLiteral("x,y"), QVariant(), qint64(7)}}), c.headers,
            path, c.separator, {}, &error));
        EXPECT_EQ(readAll(path), c.expected);
    }
}

TEST(CSVExporter, PrepareFieldQuotesBySeparatorInUse)
{
    EXPECT_EQ(CSVExporter::prepareField("plain"), "plain");
    EXPECT_EQ(CSVExporter::prepareField("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(CSVExporter::prepareField("a,b"), "\"a,b\"");
    EXPECT_EQ(CSVExporter::prepareField("a\rb"), "\"a\rb\"");
    EXPECT_EQ(CSVExporter::prepareField("a;b", ';'), "\"a;b\"");
    EXPECT_EQ(CSVExporter::prepareField("a\tb", '\t'), "\"a\tb\"");
    EXPECT_EQ(CSVExporter::prepareField("a,b", '\t'), "a,b");
}

TEST(CSVExporter, HostileRowsReadBackIntoTheSameColumnsWithEverySeparator)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    for (const QChar separator : {QChar(','), QChar(';'), QChar('\t'), QChar('|')}) {
        SCOPED_TRACE(QString(separator).toStdString());
        ASSERT_TRUE(CSVExporter::exportData(VTExportRows::fromList(hostileRows()), hostileHeaders, path, separator, {},
                                            nullptr));
        const QList<QStringList> read = readCSV(readAll(path), separator);
        const QList<QVariantList> rows = hostileRows();
        ASSERT_EQ(read.size(), rows.size() + 1);
        EXPECT_EQ(read.front(), hostileHeaders);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            QStringList expected;
            for (const QVariant& v : rows.at(r))
                expected << expectedText(v);
            EXPECT_EQ(read.at(r + 1), expected) << "row " << r;
        }
    }
}

TEST(JSONExporter, ParsesBackAsTheSameData)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.json");
    const QStringList headers{"h1", "h2", "h3", "h4"};
    ASSERT_TRUE(JSONExporter::exportData(VTExportRows::fromList(hostileRows()), headers, path, {}, nullptr));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(readAll(path), &parseError);
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << parseError.errorString().toStdString();
    const QJsonArray array = document.array();
    ASSERT_EQ(array.size(), hostileRows().size());
    for (qsizetype r = 0; r < hostileRows().size(); ++r) {
        const QJsonObject object = array.at(r).toObject();
        EXPECT_EQ(object.size(), headers.size());
        for (qsizetype j = 0; j < headers.size(); ++j) {
            ASSERT_TRUE(object.value(headers.at(j)).isString()) << "numbers are written as text";
            EXPECT_EQ(object.value(headers.at(j)).toString(), expectedText(hostileRows().at(r).at(j)));
        }
    }
}

TEST(JSONExporter, EdgeShapes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.json");
    struct Case
    {
        const char* name;
        QList<QVariantList> rows;
        QStringList headers;
        QJsonArray expected;
    };
    const QList<Case> cases{
        {"no rows", {}, {"a"}, QJsonArray()},
        {"no headers: empty objects", {{1, 2}}, {}, QJsonArray{QJsonObject()}},
        {"cells beyond the headers are dropped", {{1, 2}}, {"a"}, QJsonArray{QJsonObject{{"a", "1"}}}},
        {"the later of two equal names wins", {{1, 2}}, {"a", "a"}, QJsonArray{QJsonObject{{"a", "2"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(JSONExporter::exportData(VTExportRows::fromList(c.rows), c.headers, path, {}, nullptr));
        EXPECT_EQ(QJsonDocument::fromJson(readAll(path)).array(), c.expected);
    }
}

TEST(XMLExporter, ParsesBackAsTheSameData)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    const QStringList headers{"h1", "h2", "h3", "h4"};
    ASSERT_TRUE(XMLExporter::exportData(VTExportRows::fromList(hostileRows()), headers, path, {}, nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QLatin1String("rows"));
    qsizetype r = 0;
    while (xml.readNextStartElement()) {
        EXPECT_EQ(xml.name(), QLatin1String("row"));
        ASSERT_LT(r, hostileRows().size());
        const QXmlStreamAttributes attributes = xml.attributes();
        EXPECT_EQ(attributes.size(), headers.size());
        for (qsizetype j = 0; j < headers.size(); ++j) {
            QString expected = XMLExporter::xmlSafeText(expectedText(hostileRows().at(r).at(j)));
            EXPECT_EQ(attributes.value(headers.at(j)).toString(), expected) << "row " << r << " column " << j;
        }
        xml.skipCurrentElement();
        ++r;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(r, hostileRows().size());
}

TEST(XMLExporter, NamesAndTextThatXmlCannotCarryAreMadeValid)
{
    struct Case
    {
        QString header;
        QString attribute;
    };
    const QList<Case> cases{
        {"plain", "plain"},        {"with space", "with_space"}, {"1st", "_1st"},   {"", "_"},
        {"xmlns", "_xmlns"},       {"a:b", "a_b"},               {"ünï", "ünï"},    {"a<b>&\"", "a_b___"},
        {"XMLthing", "_XMLthing"}, {"under_score.dot-dash", "under_score.dot-dash"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XMLExporter::attributeName(c.header), c.attribute) << c.header.toStdString();
    EXPECT_EQ(XMLExporter::xmlSafeText(QString(QChar(0)) + "a\tb\x01"),
              QString(QChar(0xFFFD)) + "a\tb" + QChar(0xFFFD));
    EXPECT_EQ(XMLExporter::xmlSafeText(QString(QChar(0xD800)) + "x"), QString(QChar(0xFFFD)) + "x");

    // Such names and two equal ones still give a file that parses, with the later value.
    QTemporaryDir dir;
    const QString path = dir.filePath("names.xml");
    ASSERT_TRUE(XMLExporter::exportData(VTExportRows::fromList({{1, 2, 3, 4}}), {"a b", "a b", "xmlns", "x:y"}, path,
                                        {}, nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    ASSERT_TRUE(xml.readNextStartElement());
    ASSERT_TRUE(xml.readNextStartElement());
    const QXmlStreamAttributes attributes = xml.attributes();
    EXPECT_EQ(attributes.value("a_b"), QLatin1String("2"));
    EXPECT_EQ(attributes.value("_xmlns"), QLatin1String("3"));
    EXPECT_EQ(attributes.value("x_y"), QLatin1String("4"));
    xml.skipCurrentElement();
    xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

TEST(Exporters, ProgressAndReplacement)
{
    QTemporaryDir dir;
    const QList<QPair<const char*, VTExportFunction>> exporters{
        {"csv",
         [](const VTExportRows& r, const QStringList& h, const QString& p, const VTExportProgress& g, VTError* e) {
             return CSVExporter::exportData(r, h, p, g, e);
         }},
        {"json", &JSONExporter::exportData},
        {"xml", &XMLExporter::exportData},
    };
    for (const auto& [name, exporter] : exporters) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(100000, 'o'));
        }
        QList<double> progress;
        ASSERT_TRUE(exporter(VTExportRows::fromList({{1}, {2}, {3}, {4}}), {"a"}, path,
                             [&](double p) { progress << p; }, nullptr));
        EXPECT_EQ(progress, (QList<double>{0, 25, 50, 75}));
        EXPECT_FALSE(readAll(path).contains("ooo")) << "the old file is replaced, never appended to";
    }
}

TEST(Exporters, FailuresAreReportedAndLeaveNoFile)
{
    QTemporaryDir dir;
    LogRecorder log;
    const QString missingFolder = dir.filePath("no/such/folder/out.csv");
    VTError error;
    EXPECT_FALSE(CSVExporter::exportData(VTExportRows::fromList({{1}}), {}, missingFolder, {}, &error));
    EXPECT_TRUE(error.isSet());
    EXPECT_FALSE(log.messagesContaining("Unable to open file for export. Error: ").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missingFolder));

    // A read that fails half way keeps the old file as it was.
    const QString path = dir.filePath("kept.json");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    int calls = 0;
    VTExportRows failing(3, [&](QVariantList& row, VTError* e) {
        if (++calls == 2) {
            VTError::assign(e, VTError("test", 9, "read failed"));
            return false;
        }
        row = {calls};
        return true;
    });
    for (const VTExportFunction& exporter : QList<VTExportFunction>{&JSONExporter::exportData, &XMLExporter::exportData}) {
        calls = 0;
        error = VTError();
        EXPECT_FALSE(exporter(failing, {"a"}, path, {}, &error));
        EXPECT_EQ(error.localizedDescription(), "read failed");
        EXPECT_EQ(readAll(path), "old");
    }
}
