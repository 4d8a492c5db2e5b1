// Conversions of the real Access files of the shared test data into SQLite files, checked
// against what libmdb itself reports, in the C locale and in a German one.

#include "AccessConversion.h"
#include "AccessHelper.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"
#include "SQLiteWorkingFolder.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <thread>

#include <mdbtools.h>

namespace {

// libmdb's own count of the rows of every user table (from each table's definition).
QMap<QString, qint64> libmdbRowCounts(const QString& path)
{
    // A QMap keeps its keys sorted, so keys() can be compared directly with a sorted list of
    // names. A file that cannot be opened gives an empty map, which fails such a comparison.
    QMap<QString, qint64> counts;
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return counts;
    if (mdb_read_catalog(mdb, MDB_TABLE)) {
        for (guint i = 0; i < mdb->catalog->len; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            // Leaves out the system tables by their “MSys” prefix, as the conversion is expected
            // to do.
            if (entry->object_type != MDB_TABLE || std::strncmp(entry->object_name, "MSys", 4) == 0)
                continue;
            MdbTableDef* table = mdb_read_table(entry);
            if (!table)
                continue;
            counts.insert(QString::fromUtf8(entry->object_name), table->num_rows);
            // The table definition is freed here, after its row count and name were copied into
            // the map; the catalogue entries belong to the handle and go with mdb_close().
            mdb_free_tabledef(table);
        }
    }
    mdb_close(mdb);
    return counts;
}

// Gives the first column of the first row. A query that fails or finds no row gives an invalid
// QVariant, which reads as 0, as empty text or as an empty byte array.
QVariant scalar(SQLiteConnection& db, const QString& sql, const QVariantList& arguments = {})
{
    auto cursor = db.executeQuery(sql, arguments);
    return cursor && cursor->next() ? cursor->value(0) : QVariant();
}

// The order is by bytes, which places “Order Details” before “Orders” since a space comes before
// “s”. The expected lists are written in the same order.
QStringList tableNames(SQLiteConnection& db)
{
    QStringList names;
    auto cursor = db.executeQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    while (cursor && cursor->next())
        names << cursor->value(0).toString();
    return names;
}

// Every row of every table as text (with each value's storage class), in table and rowid
// order: two conversions that agree here wrote the same database.
QStringList dump(SQLiteConnection& db)
{
    QStringList lines;
    for (const QString& table : tableNames(db)) {
        // The quotes around the name are needed for tables such as “Order Details”.
        auto cursor = db.executeQuery(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        while (cursor && cursor->next()) {
            QStringList values;
            for (int i = 0; i < cursor->columnCount(); ++i) {
                const QVariant v = cursor->value(i);
                // The type name in front keeps a number 1 apart from a text “1”, and a NULL apart
                // from the text “NULL”. Blobs go in as hexadecimal, because decoding their bytes
                // as text could make different blobs look equal.
                values << (!v.isValid() ? QStringLiteral("NULL")
                                        : QStringLiteral("%1:%2").arg(QString::fromLatin1(v.typeName()),
                                                                      v.typeId() == QMetaType::QByteArray
                                                                          ? QString::fromLatin1(v.toByteArray().toHex())
                                                                          : v.toString()));
            }
            lines << table + QLatin1Char('|') + values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// The files of this process's working folder.
QStringList workingFiles()
{
    // The second asterisk also finds files SQLite puts beside a database, such as a “-journal” or
    // “-wal” file, so the tests notice these when they stay behind.
    return QDir(SQLiteWorkingFolder::path()).entryList({QStringLiteral("*.sqlite*")}, QDir::Files);
}

// Runs a whole conversion and takes its file, which from then on outlives the conversion object.
// An empty string means failure, with the reason in error.
QString convert(const QString& accessPath, VTError* error)
{
    AccessConversion conversion(accessPath);
    if (!conversion.run(error))
        return QString();
    return conversion.takeResult();
}

// Sorted by name, as it is compared with sorted lists: tableNames(), the keys of libmdbRowCounts()
// and the helper's names after sorting.
const QStringList NorthwindTables{
    QStringLiteral("Categories"), QStringLiteral("Customers"), QStringLiteral("Employees"),
    QStringLiteral("Order Details"), QStringLiteral("Orders"),  QStringLiteral("Products"),
    QStringLiteral("Shippers"),   QStringLiteral("Suppliers"),
};

// What a conversion of nwind.mdb must hold, whatever the locale it ran in.
void expectNorthwind(const QString& accessPath, const QString& converted)
{
    // The ASSERT macros return from this function only. The calling test goes on after a failure
    // here, though it counts as failed.
    auto db = SQLiteConnection::databaseWithPath(converted);
    ASSERT_TRUE(db->open());
    const QStringList tables = tableNames(*db);
    // An exact match, so the conversion may neither lose a table nor add one of its own.
    EXPECT_EQ(tables, NorthwindTables);
    for (const QString& table : tables)
        EXPECT_FALSE(table.startsWith(QStringLiteral("MSys")));
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM Customers")).toLongLong(), 91);

    // The expected counts come from the Access file itself, read apart from the conversion, so a
    // row lost on the way shows up as a difference.
    const QMap<QString, qint64> counts = libmdbRowCounts(accessPath);
    EXPECT_EQ(counts.keys(), NorthwindTables);
    for (auto it = counts.begin(); it != counts.end(); ++it)
        EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(it.key())).toLongLong(), it.value())
            << it.key().toStdString();

    const auto companyOf = [&](const char* id) {
        return scalar(*db, QStringLiteral("SELECT CompanyName FROM Customers WHERE CustomerID = ?"),
                      {QString::fromLatin1(id)})
            .toString();
    };
    // An apostrophe would end a text literal if values were pasted into SQL, and the umlauts show
    // that the text was decoded into proper Unicode.
    EXPECT_EQ(companyOf("BONAP"), QStringLiteral("Bon app'"));
    EXPECT_EQ(companyOf("KOENE"), QStringLiteral("Königlich Essen"));
    EXPECT_EQ(companyOf("OTTIK"), QStringLiteral("Ottilies Käseladen"));
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM Products WHERE ProductName = ?"),
                     {QStringLiteral("Original Frankfurter grüne Soße")})
                  .toLongLong(),
              1);
    // Line breaks stay line breaks.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM Employees WHERE Address LIKE '%' || char(13, 10) || "
                                         "'Apt. 2A'"))
                  .toLongLong(),
              1);
    // SQLite knows no backslash escapes, so this looks for a backslash followed by “n”: a line
    // break written out as two characters instead of kept.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM Employees WHERE instr(Address, '\\n') > 0")).toLongLong(),
              0);
    // Numbers are numbers, read with a decimal point; dates are libmdb's text.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT typeof(UnitPrice) || ' ' || UnitPrice FROM \"Order Details\" "
                                         "WHERE OrderID = 10248 AND ProductID = 42"))
                  .toString(),
              QStringLiteral("real 9.8"));
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM \"Order Details\" WHERE Discount IS NULL")).toLongLong(), 0);
    // 0.15 has no exact binary form. The nearest 32-bit float, written with eight significant
    // digits, is 0.15000001, and the conversion must keep that last digit.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT typeof(Discount) || ' ' || Discount FROM \"Order Details\" "
                                         "WHERE OrderID = 10250 AND ProductID = 51"))
                  .toString(),
              QStringLiteral("real 0.15000001"));
    // The year has four digits and comes first, a form that SQLite's date functions can read.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT OrderDate FROM Orders WHERE OrderID = 10330")).toString(),
              QStringLiteral("1994-11-16 00:00:00"));
    // OLE pictures keep their embedded bitmap only.
    const QByteArray picture = scalar(*db, QStringLiteral("SELECT Picture FROM Categories WHERE CategoryID = 1")).toByteArray();
    // “BM” opens every Windows bitmap file. With an OLE header still in front of the picture, the
    // data would begin with other bytes.
    EXPECT_TRUE(picture.startsWith("BM"));
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT typeof(Picture) FROM Categories WHERE CategoryID = 1")).toString(),
              QStringLiteral("blob"));
    EXPECT_EQ(scalar(*db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    db->close();
}

// GoogleTest makes a new fixture object for each test, so each has an empty folder of its own that
// is removed afterwards. Converted files lie in the working folder instead and are not removed
// with it.
class AccessConversionTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
};

} // namespace

