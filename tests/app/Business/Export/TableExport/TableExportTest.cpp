/*
 * Exports SQLite tables to CSV, XML and JSON files and checks them by reading them back or by
 * comparing their exact bytes. The fixture turns each table into the rows of text it should yield,
 * and the round trip exports the same tables in several ways and compares each file read back with
 * those rows. The plain tests need no database and check just tick states and file names. The rest
 * pin what a round trip cannot show: attribute names that collide, the header line, ticked tables,
 * errors, and the notices about values a format cannot hold. Tests that call the exporter directly
 * create the output folder first.
 */
#include "CSVImportFile.h"
#include "CSVWriterLines.h"
#include "SQLTableManager.h"
#include "SQLiteTable.h"
#include "SQLiteTableExporter.h"
#include "SQLiteTestFixture.h"
#include "SQLiteUTF8Check.h"
#include "TestSupport.h"
#include "VTExportNames.h"
#include "VTUndecodedText.h"
#include "XMLExporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QXmlStreamReader>

namespace {

using Format = SQLiteTableExporter::Format;

class TableExportTest : public SQLiteTestFixture
{
protected:
    // Loads the tables of the open database, so the SQL that creates them has to run first. A
    // failure here does not stop the test, so a caller that depends on the number of tables
    // asserts it itself.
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
        // Fills the headers too when the caller passes a list for them, so names and cells come
        // from the same source.
        const VTExportRows source = SQLiteTableExporter::dataForTableExport(*db, table, headers, &error);
        QVariantList row;
        // A false return ends the loop whatever its cause. The error is therefore checked
        // afterwards, or a read that broke off halfway would pass for a short table.
        while (source.next(row, &error)) {
            QStringList texts;
            for (const QVariant& value : row)
                texts << VTExportRows::defaultText(value);
            rows << texts;
        }
        EXPECT_FALSE(error.isSet());
        return rows;
    }

    // A file that cannot be opened gives the same empty array as a file without content.
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Looks each cell up by its column name, because a QJsonObject does not keep the order in
    // which the file lists its keys. A missing key, or a value that is not a JSON string, comes
    // out as empty text, so numbers have to be written as strings to compare equal.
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

