#include "CSVImportFile.h"
#include "SQLTableManager.h"
#include "SQLiteTable.h"
#include "SQLiteTableExporter.h"
#include "SQLiteTestFixture.h"
#include "TestSupport.h"
#include "XMLExporter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

namespace {

using Format = SQLiteTableExporter::Format;

class TableExportTest : public SQLiteTestFixture
{
protected:
    QList<std::shared_ptr<SQLiteTable>> loadTables()
    {
        VTError error;
        auto tables = SQLTableManager::tablesForDatabase(db.get(), nullptr, &error);
        EXPECT_FALSE(error.isSet()) << error.toString().toStdString();
        return tables;
    }

    // Every row of a table as the exporters write its cells.
    QList<QStringList> expectedRows(const SQLiteTable& table, QStringList* headers = nullptr)
    {
        QList<QStringList> rows;
        VTError error;
        const VTExportRows source = SQLiteTableExporter::dataForTableExport(*db, table, headers, &error);
        QVariantList row;
        while (source.next(row, &error)) {
            QStringList texts;
            for (const QVariant& value : row)
                texts << VTExportRows::defaultText(value);
            rows << texts;
        }
        EXPECT_FALSE(error.isSet());
        return rows;
    }

    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QList<QStringList> readJSON(const QString& path, const QStringList& headers)
    {
        QList<QStringList> rows;
        for (const QJsonValue& value : QJsonDocument::fromJson(readAll(path)).array()) {
            QStringList row;
            for (const QString& header : headers)
                row << value.toObject().value(header).toString();
            rows << row;
        }
        return rows;
    }

    static QList<QStringList> readXML(const QString& path, const QStringList& headers)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QList<QStringList> rows;
        EXPECT_TRUE(xml.readNextStartElement());
        while (xml.readNextStartElement()) {
            QStringList row;
            for (const QString& header : headers)
                row << xml.attributes().value(XMLExporter::attributeName(header)).toString();
            rows << row;
            xml.skipCurrentElement();
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return rows;
    }

    // The rows of `expected` as the XML writer can carry them.
    static QList<QStringList> xmlSafe(QList<QStringList> rows)
    {
        for (QStringList& row : rows) {
            for (QString& cell : row)
                cell = XMLExporter::xmlSafeText(cell);
        }
        return rows;
    }

    void expectRoundTrip(const QList<std::shared_ptr<SQLiteTable>>& tables, const QString& folder)
    {
        const QList<bool> all(tables.size(), true);
        struct Way
        {
            const char* name;
            SQLiteTableExporter::Options options;
        };
        const QList<Way> ways{
            {"csv ,", {Format::CSV, ',', true}}, {"csv ;", {Format::CSV, ';', true}},
            {"csv tab", {Format::CSV, '\t', true}}, {"xml", {Format::XML}}, {"json", {Format::JSON}},
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            const auto result = SQLiteTableExporter::exportTables(*db, tables, all, folder, way.options);
            EXPECT_TRUE(result.errors.isEmpty());
            ASSERT_EQ(result.writtenFiles.size(), tables.size());
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), tables.size()) << "one file per table, inside";
            for (qsizetype i = 0; i < tables.size(); ++i) {
                SCOPED_TRACE(tables.at(i)->name().toStdString());
                const QString path = result.writtenFiles.at(i);
                EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
                QStringList headers;
                const QList<QStringList> expected = expectedRows(*tables.at(i), &headers);
                switch (way.options.format) {
                case Format::CSV: {
                    VTError error;
                    const auto read = CSVImportFile::readRows(path, CSVImportFile::UTF8, QString(way.options.separator),
                                                              {}, &error);
                    ASSERT_TRUE(read) << error.localizedDescription().toStdString();
                    ASSERT_FALSE(read->isEmpty());
                    EXPECT_EQ(read->front(), headers);
                    EXPECT_EQ(read->mid(1), expected);
                    break;
                }
                case Format::XML:
                    EXPECT_EQ(readXML(path, headers), xmlSafe(expected));
                    break;
                case Format::JSON:
                    EXPECT_EQ(readJSON(path, headers), expected);
                    break;
                }
            }
        }
    }
};

} // namespace