TEST_F(AccessConversionTest, OnlyAccessFilesAreAccessFiles)
{
    QString nwind;
    QString accdb;
    QString chinook;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    COPY_TEST_DATA(accdb, QStringLiteral("ASampleDatabase.accdb"), dir);
    COPY_TEST_DATA(chinook, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    // Returns the path for use in the table of cases below. The file is closed, and so fully
    // written, when the lambda ends.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString empty = dir.filePath(QStringLiteral("empty.db"));
    ASSERT_TRUE(SQLiteTestFiles::makeDatabase(empty));
    // Cutting the file to 0 bytes leaves what SQLite treats as a valid empty database. It must not
    // pass for an Access file either.
    QFile::resize(empty, 0);
    QFile nwindFile(nwind);
    ASSERT_TRUE(nwindFile.open(QIODevice::ReadOnly));
    // A true beginning of an Access file with nothing behind it. The case built from it expects
    // false, so a test of the file's first bytes alone would not be enough; nor does the name
    // “.mdb” help the file of zeros.
    const QByteArray nwindHead = nwindFile.read(8192);

    struct Case
    {
        const char* name;
        QString path;
        bool access;
    };
    const Case cases[] = {
        {"Jet 3 file", nwind, true},
        {"Access 2007 file", accdb, true},
        {"SQLite file", chinook, false},
        {"text file", write("notes.txt", "id,name\n1,Anna\n"), false},
        {"empty file (an empty SQLite database)", empty, false},
        {"zeros", write("zeros.mdb", QByteArray(8192, '\0')), false},
        {"the first page of an Access file", write("head.mdb", nwindHead), false},
        {"missing file", dir.filePath(QStringLiteral("missing.mdb")), false},
        {"folder", dir.path(), false},
        {"no path", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccessHelper::isFileMDB(c.path), c.access);
    }
}

TEST_F(AccessConversionTest, TheHelperReadsTablesAndLeavesSystemTablesOut)
{
    QString nwind;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    const AccessHelper helper(nwind);
    // An optional tells a file that cannot be read, which gives no value, from a file that was
    // read and holds no tables.
    const std::optional<QStringList> names = helper.tableNames();
    ASSERT_TRUE(names);
    // Sorted on a copy, so that this test does not depend on the order in which the helper lists
    // the tables.
    QStringList sorted = *names;
    sorted.sort();
    EXPECT_EQ(sorted, NorthwindTables);

    // The whole text is compared, with its CR LF line ends and the DROP TABLE line at its start.
    // The MySQL call below passes false as its first flag and expects no such line.
    EXPECT_EQ(helper.schemaForTable(QStringLiteral("Shippers"), true, true),
              QStringLiteral("DROP TABLE IF EXISTS Shippers;\r\n"
                             "CREATE TABLE Shippers\r\n"
                             " (\r\n"
                             "  ShipperID  integer (4),\r\n"
                             "  CompanyName  nvarchar (40),\r\n"
                             "  Phone  nvarchar (24)\r\n"
                             ");\r\n"));
    EXPECT_EQ(helper.schemaForTable(QStringLiteral("MSysObjects"), true, true), QString()) << "system tables are no tables";
    EXPECT_EQ(helper.schemaForTable(QStringLiteral("shippers"), true, true), QString()) << "names compare exactly";
    EXPECT_EQ(helper.mySqlSchemaForTable(QStringLiteral("Shippers"), false, true),
              QStringLiteral("CREATE TABLE `Shippers`\r\n"
                             " (\r\n"
                             "  `ShipperID`  int,\r\n"
                             "  `CompanyName`  nvarchar (40),\r\n"
                             "  `Phone`  nvarchar (24)\r\n"
                             ");\r\n"));

    const std::optional<AccessHelper::TableContents> shippers = helper.dataForTable(QStringLiteral("Shippers"));
    ASSERT_TRUE(shippers);
    EXPECT_EQ(shippers->columns,
              QStringList({QStringLiteral("ShipperID"), QStringLiteral("CompanyName"), QStringLiteral("Phone")}));
    ASSERT_EQ(shippers->rows.size(), 3);
    // The helper hands out every field of this row as text, also the integer ShipperID: “1” here
    // is a string, and the number 1 would not compare equal to it.
    EXPECT_EQ(shippers->rows.first(),
              QVariantList({QStringLiteral("1"), QStringLiteral("Speedy Express"), QStringLiteral("(503) 555-9831")}));
    EXPECT_FALSE(helper.dataForTable(QStringLiteral("MSysObjects")));
    EXPECT_FALSE(helper.dataForTable(QStringLiteral("No such table")));
    // There is no result to check; the call only has to get through on a readable file.
    helper.logInfo();

    // A helper for a missing file can still be made. It is each call that reports the failure,
    // through an empty optional or an empty string.
    const AccessHelper missing(dir.filePath(QStringLiteral("gone.mdb")));
    EXPECT_FALSE(missing.tableNames());
    EXPECT_EQ(missing.schemaForTable(QStringLiteral("Shippers"), true, true), QString());
    EXPECT_FALSE(missing.dataForTable(QStringLiteral("Shippers")));
}

TEST_F(AccessConversionTest, NorthwindConvertsWithEveryRow)
{
    QString nwind;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    // Read before the conversion, for the comparison at the end. The lambda closes the file again
    // before the conversion opens it.
    const QByteArray before = [&] {
        QFile f(nwind);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    VTError error;
    const QString converted = convert(nwind, &error);
    ASSERT_FALSE(converted.isEmpty()) << error.localizedDescription().toStdString();
    EXPECT_FALSE(error.isSet());
    expectNorthwind(nwind, converted);

    // A private file of its own, and the Access file untouched.
    EXPECT_EQ(QFileInfo(converted).absolutePath(), SQLiteWorkingFolder::path());
    // The mask leaves only the rights of the group and of others, and none of these may be set:
    // the copy is as private as the data it came from.
    EXPECT_EQ(QFileInfo(converted).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                                    QFile::WriteOther),
              0);
    QFile after(nwind);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(AccessConversionTest, TheAccess2007SampleConverts)
{
    QString accdb;
    COPY_TEST_DATA(accdb, QStringLiteral("ASampleDatabase.accdb"), dir);
    VTError error;
    const QString converted = convert(accdb, &error);
    ASSERT_FALSE(converted.isEmpty()) << error.localizedDescription().toStdString();
    auto db = SQLiteConnection::databaseWithPath(converted);
    ASSERT_TRUE(db->open());
    EXPECT_EQ(tableNames(*db), QStringList{QStringLiteral("Asset Items")});
    const QMap<QString, qint64> counts = libmdbRowCounts(accdb);
    ASSERT_TRUE(counts.contains(QStringLiteral("Asset Items")));
    // Guards the comparison that follows: a missing count and a failed query both read as 0, and
    // two zeros would agree.
    EXPECT_GT(counts.value(QStringLiteral("Asset Items")), 0);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM \"Asset Items\"")).toLongLong(),
              counts.value(QStringLiteral("Asset Items")));
    // The asset number is compared as text. 1995.5 has an exact binary form, so the doubles can be
    // compared for equality.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT Cost FROM \"Asset Items\" WHERE \"Asset No\" = '30050'")).toDouble(),
              1995.5);
    db->close();
}