    // Rebuilds the attribute names from the column names with the same two helpers: first each
    // becomes a valid XML name, then names that meet are told apart. The headers must be in table
    // order, since it decides which of two equal names gets a suffix.
    static QList<QStringList> readXML(const QString& path, const QStringList& headers)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QList<QStringList> rows;
        QStringList valid;
        for (const QString& header : headers)
            valid << XMLExporter::attributeName(header);
        const QStringList attributes = VTExportNames::distinct(valid);
        // Enters the root element; the calls in the loop below then step through its children, one
        // for each row.
        EXPECT_TRUE(xml.readNextStartElement());
        while (xml.readNextStartElement()) {
            QStringList row;
            for (const QString& attribute : attributes)
                row << xml.attributes().value(attribute).toString();
            rows << row;
            // Moves to the end of the row. Without it the next call would look for a child inside
            // the row, find its end tag and finish the loop after one row.
            xml.skipCurrentElement();
        }
        // Malformed XML also ends the loop, so without this check a truncated file would look like
        // one with fewer rows.
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return rows;
    }

    // The rows of `expected` as the XML writer can carry them.
    static QList<QStringList> xmlSafe(QList<QStringList> rows)
    {
        // Works on the function's own copy of the rows, so the caller's expected values stay as
        // they were for the other formats.
        for (QStringList& row : rows) {
            for (QString& cell : row)
                cell = XMLExporter::xmlSafeText(cell);
        }
        return rows;
    }

    // Exports all the tables once for each way and compares every file with the rows of its table.
    // The folder is deleted and made anew each time, so it must hold nothing the caller wants to
    // keep. A fatal assertion leaves just this function; the calling test goes on with its next
    // line.
    void expectRoundTrip(const QList<std::shared_ptr<SQLiteTable>>& tables, const QString& folder)
    {
        const QList<bool> all(tables.size(), true);
        struct Way
        {
            const char* name;
            SQLiteTableExporter::Options options;
        };
        // CSV runs with three separators because each one changes which cells need quotes: a cell
        // such as semi;tab needs them with a semicolon but not with a comma.
        const QList<Way> ways{
            {"csv ,", {Format::CSV, ',', true}}, {"csv ;", {Format::CSV, ';', true}},
            {"csv tab", {Format::CSV, '\t', true}}, {"xml", {Format::XML}}, {"json", {Format::JSON}},
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            // The three CSV ways write the same file names. Files left over from the way before
            // would hide one that was not written this time.
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            const auto result = SQLiteTableExporter::exportTables(*db, tables, all, folder, way.options);
            EXPECT_TRUE(result.errors.isEmpty());
            // Written files are matched to tables by position below, so the counts have to agree
            // before anything is indexed.
            ASSERT_EQ(result.writtenFiles.size(), tables.size());
            // Hidden files are counted as well, since a name that starts with a dot would
            // otherwise be left out on Unix. A file that landed outside the folder makes the count
            // too small.
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), tables.size()) << "one file per table, inside";
            for (qsizetype i = 0; i < tables.size(); ++i) {
                SCOPED_TRACE(tables.at(i)->name().toStdString());
                const QString path = result.writtenFiles.at(i);
                // A table name such as ../evil must not move its file out of the chosen folder.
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
                    // The first line is the header because these CSV ways ask for one. For a table
                    // without rows the remainder is an empty list, which equals the empty expected
                    // list.
                    EXPECT_EQ(read->front(), headers);
                    EXPECT_EQ(read->mid(1), expected);
                    break;
                }
                case Format::XML:
                    // XML cannot hold every character, so the expected cells go through the same
                    // replacement before they are compared; CSV and JSON have to return them
                    // unchanged.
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
    // The selected name is matched without regard to case, so album ticks Album alone. An empty
    // selection ticks everything, and a name that matches no table ticks nothing.
    for (const Case& c : QList<Case>{{"album", {true, false, false}}, {"", {true, true, true}},
                                     {"nothing such", {false, false, false}}})
        EXPECT_EQ(SQLiteTableExporter::prepareExportCheckboxs(names, c.selected), c.checks) << c.selected.toStdString();

    struct Name
    {
        QString table;
        QString file;
    };
    // Slashes and control characters each become an underscore, and a name that is empty or starts
    // with a dot gets one in front. So ../evil first becomes .._evil and then _.._evil, while a
    // single dot ends up as _. plus .csv, that is _..csv. Spaces stay. The NUL is added as a QChar
    // because a C string literal would end there.
    const QList<Name> files{
        {"person", "person.csv"},   {"../evil", "_.._evil.csv"}, {"a/b/c", "a_b_c.csv"}, {".", "_..csv"},
        {"..", "_...csv"},          {"", "_.csv"},              {QString("n") + QChar(0) + "ul", "n_ul.csv"},
        {"with space", "with space.csv"},
        {"tab\there", "tab_here.csv"},     {"new\nline\r", "new_line_.csv"}, {"del\x7f", "del_.csv"},
        {QString("c1") + QChar(0x85), "c1_.csv"},
    };
    for (const Name& n : files) {
        const QString path = SQLiteTableExporter::exportFilePath("/out", n.table, "csv");
        EXPECT_EQ(path, "/out/" + n.file) << n.table.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), "/out");
    }
}

