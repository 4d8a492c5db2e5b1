/*
 * Checks where autocomplete names for a SQLite connection come from. The connection details hand
 * out one shared source, which asks the document set as their delegate for its names at each call,
 * so a reload of the document is enough to change the answers. The tests also cover details that
 * have no document or have outlived it, and the base class, which answers from a cache of entries
 * instead. A null result means that names are not known, an empty list that there are none.
 */
#include "AutocompleteHelper.h"
#include "GridBackendsTestSupport.h"
#include "SQLiteAutocompleteHelper.h"
#include "SQLiteEditRowHelper.h"
#include "SQLiteResultSetViewControllerHelper.h"

namespace {

class AutocompleteSource : public BackendFixture
{
protected:
    void SetUp() override
    {
        openWithSchema(QStringLiteral(R"(
            CREATE TABLE beta(id INTEGER PRIMARY KEY, Name TEXT);
            CREATE TABLE Alpha(id INTEGER PRIMARY KEY, zeta TEXT);
            CREATE VIEW gamma AS SELECT id FROM beta;
        )"));
    }
};

} // namespace

TEST_F(AutocompleteSource, AnswersFromTheDocumentsNameSets)
{
    AutocompleteHelper* source = details->sharedAutocompleteHelper();
    ASSERT_TRUE(dynamic_cast<SQLiteAutocompleteHelper*>(source));
    // One source for the whole process.
    EXPECT_EQ(SQLiteDatabaseConnectionDetails(QUrl(), nullptr).sharedAutocompleteHelper(), source);

    // The view is listed along with the tables.
    EXPECT_EQ(source->tablesForDatabaseConnectionDetails(*details),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    // A name shared by several tables is offered once.
    EXPECT_EQ(source->columnsForDatabaseConnectionDetails(*details),
              (QStringList{QStringLiteral("id"), QStringLiteral("Name"), QStringLiteral("zeta")}));
    // For one table capitals sort first, so Name stands before id. The list over all tables above
    // ignores case and has id before Name.
    EXPECT_EQ(source->columnsForDatabaseConnectionDetails(*details, QStringLiteral("beta")),
              (QStringList{QStringLiteral("Name"), QStringLiteral("id")}));
    // An unknown table gives an empty list and not null, because the document is there to answer.
    EXPECT_EQ(source->columnsForDatabaseConnectionDetails(*details, QStringLiteral("nothing")), QStringList());
    EXPECT_EQ(source->schemasForDatabaseConnectionDetails(*details), QStringList());
    EXPECT_EQ(source->tablesForDatabaseConnectionDetails(*details, QStringLiteral("main")), QStringList());
    EXPECT_EQ(source->userFunctionsForDatabaseConnectionDetails(*details), QStringList());

    // A table added and the schema read again shows up without any request.
    run(QStringLiteral("CREATE TABLE delta(x);"));
    // The source reads the document's names, so the new table stays unknown to it until the
    // document has read the schema again.
    document->reload();
    EXPECT_TRUE(source->tablesForDatabaseConnectionDetails(*details)->contains(QStringLiteral("delta")));

    // Requests are accepted but store nothing: the dictionary the base class answers from stays
    // empty.
    EXPECT_NO_THROW(source->requestEntriesForDatabaseConnectionDetails(details));
    EXPECT_NO_THROW(source->requestEntriesForDatabaseConnectionDetails(details, true));
    EXPECT_TRUE(source->autoCompleteConnectionDictionary().isEmpty());
}

// Only tables and columns depend on the document and become null without it. Schemas and user
// functions stay empty lists.
TEST_F(AutocompleteSource, DetailsWithoutDocumentGiveNullForNames)
{
    AutocompleteHelper* source = details->sharedAutocompleteHelper();
    details->setDelegate(nullptr);
    EXPECT_FALSE(source->tablesForDatabaseConnectionDetails(*details).has_value());
    EXPECT_FALSE(source->columnsForDatabaseConnectionDetails(*details).has_value());
    EXPECT_FALSE(source->columnsForDatabaseConnectionDetails(*details, QStringLiteral("beta")).has_value());
    EXPECT_EQ(source->schemasForDatabaseConnectionDetails(*details), QStringList());
    EXPECT_EQ(source->userFunctionsForDatabaseConnectionDetails(*details), QStringList());
}

// A document is a QObject: details kept past its end (a sheet being deleted) answer as
// details without a document, and so do copies made from them.
TEST_F(AutocompleteSource, DetailsOutlivingTheirDocumentGiveNullForNames)
{
    class ObjectDocument : public QObject, public TestDocument
    {
    public:
        using TestDocument::TestDocument;
    };
    // Held by a pointer so that the test can end the document while the details live on.
    auto owner = std::make_unique<ObjectDocument>(*db);
    details->setDelegate(owner.get());
    AutocompleteHelper* source = details->sharedAutocompleteHelper();
    EXPECT_TRUE(source->tablesForDatabaseConnectionDetails(*details).has_value());
    // Copied while the document is alive: the copy has to notice its end too, and not keep the old
    // pointer.
    const auto before = std::dynamic_pointer_cast<SQLiteDatabaseConnectionDetails>(details->copy());
    EXPECT_EQ(before->delegate(), owner.get());
    owner.reset();
    EXPECT_EQ(details->delegate(), nullptr);
    EXPECT_EQ(before->delegate(), nullptr);
    EXPECT_FALSE(source->tablesForDatabaseConnectionDetails(*details).has_value());
    EXPECT_FALSE(source->columnsForDatabaseConnectionDetails(*details).has_value());
    const auto after = std::dynamic_pointer_cast<SQLiteDatabaseConnectionDetails>(details->copy());
    EXPECT_EQ(after->delegate(), nullptr);
}

TEST_F(AutocompleteSource, TheBaseCacheIsSharedByDetailsForTheSameFile)
{
    AutocompleteHelper cache;
    const QUrl url = details->databaseURL();
    // A separate connection object for the same file, which shows that the entry is not tied to
    // the connection.
    SQLiteDatabaseConnectionDetails other(url, SQLiteConnection::databaseWithPath(db->databasePath()));
    EXPECT_FALSE(cache.tablesForDatabaseConnectionDetails(*details).has_value());
    cache.setEntry(details->description(), {{AutocompleteHelper::AllTablesKey, QStringList{QStringLiteral("beta")}}});
    EXPECT_EQ(cache.tablesForDatabaseConnectionDetails(other), QStringList{QStringLiteral("beta")});
    // The reverse case: the same connection but another URL, and the cached entry must not be
    // found.
    SQLiteDatabaseConnectionDetails elsewhere(QUrl::fromLocalFile(dir.filePath(QStringLiteral("other.sqlite"))), db);
    EXPECT_FALSE(cache.tablesForDatabaseConnectionDetails(elsewhere).has_value());
}

TEST_F(AutocompleteSource, DetailsMakeTheSQLiteBackEnds)
{
    EXPECT_TRUE(std::dynamic_pointer_cast<SQLiteResultSetViewControllerHelper>(details->createResultSetViewControllerHelper()));
    const auto editor = details->createEditRowHelper();
    ASSERT_TRUE(std::dynamic_pointer_cast<SQLiteEditRowHelper>(editor));
    // Null until the columns have been loaded, which nothing here has started.
    EXPECT_FALSE(editor->tableColumns().has_value());
}