TEST_F(AccessConversionTest, TwoFilesOfOneNameNeverShareADatabase)
{
    // A second folder allows a second file of the same name. Were the converted file named after
    // the Access file alone, both conversions would end up at one path.
    QTemporaryDir other;
    QString first;
    QString second;
    COPY_TEST_DATA(first, QStringLiteral("nwind.mdb"), dir);
    COPY_TEST_DATA(second, QStringLiteral("nwind.mdb"), other);
    VTError error;
    const QString a = convert(first, &error);
    const QString b = convert(second, &error);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b));
}

TEST_F(AccessConversionTest, AFileThatCannotBeReadFailsWithItsReasonAndLeavesNothing)
{
    QString nwind;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    // The catalogue of a file cut short still reads; its tables do not.
    const QString truncated = dir.filePath(QStringLiteral("truncated.mdb"));
    ASSERT_TRUE(QFile::copy(nwind, truncated));
    // Leaves the first 64 KB. The file still has to count as an Access file, which is checked
    // next, so that the failure comes from the conversion and not from the test before it.
    ASSERT_TRUE(QFile::resize(truncated, 65536));
    ASSERT_TRUE(AccessHelper::isFileMDB(truncated));
    struct Case
    {
        const char* name;
        QString path;
        const char* reason;
    };
    // The reasons are compared with the end of the message only, so a longer message, as for the
    // file cut short, may say more in front of it.
    const Case cases[] = {
        {"gone after the test", dir.filePath(QStringLiteral("gone.mdb")), "The Access file “gone.mdb” could not be read."},
        {"cut short", truncated, "could not be read."},
    };
    // Taken as a starting point, because earlier tests of this process may have left converted
    // files in the working folder. Only the difference counts.
    const QStringList filesBefore = workingFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessConversion conversion(c.path);
        VTError error;
        EXPECT_FALSE(conversion.run(&error));
        EXPECT_TRUE(error.isSet());
        EXPECT_EQ(error.domain(), AccessHelper::ErrorDomain);
        EXPECT_TRUE(error.localizedDescription().endsWith(QString::fromUtf8(c.reason)))
            << error.localizedDescription().toStdString();
        // After a failed run there is nothing to take, so a caller cannot open a half-written
        // database by mistake.
        EXPECT_TRUE(conversion.takeResult().isEmpty());
    }
    EXPECT_EQ(workingFiles(), filesBefore);
}