// However long a name, its component stays within the room for an extension and a
// temporary suffix, cut at a whole character; two names of one export never share a file.
TEST(TableExportRules, LongNamesAreCutWithAHashAndOneExportsNamesStayDistinct)
{
    // With the digit added, two names of 301 characters differ only in their last one, so cutting
    // alone would give both the same file.
    const QString common(300, QLatin1Char('a'));
    // Two bytes a character, and four (two UTF-16 units) a character.
    const QString accents(150, QChar(0xE9));
    // One hundred characters make 400 bytes of UTF-8 and 200 UTF-16 units, so a cut counted in
    // either can fall inside a character.
    const QString faces = QString::fromUcs4(U"\U0001F600").repeated(100);
    // The slash in x/y becomes an underscore, so it meets x_y, and X_Y meets both on a file system
    // that ignores case. The last name clashes with nothing and must come through unchanged.
    const QStringList all{common + "1", common + "2", accents, faces, "x/y", "x_y", "X_Y", "ok"};
    const QStringList paths = SQLiteTableExporter::exportFilePaths("/out", all, "json");
    ASSERT_EQ(paths.size(), all.size());
    QSet<QString> folded;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(i);
        const QString file = QFileInfo(paths.at(i)).fileName();
        EXPECT_EQ(QFileInfo(paths.at(i)).absolutePath(), "/out");
        // The limit counts encoded bytes, not characters, and covers the component alone; the 5
        // added here is the length of .json.
        EXPECT_LE(QFile::encodeName(file).size(), SQLiteTableExporter::MaxComponentBytes + 5);
        // A replacement character would mean that the name was cut in the middle of a UTF-8
        // sequence and then decoded.
        EXPECT_FALSE(file.contains(QChar(0xFFFD)));
        EXPECT_FALSE(file.back().isHighSurrogate());
        // Names are compared case-folded, because X_Y.json and x_y.json are one file on a file
        // system that ignores case, and the second table would overwrite the first.
        folded.insert(file.toCaseFolded());
    }
    EXPECT_EQ(folded.size(), paths.size()) << "every table its own file";
    // The short ones keep their plain names; the first of a clash keeps its own.
    EXPECT_EQ(paths.at(4), "/out/x_y.json");
    EXPECT_TRUE(paths.at(5).startsWith("/out/x_y-"));
    EXPECT_EQ(paths.at(7), "/out/ok.json");
    // A long name's component is its start and the hash of the whole name.
    const QString component = SQLiteTableExporter::fileNameComponent(all.at(0));
    EXPECT_TRUE(component.startsWith(common.left(150)));
    EXPECT_EQ(component, SQLiteTableExporter::fileNameComponent(all.at(0))) << "the same name, the same file";
    // Both names share the 150 characters checked above, so only a hash over the whole name,
    // including its last character, can tell them apart.
    EXPECT_NE(component, SQLiteTableExporter::fileNameComponent(all.at(1)));
}

TEST_F(TableExportTest, TablesWithLongAndOddNamesExportAndReadBack)
{
    const QString longName = QString(300, QLatin1Char('t'));
    // The two 301-character names differ at the very end, and the accented one takes 400 bytes for
    // its 200 characters. The line feed and the tab both turn into an underscore, so the last two
    // tables both want new_line. Each table holds a different number, so a mix-up of files shows
    // in the values.
    run(QStringLiteral("CREATE TABLE \"%1a\" (x); INSERT INTO \"%1a\" VALUES (1);"
                       "CREATE TABLE \"%1b\" (x); INSERT INTO \"%1b\" VALUES (2);"
                       "CREATE TABLE \"%2\" (x); INSERT INTO \"%2\" VALUES (3);"
                       "CREATE TABLE \"new\nline\" (x); INSERT INTO \"new\nline\" VALUES (4);"
                       "CREATE TABLE \"new\tline\" (x); INSERT INTO \"new\tline\" VALUES (5);")
            .arg(longName, QString(200, QChar(0xE9))));
    const auto tables = loadTables();
    ASSERT_EQ(tables.size(), 5);
    expectRoundTrip(tables, dir.filePath("out"));
    for (const QString& file : QDir(dir.filePath("out")).entryList(QDir::Files)) {
        // Common file systems allow at most 255 bytes for one name, and the extension is included
        // here.
        EXPECT_LT(QFile::encodeName(file).size(), 255);
        for (QChar c : file)
            EXPECT_NE(c.category(), QChar::Other_Control) << file.toStdString();
    }
}

