/*
 * Checks how SQLite 2 files are recognised and upgraded in place to SQLite 3. A successful upgrade
 * is compared, schema and rows, with a database built from the dump script of the same file. A
 * failed one must report the right error and leave both the file's bytes and its folder unchanged.
 * Each test works on copies in its own temporary folder, where a stray file counts as a leftover.
 */
#include "SQLite2FileLayout.h"
#include "SQLite2Helper.h"
#include "SQLite2TestFiles.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so the folder starts empty and is deleted with
// its contents afterwards.
class SQLite2HelperTest : public ::testing::Test
{
protected:
    // The names in the test's folder, the file itself aside.
    QStringList othersIn(const QString& path) const { return SQLite2TestFiles::filesBeside(dir.path(), path); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SQLite2HelperTest, RecognisesSQLite2FilesThatHoldSomething)
{
    QString legacy;
    QString empty;
    QString chinook;
    COPY_TEST_DATA(legacy, QStringLiteral("legacy.sqlite2"), dir);
    COPY_TEST_DATA(empty, QStringLiteral("empty.sqlite2"), dir);
    COPY_TEST_DATA(chinook, QStringLiteral("Chinook_Sqlite.sqlite"), dir);
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(SQLite2TestFiles::writeFile(text, QByteArray(4096, 'x')));
    const QString nothing = dir.filePath(QStringLiteral("nothing.db"));
    ASSERT_TRUE(SQLite2TestFiles::writeFile(nothing, QByteArray()));
    // A valid SQLite 2 file with an empty schema is expected to give false, so the header alone
    // cannot decide the answer. A missing file also gives plain false, as the function has no
    // error to fill in.
    const struct
    {
        const char* label;
        QString path;
        bool sqlite2;
    } cases[] = {
        {"an SQLite 2 database", legacy, true},
        {"an SQLite 2 database with an empty schema", empty, false},
        {"an SQLite 3 database", chinook, false},
        {"a text file", text, false},
        {"an empty file", nothing, false},
        {"a missing file", dir.filePath(QStringLiteral("missing.db")), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SQLite2Helper::isSQLite2Database(c.path), c.sqlite2) << c.label;
}

TEST_F(SQLite2HelperTest, UpgradedFileHoldsWhatTheLibrarysDumpHolds)
{
    QString path;
    COPY_TEST_DATA(path, QStringLiteral("legacy.sqlite2"), dir);
    // These rights are mode 0640, so a result left with owner-only or world-readable rights fails
    // the check below. That check also expects the User flags, which Qt reports for the current
    // user, here the file's owner.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    VTError error;
    ASSERT_TRUE(SQLite2Helper::upgradeDatabaseToV3(path, &error)) << error.toString().toStdString();
    EXPECT_FALSE(error.isSet());
    EXPECT_EQ(othersIn(path), QStringList()) << "no backup, journal or working file is left";
    EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadUser
                                            | QFile::WriteUser);
    EXPECT_FALSE(SQLite2Helper::isSQLite2Database(path));

    QTemporaryDir other;
    const QString dumpPath = other.filePath(QStringLiteral("dump.sqlite"));
    ASSERT_TRUE(SQLite2TestFiles::databaseFromScript(SQLite2TestFiles::testDataFile(QStringLiteral("legacy.sqlite2.dump.sql")),
                                                     dumpPath));
    const SQLite2TestFiles::Content expected = SQLite2TestFiles::sqlite3Content(dumpPath);
    const SQLite2TestFiles::Content upgraded = SQLite2TestFiles::sqlite3Content(path);
    // The names are spelled out because comparing with the dump alone would not notice an object
    // missing from both sides.
    EXPECT_EQ(upgraded.schema.keys(), QStringList({"big_spenders", "customers", "customers_email", "empty_table",
                                                   "order items", "orders", "orders_audit", "orders_customer",
                                                   "sqlitedata"}));
    EXPECT_EQ(upgraded.schema, expected.schema);
    // The loop walks the expected tables only, so the sets of names must match first or an extra
    // table would go unseen.
    ASSERT_EQ(upgraded.rows.keys(), expected.rows.keys());
    for (auto it = expected.rows.cbegin(); it != expected.rows.cend(); ++it) {
        const QStringList& rows = upgraded.rows.value(it.key());
        EXPECT_EQ(rows.size(), it.value().size()) << it.key().toStdString();
        // Stops at the shorter list, since a differing row count has not ended the test, and
        // reports just the first differing row of a table.
        for (qsizetype i = 0; i < std::min(rows.size(), it.value().size()); ++i) {
            if (rows[i] != it.value()[i]) {
                ADD_FAILURE() << it.key().toStdString() << " row " << i << ": " << rows[i].toStdString() << " instead of "
                              << it.value()[i].toStdString();
                break;
            }
        }
    }
    // SQLite 3 reserves the prefix "sqlite_", which this name lacks. A filter such as LIKE
    // 'sqlite_%' would still drop the table, because the underscore there matches any character.
    EXPECT_EQ(upgraded.rows.value(QStringLiteral("sqlitedata")).size(), 1) << "a user table named sqlite… survives";

    SQLiteConnection db(path);
    ASSERT_TRUE(db.open());
    auto check = db.executeQuery(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check && check->next());
    EXPECT_EQ(check->value(0).toString(), QStringLiteral("ok"));
}

TEST_F(SQLite2HelperTest, AFailedUpgradeLeavesTheFileAsItWasAndNothingBesideIt)
{
    QString legacy;
    COPY_TEST_DATA(legacy, QStringLiteral("legacy.sqlite2"), dir);
    const QByteArray original = SQLite2TestFiles::fileBytes(legacy);
    // The copy served only to get the bytes; left in the folder, it would show up in othersIn for
    // each case.
    QFile::remove(legacy);
    using namespace SQLite2FileLayout;
    // The schema text of sqlitedata, rewritten in place to the same length.
    const QByteArray sqlitedata("CREATE TABLE sqlitedata(k TEXT, v TEXT)");
    const qsizetype schemaText = original.indexOf(sqlitedata);
    // indexOf gives -1 when the text is not found, and the rewrites would then have no valid place
    // to write to.
    ASSERT_GT(schemaText, 0);
    // Equal length keeps the record's offsets and the cell's sizes valid, so only the SQL is wrong
    // and not the file's structure. A failed ASSERT leaves just this lambda, so the bytes then
    // stay undamaged and the upgrade is expected to fail for nothing.
    const auto rewrite = [&](QByteArray& b, const char* text) {
        const QByteArray replacement(text);
        ASSERT_EQ(replacement.size(), sqlitedata.size()) << text;
        b.replace(schemaText, replacement.size(), replacement);
    };
    // The cases fail at different depths: on opening, on checking a schema text, in SQLite 3
    // itself, or on reading pages of a file cut to its first 200. The domain's case matters, as a
    // refused header gives "SQLite2" and the others "sqlite2".
    const struct
    {
        const char* label;
        std::function<void(QByteArray&)> damage;
        QString domain;
        QString message;
    } cases[] = {
        {"a table cut short", [](QByteArray& b) { b.truncate(200 * SQLite2Format::PageSize); }, "sqlite2",
         "database disk image is malformed"},
        {"two statements in one schema text", [&](QByteArray& b) { rewrite(b, "CREATE TABLE sqlitedata(k);DROP TABLE x"); },
         "sqlite2", "The schema of “sqlitedata” is not a single CREATE TABLE statement."},
        {"a temporary table", [&](QByteArray& b) { rewrite(b, "CREATE TEMP TABLE sqlitedata(k TEXT, v)"); },
         "sqlite2", "The schema of “sqlitedata” is not a single CREATE TABLE statement."},
        {"a schema text of another kind", [&](QByteArray& b) { rewrite(b, "CREATE VIEW sqlitedata AS SELECT 1 AS k"); },
         "sqlite2", "The schema of “sqlitedata” is not a single CREATE TABLE statement."},
        {"a schema text that SQLite 3 refuses", [&](QByteArray& b) { rewrite(b, "CREATE TABLE sqlitedata(k TEXT, v TEXT "); },
         "sqlite2", "incomplete input"},
        {"a schema text that fails when run", [&](QByteArray& b) { rewrite(b, "CREATE TABLE customers (k TEXT, v TEXT)"); },
         "sqlite2", "table customers already exists"},
        {"not a database", [](QByteArray& b) { b[0] = 'X'; }, "SQLite2", "file is encrypted or is not a database"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("damaged.db"));
        QByteArray damaged = original;
        c.damage(damaged);
        ASSERT_TRUE(SQLite2TestFiles::writeFile(path, damaged));
        VTError error;
        EXPECT_FALSE(SQLite2Helper::upgradeDatabaseToV3(path, &error)) << c.label;
        EXPECT_EQ(error.domain(), c.domain) << c.label;
        EXPECT_EQ(error.localizedDescription(), c.message) << c.label;
        EXPECT_TRUE(SQLite2TestFiles::fileBytes(path) == damaged) << c.label << ": the file is byte for byte as it was";
        EXPECT_EQ(othersIn(path), QStringList()) << c.label;
        // The next case writes to the same name and must start from a clean folder.
        QFile::remove(path);
    }
}