TEST_F(AccessConversionTest, CancelLeavesNoFileWheneverItComes)
{
    QString nwind;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    const QStringList filesBefore = workingFiles();

    // Before the run.
    {
        AccessConversion conversion(nwind);
        // A cancel that comes before the run is remembered: the run then ends without a result and
        // without an error.
        conversion.cancel();
        VTError error;
        EXPECT_FALSE(conversion.run(&error));
        EXPECT_FALSE(error.isSet()) << "a cancelled conversion is no failure";
        EXPECT_TRUE(conversion.takeResult().isEmpty());
    }
    // After it ended, before anyone took the file.
    {
        AccessConversion conversion(nwind);
        VTError error;
        ASSERT_TRUE(conversion.run(&error));
        // Here the file is complete but nobody owns it yet, so cancelling withdraws it. The count
        // of working files after the loop shows that it was deleted too.
        conversion.cancel();
        EXPECT_TRUE(conversion.takeResult().isEmpty());
    }
    // While it runs, at different moments.
    for (int delayMs : {0, 5, 20, 60, 150}) {
        SCOPED_TRACE(delayMs);
        AccessConversion conversion(nwind);
        VTError error;
        bool converted = true;
        // The thread works on local variables by reference, so join() must come before they go. No
        // ASSERT may stand between the two: it would return with the thread still joinable, which
        // ends the whole process.
        std::thread worker([&] { converted = conversion.run(&error); });
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        conversion.cancel();
        worker.join();
        // Read only after join(), so there is no race with the worker. Whether the run itself
        // returned true depends on timing and is not checked; no error and no result are required
        // in both cases.
        EXPECT_FALSE(error.isSet());
        EXPECT_TRUE(conversion.takeResult().isEmpty());
        (void)converted;
    }
    // Has to come before the last part, which leaves a file in the folder on purpose.
    EXPECT_EQ(workingFiles(), filesBefore);

    // A file already taken is the taker's: a late cancel leaves it.
    AccessConversion conversion(nwind);
    VTError error;
    ASSERT_TRUE(conversion.run(&error));
    const QString taken = conversion.takeResult();
    conversion.cancel();
    EXPECT_TRUE(QFileInfo::exists(taken));
    // Taking the result does not clear it: a second call gives the same path again, even after the
    // late cancel.
    EXPECT_EQ(conversion.takeResult(), taken);
}