TEST_F(TableExportTest, EveryChinookTableReadsBackEqual)
{
    QString chinook;
    // Works on a copy in the test's own directory, so the shared sample database stays untouched.
    COPY_TEST_DATA(chinook, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    open(chinook);
    const auto tables = loadTables();
    ASSERT_GE(tables.size(), 11);
    expectRoundTrip(tables, dir.filePath("out"));
}

TEST_F(TableExportTest, HostileValuesAndNamesStayInsideAndReadBack)
{
    // The names hold a path, a comma, a quote and a space; the values hold quotes, separators,
    // line breaks, a NUL, bytes that are not UTF-8 and the largest 64-bit integer. The text <null>
    // stands next to a real NULL, which is exported with the same spelling. The NUL comes from
    // char(0), because a raw one would end the C string with the SQL.
    run("CREATE TABLE \"../evil\" (\"a,b\" TEXT, \"q\"\"uote\" TEXT, \"x y\" BLOB, n);"
        "INSERT INTO \"../evil\" VALUES ('x\"y', 'semi;tab\t', X'00FF80', NULL),"
        " ('line\nbreak\r\n', char(0) || 'nul', CAST(X'C328' AS TEXT), 1.5),"
        " ('', '<null>', zeroblob(3), 9223372036854775807);"
        "CREATE TABLE \"..\" (a); INSERT INTO \"..\" VALUES (1);"
        "CREATE TABLE empty (a, b);"
        "CREATE VIEW v AS SELECT * FROM \"../evil\";");
    const auto tables = loadTables();
    // The view counts as a table here: two tables with odd names, one without rows, and the view
    // make four.
    ASSERT_EQ(tables.size(), 4);
    expectRoundTrip(tables, dir.filePath("out"));
    // This is where ../evil.csv would land if the name were joined to the output folder as it is.
    EXPECT_FALSE(QFile::exists(dir.filePath("evil.csv")));
    EXPECT_FALSE(QFile::exists(dir.filePath("..csv")));
}

// Column names that XML cannot carry as they are become valid names, and two that then
// meet are told apart by a suffix: every value is in the file, read with a plain reader.
TEST_F(TableExportTest, XMLKeepsEveryColumnWhoseMadeNamesMeet)
{
    run("CREATE TABLE u(\"a b\" TEXT, a_b TEXT); INSERT INTO u VALUES (1, 2);"
        "CREATE TABLE v(\"a b\" TEXT, \"a,b\" TEXT, \"a_b_2\" TEXT); INSERT INTO v VALUES (1, 2, 3);"
        "CREATE TABLE w(\"x:y\" TEXT, \"x&y\" TEXT, \"X Y\" TEXT); INSERT INTO w VALUES (1, 2, 3);");
    const auto tables = loadTables();
    ASSERT_EQ(tables.size(), 3);
    const QString folder = dir.filePath("out");
    QDir().mkpath(folder);
    const auto result = SQLiteTableExporter::exportTables(*db, tables, QList<bool>(3, true), folder, {Format::XML});
    EXPECT_TRUE(result.errors.isEmpty());
    ASSERT_EQ(result.writtenFiles.size(), 3);
    struct Expected
    {
        const char* table;
        QList<QPair<QString, QString>> attributes;
    };
    // In v, both a b and a,b become a_b. The second would take a_b_2, but a real column already
    // has that name, so it gets a_b_3 and the real column keeps its own. In w, X_Y needs no suffix
    // beside x_y, since XML names are case-sensitive.
    const QList<Expected> cases{
        {"u", {{"a_b", "1"}, {"a_b_2", "2"}}},
        {"v", {{"a_b", "1"}, {"a_b_3", "2"}, {"a_b_2", "3"}}},
        {"w", {{"x_y", "1"}, {"x_y_2", "2"}, {"X_Y", "3"}}},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases.at(i).table);
        // The cases are matched to tables and written files by position, so this pins the order
        // before the file is judged.
        ASSERT_EQ(tables.at(i)->name(), QString::fromLatin1(cases.at(i).table));
        QFile file(result.writtenFiles.at(i));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        ASSERT_TRUE(xml.readNextStartElement());
        // The first call enters the root and this one the only row, whose attributes are then
        // read.
        ASSERT_TRUE(xml.readNextStartElement());
        QList<QPair<QString, QString>> read;
        // Reads the attributes as they stand in the file, without the naming helpers, so a mistake
        // in those cannot cancel itself out. The list also fixes their order as that of the
        // columns.
        for (const QXmlStreamAttribute& attribute : xml.attributes())
            read << qMakePair(attribute.name().toString(), attribute.value().toString());
        EXPECT_EQ(read, cases.at(i).attributes);
    }
}

