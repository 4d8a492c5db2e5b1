/*
 * Checks the Objective-C classes that ObjectiveCExporter makes from SQLite tables, first as texts
 * from its static functions, then as .h and .m files on disk. Each test creates its tables by SQL
 * and fetches them through table(), since the exporter takes table objects and not names. The file
 * test gives an exporter its database and folder before asking for files, then reads them back
 * with readAll().
 */
#include "ObjectiveCExporter.h"
#include "SQLTableManager.h"
#include "SQLiteTable.h"
#include "SQLiteTestFixture.h"

#include <QDir>
#include <QFile>

namespace {

class CodeGeneratorTest : public SQLiteTestFixture
{
protected:
    // Null if no table has exactly this name. Most callers dereference the result at once, so they
    // may only ask for tables they have created.
    std::shared_ptr<SQLiteTable> table(const QString& name)
    {
        VTError error;
        for (const auto& each : SQLTableManager::tablesForDatabase(db.get(), nullptr, &error)) {
            if (each->name() == name)
                return each;
        }
        return nullptr;
    }
    // A file that cannot be opened reads as empty text, so a check for expected content fails on
    // it.
    static QString readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

} // namespace

TEST_F(CodeGeneratorTest, PureTexts)
{
    // a_by_name is created first and also sorts first, yet the finder for b_by_given is expected
    // before it: neither creation nor name decides the order.
    run("CREATE TABLE person_info (id INTEGER, name TEXT, surname TEXT, given TEXT, PRIMARY KEY (id, name));"
        "CREATE INDEX a_by_name ON person_info (surname, given);"
        "CREATE UNIQUE INDEX b_by_given ON person_info (given);"
        "CREATE TABLE \"2fast\" (a);");
    const auto person = table("person_info");
    ASSERT_TRUE(person);
    EXPECT_EQ(ObjectiveCExporter::classForTable(*person), "Person_info");
    // A leading digit has no upper case, so the name stays as it is.
    EXPECT_EQ(ObjectiveCExporter::classForTable(*table("2fast")), "2fast");
    EXPECT_EQ(ObjectiveCExporter::selectEverythingForTable(*person), "SELECT id, name, surname, given FROM person_info");
    EXPECT_EQ(ObjectiveCExporter::clauseForColumnNames({"id", "name"}), "id = :cl0 AND name = :cl1");
    // Index finders follow the table's order of its indexes.
    EXPECT_EQ(ObjectiveCExporter::methodHeaders(*person),
              (QStringList{"+ (NSArray*) getAll;",
                           "+ (Person_info*) getById: (NSString*) id andByName: (NSString*) name;",
                           "+ (Person_info*) getByGiven: (NSString*) given;",
                           "+ (NSArray*) getBySurname: (NSString*) surname andByGiven: (NSString*) given;"}));
    EXPECT_EQ(ObjectiveCExporter::methodHeaders(*table("2fast")), QStringList{"+ (NSArray*) getAll;"});
    EXPECT_EQ(ObjectiveCExporter::methodBodies(*table("2fast")), "");
    // Only the finder by primary key gets a body here, none for getAll or the indexes. The
    // comparison is exact, down to the lone \r before the brace.
    EXPECT_EQ(ObjectiveCExporter::methodBodies(*person),
              "+ (Person_info*) getById: (NSString*) id andByName: (NSString*) name\r{\r\n"
              "\tNSString * query = @\"SELECT id, name, surname, given FROM person_info WHERE id = :cl0 AND name = :cl1\";\r\n"
              "\tSQLiteResultCursor * resultSet = [database executeQuery: query];\r\n"
              "\treturn [Person_info entitiesFromResultSet: resultSet];\r\n}");
    const QString generic = ObjectiveCExporter::replaceGenericEntries("{DATE} {CURRENTUSER}");
    EXPECT_FALSE(generic.contains('{'));
}

TEST_F(CodeGeneratorTest, WritesTheClassFilesInsideTheFolder)
{
    run("CREATE TABLE person (id INTEGER PRIMARY KEY, name TEXT);"
        "CREATE TABLE \"../evil\" (\"a b\");");
    const QString folder = dir.filePath("out");
    QDir().mkpath(folder);
    {
        // A file already in place must not stop the export.
        QFile old(folder + "/Person.h");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ObjectiveCExporter exporter;
    exporter.setDatabase(db);
    exporter.setRootURL(folder);
    QStringList written;
    VTError error;
    ASSERT_TRUE(exporter.genereateHeaderForTable(*table("person"), &written, &error));
    ASSERT_TRUE(exporter.genereateHeaderForTable(*table("../evil"), &written, &error));
    // Both calls append to one list, header before implementation. "../evil" gets an underscore in
    // front and another for its slash, which leaves a plain file name within the folder.
    EXPECT_EQ(written, (QStringList{folder + "/Person.h", folder + "/Person.m", folder + "/_.._evil.h",
                                    folder + "/_.._evil.m"}));
    const QString header = readAll(folder + "/Person.h");
    EXPECT_TRUE(header.contains("@interface Person : NSObject"));
    EXPECT_TRUE(header.contains("@property(nonatomic, retain) NSString * id;\r\n"
                                "@property(nonatomic, retain) NSString * name;"));
    EXPECT_TRUE(header.contains("+ (NSArray*) getAll;\r\n+ (Person*) getById: (NSString*) id;"));
    const QString implementation = readAll(folder + "/Person.m");
    EXPECT_TRUE(implementation.contains("@synthesize id,name;"));
    EXPECT_TRUE(implementation.contains("\t\tself.id = [resultSet objectForColumnIndex: 0];\r\n"
                                        "\t\tself.name = [resultSet objectForColumnIndex: 1];"));
    EXPECT_TRUE(implementation.contains("+ (Person*) getById: (NSString*) id\r{\r\n"));
    for (const QString& file : written)
        EXPECT_FALSE(readAll(file).contains(QRegularExpression("\\{[A-Z_]+\\}"))) << "every placeholder is filled";
    // The parent of the output folder is where "../evil" would have landed if used as a path.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".h").size(), 0);

    // Without the generator script the optional step does not run, and says so.
    EXPECT_FALSE(exporter.exportTable(*table("person"), 1000));
}