namespace {

// What mdbtools' own exporter prints for the rows of `table` (its fields separated by unit
// and its rows by record separators, no quotes, OLE values in hexadecimal), with dates in
// the form of the conversion; the first row holds the column names.
QList<QStringList> mdbExport(const QString& accessPath, const QString& table, const QString& nullMarker)
{
    // Given twice below, for plain dates and for dates with a time, so that both print in the form
    // the conversion writes. The default form of mdb-export would differ.
    const QString dateFormat = QStringLiteral("%Y-%m-%d %H:%M:%S");
    QProcess exporter;
    exporter.start(QStringLiteral("mdb-export"),
                   {QStringLiteral("-Q"), QStringLiteral("-d"), QStringLiteral("\x1f"), QStringLiteral("-R"),
                    QStringLiteral("\x1e"), QStringLiteral("-0"), nullMarker, QStringLiteral("-b"), QStringLiteral("hex"),
                    QStringLiteral("-D"), dateFormat, QStringLiteral("-T"), dateFormat, accessPath, table});
    // Waits for up to two minutes. waitForFinished() is also false when the program could not be
    // started, so a missing mdb-export ends here as well.
    if (!exporter.waitForFinished(120000) || exporter.exitStatus() != QProcess::NormalExit || exporter.exitCode() != 0) {
        // ADD_FAILURE records the failure without leaving the function, which has to return a
        // value. The caller then stops at the empty list.
        ADD_FAILURE() << "mdb-export (Debian package mdbtools) failed: " << exporter.errorString().toStdString() << " "
                      << exporter.readAllStandardError().toStdString();
        return {};
    }
    QList<QStringList> rows;
    QStringList records = QString::fromUtf8(exporter.readAllStandardOutput()).split(QChar(0x1e));
    // A separator follows the last record too, so splitting “a␞b␞” gives “a”, “b” and an empty
    // piece. Only that one piece is dropped; empty records before it stay.
    if (!records.isEmpty() && records.constLast().isEmpty())
        records.removeLast();
    for (const QString& record : records)
        rows << record.split(QChar(0x1f));
    return rows;
}

} // namespace