TEST_F(TableExportTest, AnEmptyTableKeepsItsHeaderLineAndNoHeadersMeansNone)
{
    run("CREATE TABLE empty (a, \"b,c\");");
    const auto tables = loadTables();
    const QString folder = dir.filePath("out");
    QDir().mkpath(folder);
    // Without rows the header is all there is: the comma in the second name forces quotes, and the
    // line ends with CR LF.
    SQLiteTableExporter::exportTables(*db, tables, {true}, folder, {Format::CSV, ',', true});
    EXPECT_EQ(readAll(folder + "/empty.csv"), "a,\"b,c\"\r\n");
    // Writes to the same path again, so the header line of the first export has to be gone: a file
    // is replaced, not appended to.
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
    // The ticks match the tables by position, so only b is written, and the unticked a is no
    // error.
    auto result = SQLiteTableExporter::exportTables(*db, tables, {false, true}, folder, {Format::CSV, ';', true});
    EXPECT_EQ(result.writtenFiles, QStringList{folder + "/b.csv"});
    EXPECT_EQ(readAll(folder + "/b.csv"), "x\r\n1\r\n");

    // The export does not create a missing folder. Each ticked table reports its own error, so two
    // tables give two errors and no files.
    result = SQLiteTableExporter::exportTables(*db, tables, {true, true}, dir.filePath("missing/folder"),
                                               {Format::XML});
    EXPECT_TRUE(result.writtenFiles.isEmpty());
    EXPECT_EQ(result.errors.size(), 2);
}