TEST(TableExportRules, CheckStatesAndFileNames)
{
    const QStringList names{"Album", "artist", "Track"};
    struct Case
    {
        QString selected;
        QList<bool> checks;
    };
    for (const Case& c : QList<Case>{{"album", {true, false, false}}, {"", {true, true, true}},
                                     {"nothing such", {false, false, false}}})
        EXPECT_EQ(SQLiteTableExporter::prepareExportCheckboxs(names, c.selected), c.checks) << c.selected.toStdString();

    struct Name
    {
        QString table;
        QString file;
    };
    const QList<Name> files{
        {"person", "person.csv"},   {"../evil", "_.._evil.csv"}, {"a/b/c", "a_b_c.csv"}, {".", "_..csv"},
        {"..", "_...csv"},          {"", "_.csv"},              {QString("n") + QChar(0) + "ul", "n_ul.csv"},
        {"with space", "with space.csv"},
    };
    for (const Name& n : files) {
        const QString path = SQLiteTableExporter::exportFilePath("/out", n.table, "csv");
        EXPECT_EQ(path, "/out/" + n.file) << n.table.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), "/out");
    }
}

TEST_F(TableExportTest, EveryChinookTableReadsBackEqual)
{
    QString chinook;
    COPY_TEST_DATA(chinook, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    open(chinook);
    const auto tables = loadTables();
    ASSERT_GE(tables.size(), 11);
    expectRoundTrip(tables, dir.filePath("out"));
}

TEST_F(TableExportTest, HostileValuesAndNamesStayInsideAndReadBack)
{
    run("CREATE TABLE \"../evil\" (\"a,b\" TEXT, \"q\"\"uote\" TEXT, \"x y\" BLOB, n);"
        "INSERT INTO \"../evil\" VALUES ('x\"y', 'semi;tab\t', X'00FF80', NULL),"
        " ('line\nbreak\r\n', char(0) || 'nul', CAST(X'C328' AS TEXT), 1.5),"
        " ('', '<null>', zeroblob(3), 9223372036854775807);"
        "CREATE TABLE \"..\" (a); INSERT INTO \"..\" VALUES (1);"
        "CREATE TABLE empty (a, b);"
        "CREATE VIEW v AS SELECT * FROM \"../evil\";");
    const auto tables = loadTables();
    ASSERT_EQ(tables.size(), 4);
    expectRoundTrip(tables, dir.filePath("out"));
    EXPECT_FALSE(QFile::exists(dir.filePath("evil.csv")));
    EXPECT_FALSE(QFile::exists(dir.filePath("..csv")));
}

TEST_F(TableExportTest, AnEmptyTableKeepsItsHeaderLineAndNoHeadersMeansNone)
{
    run("CREATE TABLE empty (a, \"b,c\");");
    const auto tables = loadTables();
    const QString folder = dir.filePath("out");
    QDir().mkpath(folder);
    SQLiteTableExporter::exportTables(*db, tables, {true}, folder, {Format::CSV, ',', true});
    EXPECT_EQ(readAll(folder + "/empty.csv"), "a,\"b,c\"\r\n");
    SQLiteTableExporter::exportTables(*db, tables, {true}, folder, {Format::CSV, ',', false});
    EXPECT_EQ(readAll(folder + "/empty.csv"), "");
    SQLiteTableExporter::exportTables(*db, tables, {true}, folder, {Format::JSON});
    EXPECT_EQ(QJsonDocument::fromJson(readAll(folder + "/empty.json")).array(), QJsonArray());
}

TEST_F(TableExportTest, OnlyTickedTablesAndFailuresAreReported)
{
    run("CREATE TABLE a (x); CREATE TABLE b (x); INSERT INTO b VALUES (1);");
    const auto tables = loadTables();
    const QString folder = dir.filePath("out");
    QDir().mkpath(folder);
    auto result = SQLiteTableExporter::exportTables(*db, tables, {false, true}, folder, {Format::CSV, ';', true});
    EXPECT_EQ(result.writtenFiles, QStringList{folder + "/b.csv"});
    EXPECT_EQ(readAll(folder + "/b.csv"), "x\r\n1\r\n");

    result = SQLiteTableExporter::exportTables(*db, tables, {true, true}, dir.filePath("missing/folder"),
                                               {Format::XML});
    EXPECT_TRUE(result.writtenFiles.isEmpty());
    EXPECT_EQ(result.errors.size(), 2);
}