// Every table of a converted file holds what mdb-export prints for it, value for value:
// numbers the same numbers, dates in full with their year, which SQLite's date functions
// read, OLE values the object embedded in what mdb-export prints.
TEST_F(AccessConversionTest, EveryValueIsWhatMdbExportPrints)
{
    // The expected number of dates keeps the date checks from being skipped unnoticed: they run
    // only for columns whose type begins with “datetime”, and without such columns the count would
    // be 0.
    struct Case
    {
        const char* file;
        qint64 dates;
    };
    for (const Case& c : {Case{"nwind.mdb", 2487}, Case{"ASampleDatabase.accdb", 65}}) {
        SCOPED_TRACE(c.file);
        QString access;
        COPY_TEST_DATA(access, QString::fromLatin1(c.file), dir);
        VTError error;
        const QString converted = convert(access, &error);
        ASSERT_FALSE(converted.isEmpty()) << error.localizedDescription().toStdString();
        auto db = SQLiteConnection::databaseWithPath(converted);
        ASSERT_TRUE(db->open());
        // Stands for NULL in the export, so that a NULL and an empty text stay different. The
        // process number makes it a text that no field is likely to hold.
        const QString nullMarker = QStringLiteral("<no value %1>").arg(QCoreApplication::applicationPid());
        static const QRegularExpression fullDate(QStringLiteral(R"(^(\d{4})-\d\d-\d\d \d\d:\d\d:\d\d$)"));
        qint64 values = 0;
        qint64 dates = 0;
        for (const QString& table : tableNames(*db)) {
            SCOPED_TRACE(table.toStdString());
            const QList<QStringList> exported = mdbExport(access, table, nullMarker);
            ASSERT_FALSE(exported.isEmpty());
            QStringList names;
            QStringList types;
            auto info = db->executeQuery(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table});
            while (info && info->next()) {
                names << info->value(0).toString();
                types << info->value(1).toString();
            }
            EXPECT_EQ(names, exported.constFirst());
            auto cursor = db->executeQuery(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
            // Starts at 1, as record 0 of the export holds the column names. For the three rows of
            // Shippers the export has four records and row ends at 4, which the check after the
            // loop compares with the size.
            qsizetype row = 1;
            for (; cursor && cursor->next(); ++row) {
                ASSERT_LT(row, exported.size()) << "more rows than mdb-export prints";
                const QStringList& fields = exported.at(row);
                ASSERT_EQ(fields.size(), names.size()) << row;
                for (int i = 0; i < names.size(); ++i) {
                    const QVariant value = cursor->value(i);
                    const QString& field = fields.at(i);
                    const std::string where = QStringLiteral("row %1, %2").arg(row).arg(names.at(i)).toStdString();
                    ++values;
                    if (field == nullMarker) {
                        EXPECT_FALSE(value.isValid()) << where;
                    } else if (value.typeId() == QMetaType::QByteArray) {
                        // mdb-export prints the whole OLE value in hexadecimal, its wrapping
                        // included, while the conversion keeps the embedded object only. So the
                        // stored bytes must occur somewhere within the printed ones.
                        EXPECT_TRUE(QByteArray::fromHex(field.toLatin1()).contains(value.toByteArray())) << where;
                    } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double) {
                        bool isNumber = false;
                        // The C locale reads a decimal point whatever the locale of the process.
                        // The doubles are compared exactly, so a lost digit counts as a
                        // difference.
                        EXPECT_EQ(value.toDouble(), QLocale::c().toDouble(field, &isNumber)) << where;
                        // A field that is no number would be read as 0 and could agree with a
                        // stored 0, so the parse itself must have succeeded.
                        EXPECT_TRUE(isNumber) << where << ": " << field.toStdString();
                    } else {
                        EXPECT_EQ(value.toString(), field) << where;
                    }
                    if (types.at(i).startsWith(QLatin1String("datetime")) && value.isValid()) {
                        ++dates;
                        const QRegularExpressionMatch match = fullDate.match(value.toString());
                        // Checked before the year is used: without a match captured(1) would be
                        // empty.
                        ASSERT_TRUE(match.hasMatch()) << where << ": " << value.toString().toStdString();
                        // SQLite's date functions give NULL for a text they cannot read, and NULL
                        // makes the whole concatenation NULL. For “1994-11-16 00:00:00” both sides
                        // must be “1994-11-16 1994”.
                        EXPECT_EQ(scalar(*db, QStringLiteral("SELECT date(?) || ' ' || strftime('%Y', ?)"),
                                         {value, value})
                                      .toString(),
                                  value.toString().left(10) + QLatin1Char(' ') + match.captured(1))
                            << where;
                    }
                }
            }
            EXPECT_EQ(row, exported.size()) << "mdb-export prints every row of the table";
        }
        EXPECT_GT(values, 0);
        EXPECT_EQ(dates, c.dates);
        db->close();
    }
}