TEST_F(TableExportTest, CSVBytesAreThoseOfTheCSVWriterOverTheCursorsValues)
{
    // Every kind of value SQLite hands out, text that is not UTF-8 and text with a mark
    // or with characters beyond ASCII included, and many ordinary rows after them.
    run("CREATE TABLE t (i INTEGER PRIMARY KEY, r REAL, s TEXT, b BLOB, \"any,thing\");"
        "INSERT INTO t VALUES (-9223372036854775808, 0.1, 'plain', X'', NULL),"
        " (9223372036854775807, 1e20, 'a\"b,c', X'00', 'x'),"
        " (0, -0.0, char(10, 13, 11, 12) || 'breaks', X'0102030405', 1e-7),"
        " (-5, 1e308 * 10, char(133) || 'nel ' || char(8232, 8233), zeroblob(8), 100000.0),"
        " (7, 2.5, char(65279) || 'marked', CAST('abc' AS BLOB), 'café € 日本語 😀'),"
        " (8, 1.0 / 3, CAST(X'C328' AS TEXT), CAST(X'FF' AS TEXT), ''),"
        " (9, NULL, '<null>', NULL, char(0) || 'nul');"
        "WITH RECURSIVE n(x) AS (SELECT 10 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
        "INSERT INTO t SELECT x, x * 0.25, 'name ' || x, CASE WHEN x % 3 = 0 THEN randomblob(x % 11) END,"
        " CASE WHEN x % 10 = 0 THEN 'a, \"quoted\" note' WHEN x % 7 = 0 THEN NULL ELSE x % 100 END FROM n;");
    // Reads the values straight from a cursor, so that the expected bytes do not depend on the
    // exporter's own reading of the table.
    QList<QVariantList> rows;
    {
        auto cursor = db->executeQuery("SELECT * FROM t");
        ASSERT_TRUE(cursor);
        // Text that is not UTF-8 is text all the same.
        cursor->setKeepsStorageClass(true);
        // Values are taken by position and kept as variants, not as text, so that turning them
        // into text is part of what is compared.
        while (cursor->next()) {
            QVariantList row;
            for (int i = 0; i < cursor->columnCount(); ++i)
                row << cursor->value(i);
            rows << row;
        }
    }
    // Seven rows are written out by hand and the recursive query adds the numbers 10 to 2000,
    // which is 1991 more. The random blobs are made once, on insert, so each later read sees the
    // same bytes.
    ASSERT_EQ(rows.size(), 1998);
    const auto tables = loadTables();
    const QString folder = dir.filePath("out");
    QDir().mkpath(folder);
    const QStringList headers{"i", "r", "s", "b", "any,thing"};
    // The letter e occurs in ordinary cells such as name 10, so it forces quotes where a comma
    // would not, and é takes two bytes in UTF-8. The trace shows the code in hexadecimal because a
    // tab would be invisible.
    for (const QChar separator : {QChar(','), QChar(';'), QChar('\t'), QChar('|'), QChar('e'), QChar(0xE9)}) {
        SCOPED_TRACE(QString::number(separator.unicode(), 16).toStdString());
        for (const bool withHeaders : {true, false}) {
            const auto result = SQLiteTableExporter::exportTables(*db, tables, {true}, folder,
                                                                  {Format::CSV, separator, withHeaders});
            ASSERT_TRUE(result.errors.isEmpty());
            EXPECT_EQ(readAll(folder + "/t.csv"), csvWriterLines(rows, withHeaders ? headers : QStringList(), separator));
            // The row with key 8 holds both bad texts, one in s and one in b. The notice counts
            // values, so it is the same with or without headers and for each separator.
            EXPECT_EQ(result.notices,
                      QStringList{QStringLiteral("“t”: 2 values in the columns “s” and “b” are text that is not UTF-8, "
                                                 "which CSV does not hold; each byte of it that begins no character is "
                                                 "written as U+FFFD.")});
        }
    }
}

// Characters XML cannot carry are written as U+FFFD, and the export says how many values
// and which columns; JSON and CSV keep them, and tell nothing.
TEST_F(TableExportTest, XMLTellsTheValuesWhoseCharactersItReplaced)
{
    // Column a holds U+0001 and U+0002 and column c holds U+FFFF, which makes three values in two
    // columns. The tab and line feed in b are allowed in XML and are not counted, and the table
    // clean adds no notice.
    run("CREATE TABLE t (id INTEGER, a TEXT, b TEXT, c TEXT);"
        "INSERT INTO t VALUES (1, 'x' || char(1) || 'y', 'fine', char(65535)), (2, char(2), 'fine', 'fine'),"
        "(3, 'fine', 'tab' || char(9) || 'and lf' || char(10), 'fine');"
        "CREATE TABLE clean (id INTEGER); INSERT INTO clean VALUES (1);");
    const auto tables = loadTables();
    const QString folder = dir.filePath("out");
    QDir().mkpath(folder);
    auto result = SQLiteTableExporter::exportTables(*db, tables, {true, true}, folder, {Format::XML});
    EXPECT_EQ(result.writtenFiles.size(), 2);
    EXPECT_EQ(result.notices,
              QStringList{QStringLiteral("“t”: 3 values in the columns “a” and “c” held characters XML cannot carry "
                                         "(control characters such as U+0001, U+FFFE, U+FFFF or a lone surrogate); "
                                         "each such character is written as U+FFFD.")});
    QXmlStreamReader xml(readAll(folder + "/t.xml"));
    QStringList values;
    // The root is passed over without being skipped, so the next call goes down into its children;
    // each row is skipped once its attribute has been read.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("row"))
            values << xml.attributes().value("a").toString();
        else
            continue;
        xml.skipCurrentElement();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(values, (QStringList{QStringLiteral("x\uFFFDy"), QStringLiteral("\uFFFD"), QStringLiteral("fine")}));
    for (const Format format : {Format::JSON, Format::CSV}) {
        result = SQLiteTableExporter::exportTables(*db, tables, {true, false}, folder, {format});
        EXPECT_TRUE(result.notices.isEmpty());
    }
}