// The same conversion in a process started with LC_ALL=de_DE.UTF-8 (a decimal comma,
// German dates) writes the same database, value for value.
TEST_F(AccessConversionTest, AGermanLocaleWritesTheSameDatabase)
{
    QString nwind;
    COPY_TEST_DATA(nwind, QStringLiteral("nwind.mdb"), dir);
    VTError error;
    const QString here = convert(nwind, &error);
    ASSERT_FALSE(here.isEmpty()) << error.localizedDescription().toStdString();

    const QString there = dir.filePath(QStringLiteral("converted-de.sqlite"));
    QProcess child;
    // The locale is taken over when a process starts, hence the child process. Its environment is
    // a copy of this one with two changes; LC_ALL outranks LANG and the other LC_ variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    // One variable carries both paths, the source first and then the target. The child splits them
    // at the line break, so spaces in a path do no harm.
    environment.insert(QStringLiteral("TABULO_ACCESS_CONVERSION_CHILD"), nwind + QLatin1Char('\n') + there);
    child.setProcessEnvironment(environment);
    // Joins both output channels, so that the messages shown on a failure hold everything the
    // child printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program again, limited by the filter to the one test that is
    // registered only when the variable is set.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AccessConversionInLocale.*")});
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: a filter that matches no test also ends with 0. This line
    // proves that the one test ran and passed.
    ASSERT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    ASSERT_TRUE(QFileInfo::exists(there)) << output.toStdString();

    // The German copy is first held against the Access file, then row by row against the copy made
    // here. Two conversions with the same mistake would agree with each other, but not with the
    // file.
    expectNorthwind(nwind, there);
    auto a = SQLiteConnection::databaseWithPath(here);
    auto b = SQLiteConnection::databaseWithPath(there);
    ASSERT_TRUE(a->open());
    ASSERT_TRUE(b->open());
    const QStringList rowsHere = dump(*a);
    const QStringList rowsThere = dump(*b);
    EXPECT_EQ(rowsHere.size(), rowsThere.size());
    // Compared inside EXPECT_TRUE, so a failure does not print both lists with all their rows and
    // hexadecimal blobs.
    EXPECT_TRUE(rowsHere == rowsThere);
    a->close();
    b->close();
}