// Text that is not UTF-8 is written as text (with U+FFFD for each byte that begins no
// character), never as the hexadecimal of a blob, and the export tells how many values
// of which columns changed; a blob stays hexadecimal, a text that is UTF-8 untouched.
TEST_F(TableExportTest, TextsThatAreNotUTF8AreWrittenAsTextAndTold)
{
    // Five texts are not UTF-8: two in a and three in c. They cover bytes that never occur in
    // UTF-8 (FE, FF), an overlong form (C0 80), a code point above U+10FFFF (F4 90 80 80) and a
    // sequence cut short (E2 82). Column b holds the bytes 61 FE 62 as a real blob, which must not
    // be counted.
    run("CREATE TABLE t (id INTEGER, a TEXT, b BLOB, c);"
        "INSERT INTO t VALUES (1, CAST(X'61fe62' AS TEXT), X'61fe62', CAST(X'fffe' AS TEXT)),"
        " (2, CAST(X'61c080' AS TEXT), NULL, CAST(X'f4908080' AS TEXT)), (3, 'é fine', X'00', CAST(X'e282' AS TEXT));"
        "CREATE TABLE clean (id INTEGER, a TEXT); INSERT INTO clean VALUES (1, 'é');");
    const auto tables = loadTables();
    const QString folder = dir.filePath("out");
    QDir().mkpath(folder);
    const auto shown = [](const char* hex) { return VTUndecodedText(QByteArray::fromHex(hex)).text(); };
    // The same three bytes appear twice in the first row: as decoded text in a, and as hexadecimal
    // in angle brackets in b. The storage class of the value decides, not its content.
    const QList<QStringList> expected{
        {"1", shown("61fe62"), "<61fe62>", shown("fffe")},
        {"2", shown("61c080"), "<null>", shown("f4908080")},
        {"3", QStringLiteral("é fine"), "<00>", shown("e282")},
    };
    const QStringList headers{"id", "a", "b", "c"};
    for (const Format format : {Format::CSV, Format::JSON, Format::XML}) {
        const QString name = SQLiteTableExporter::extension(format).toUpper();
        SCOPED_TRACE(name.toStdString());
        const auto result = SQLiteTableExporter::exportTables(*db, tables, {true, true}, folder, {format, ',', true});
        ASSERT_TRUE(result.errors.isEmpty());
        EXPECT_EQ(result.notices,
                  QStringList{QStringLiteral("“t”: 5 values in the columns “a” and “c” are text that is not UTF-8, which "
                                             "%1 does not hold; each byte of it that begins no character is written as "
                                             "U+FFFD.")
                                  .arg(name)});
        const QString path = folder + "/t." + SQLiteTableExporter::extension(format);
        // The table clean is written too, so the list holds more than this path.
        ASSERT_TRUE(result.writtenFiles.contains(path));
        // Every file is UTF-8 throughout.
        EXPECT_TRUE(SQLiteUTF8Check::isUTF8(readAll(path)));
        switch (format) {
        case Format::CSV: {
            VTError error;
            const auto read = CSVImportFile::readRows(path, CSVImportFile::UTF8, QStringLiteral(","), {}, &error);
            ASSERT_TRUE(read) << error.localizedDescription().toStdString();
            EXPECT_EQ(read->mid(1), expected);
            break;
        }
        case Format::JSON:
            EXPECT_EQ(readJSON(path, headers), expected);
            break;
        case Format::XML:
            // No xmlSafe here: the bad bytes are already U+FFFD, which XML can carry, so all three
            // formats must give the same rows.
            EXPECT_EQ(readXML(path, headers), expected);
            break;
        }
    }
}