namespace {

// The half of AGermanLocaleWritesTheSameDatabase that runs in the child process: it
// exists only there (TABULO_ACCESS_CONVERSION_CHILD names the Access file and where the
// converted copy goes).
class ConversionInInheritedLocale : public ::testing::Test
{
public:
    // The class overrides TestBody() itself instead of using a TEST macro, which would register it
    // in every run of the program.
    void TestBody() override
    {
        const QStringList paths = qEnvironmentVariable("TABULO_ACCESS_CONVERSION_CHILD").split(QLatin1Char('\n'));
        // Splitting always gives at least one piece, even for an empty value, so a count of two
        // shows that both paths arrived.
        ASSERT_EQ(paths.size(), 2);
        // The application took its locale from LC_ALL: without the German locale
        // installed the comparison would prove nothing.
        ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8")
            << "the de_DE.UTF-8 locale is not installed (scripts/install-deps.sh --tests generates it)";
        // The C library and Qt keep separate locales. libmdb is a C library and goes by the first,
        // so both are checked to use the comma before the conversion starts.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        ASSERT_EQ(QLocale::system().decimalPoint(), QStringLiteral(","));
        VTError error;
        const QString converted = convert(paths.at(0), &error);
        ASSERT_FALSE(converted.isEmpty()) << error.localizedDescription().toStdString();
        // The parent looks for the result at the path it chose, not in this process's working
        // folder. QFile::copy() does not overwrite, so that path must still be free.
        ASSERT_TRUE(QFile::copy(converted, paths.at(1)));
    }
};

// The initialiser does the work, the value itself is not used. It runs before main(), and so
// before RUN_ALL_TESTS(), after which no test may be registered. GoogleTest takes ownership of the
// object the factory makes.
const bool conversionInLocaleRegistered = [] {
    // In an ordinary run the variable is missing and nothing is registered, so the test appears
    // neither as skipped nor as failed there.
    if (qEnvironmentVariableIsEmpty("TABULO_ACCESS_CONVERSION_CHILD"))
        return false;
    ::testing::RegisterTest("AccessConversionInLocale", "ConvertsInTheInheritedLocale", nullptr, nullptr, __FILE__,
                            __LINE__, []() -> ::testing::Test* { return new ConversionInInheritedLocale; });
    return true;
}();

} // namespace
