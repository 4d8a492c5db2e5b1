/*
 * Checks what the SQLite connection details provide to the rest of the program: a description,
 * copies, a client, a query splitter, tokenizer options and sorted word lists. The fixture
 * supplies details bound to a database file, and most tests call one factory and inspect what it
 * returns. A recurring point is independence: copies and options may share what they refer to, but
 * changing one must not show in another. The last tests cover calls that are expected to raise a
 * VTException.
 */
#include "ClientTestSupport.h"

#include "SQLMetadataTokenizerOptions.h"
#include "SQLiteDatabaseConnectionDetailsProtocol.h"
#include "SQLiteTable.h"
#include "VTException.h"

#include <functional>

namespace {
// The copy test compares only the address of this delegate; the names it returns are not checked.
class SchemaDelegate : public SQLiteDatabaseConnectionDetailsProtocol
{
public:
    QStringList sqliteTableNames() override { return {QStringLiteral("t")}; }
    QStringList sqliteColumnNames() override { return {QStringLiteral("a")}; }
    QStringList sqliteColumnsInTable(const QString&) override { return {}; }
    QStringList sqlitePrimaryKeyColumnsInTable(const QString&) override { return {}; }
    QList<std::shared_ptr<SQLiteTable>> sqliteTables() override { return {}; }
};

bool containsCaseInsensitive(const QStringList& words, const QString& word, int* count = nullptr)
{
    // Goes through the whole list instead of stopping at the first match, so that a caller passing
    // count can detect duplicates that differ only in case.
    int found = 0;
    for (const QString& w : words)
        found += w.compare(word, Qt::CaseInsensitive) == 0 ? 1 : 0;
    if (count)
        *count = found;
    return found > 0;
}
} // namespace

class SQLiteDatabaseConnectionDetailsTest : public ClientFixture {};

TEST_F(SQLiteDatabaseConnectionDetailsTest, DescriptionNamesTheFile)
{
    // A second connection to the same file must not alter the description, which depends on the
    // URL alone.
    auto other = SQLiteConnection::databaseWithPath(path);
    const SQLiteDatabaseConnectionDetails second(QUrl::fromLocalFile(path), other);
    EXPECT_EQ(details->description(), second.description());
    EXPECT_EQ(details->description(),
              QStringLiteral("SQLiteDatabaseConnectionsDetails URL: ") + QUrl::fromLocalFile(path).toString());
    const SQLiteDatabaseConnectionDetails elsewhere(QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.db"))), db);
    EXPECT_NE(details->description(), elsewhere.description());
}

TEST_F(SQLiteDatabaseConnectionDetailsTest, CopySharesUrlConnectionAndDelegate)
{
    SchemaDelegate delegate;
    details->setDelegate(&delegate);
    const auto copied = std::dynamic_pointer_cast<SQLiteDatabaseConnectionDetails>(details->copy());
    ASSERT_TRUE(copied);
    EXPECT_NE(copied.get(), details.get());
    EXPECT_EQ(copied->databaseURL(), details->databaseURL());
    EXPECT_EQ(copied->database(), db);
    EXPECT_EQ(copied->delegate(), &delegate);
    // Both objects point to one connection, but each holds its own pointer: clearing it in the
    // copy leaves the original connected.
    copied->setDatabase(nullptr);
    EXPECT_EQ(details->database(), db);
}

TEST_F(SQLiteDatabaseConnectionDetailsTest, MakesSQLiteParts)
{
    // Compares addresses, as the client class is expected to be one shared object and not an equal
    // copy.
    EXPECT_EQ(&details->databaseClientClass(), &SQLiteClient::clientClass());
    const auto newClient = std::dynamic_pointer_cast<SQLiteClient>(details->createNewClient());
    ASSERT_TRUE(newClient);
    // The new client works on its own copy of the details, so later changes to one side do not
    // reach the other, while the description stays the same.
    EXPECT_NE(newClient->databaseConnectionDetails().get(), details.get());
    EXPECT_EQ(newClient->databaseConnectionDetails()->description(), details->description());
    EXPECT_FALSE(details->iconLarge().isNull());

    const auto splitter = details->createQuerySplitter();
    ASSERT_TRUE(splitter);
    EXPECT_TRUE(splitter->sqlPreParseOptions()->allowNestedMultilineComments());
}

TEST_F(SQLiteDatabaseConnectionDetailsTest, TokenizerOptionsAreFreshEachTime)
{
    const auto first = details->createPreParserOptions();
    EXPECT_FALSE(first->hashMarksAreComments());
    EXPECT_TRUE(first->allowNestedMultilineComments());
    EXPECT_FALSE(first->includeMSSQLVariables());
    EXPECT_TRUE(first->squareBracketsQuoteIdentifiers());
    EXPECT_TRUE(first->backquotesQuoteIdentifiers());
    // Changes the first object before asking for the second. If the options were cached or shared,
    // the altered values would come back below.
    first->setHashMarksAreComments(true);
    first->setCancelled(true);
    const auto second = details->createPreParserOptions();
    EXPECT_NE(first.get(), second.get());
    EXPECT_FALSE(second->hashMarksAreComments());
    EXPECT_FALSE(second->isCancelled());
}

TEST_F(SQLiteDatabaseConnectionDetailsTest, KeywordAndFunctionLists)
{
    const QStringList keywords = details->sqlKeywords();
    const QStringList functions = details->sqlFunctions();
    const QStringList combined = details->functionsAndKeywords();
    EXPECT_TRUE(keywords.contains(QStringLiteral("SELECT")));
    for (const char* name : {"json_extract", "row_number", "strftime", "group_concat", "bm25", "highlight", "abs"})
        EXPECT_TRUE(functions.contains(QString::fromUtf8(name))) << name;
    int count = 0;
    // REPLACE is both a keyword and a function.
    EXPECT_TRUE(containsCaseInsensitive(keywords, QStringLiteral("replace")));
    EXPECT_TRUE(containsCaseInsensitive(functions, QStringLiteral("replace")));
    EXPECT_TRUE(containsCaseInsensitive(combined, QStringLiteral("replace"), &count));
    // The word is in both source lists but may appear once in the merged one, whatever its case in
    // either.
    EXPECT_EQ(count, 1);
    EXPECT_LT(combined.size(), keywords.size() + functions.size());
    // QSet compares with case, so this finds exact repeats only; the count above covers the
    // case-insensitive side for one word.
    EXPECT_EQ(QSet<QString>(combined.begin(), combined.end()).size(), combined.size());
    // Comparing each word with the one before it proves the order of the whole list. Words that
    // differ only in case compare as 0 and are allowed side by side.
    for (const QStringList* list : {&keywords, &functions, &combined}) {
        for (qsizetype i = 1; i < list->size(); ++i)
            EXPECT_LE(list->at(i - 1).compare(list->at(i), Qt::CaseInsensitive), 0)
                << list->at(i - 1).toStdString() << " before " << list->at(i).toStdString();
    }
}

TEST(SQLiteDatabaseConnectionDetailsClassTest, EmptyWordListIsAProgrammingError)
{
    // The exception is caught by hand because its reason has to contain the message passed in,
    // which EXPECT_THROW alone cannot check.
    try {
        (void)SQLiteDatabaseConnectionDetails::makeOrderedSet(QVariantList(),
                                                              QStringLiteral("SQLite keywords cannot be empty."));
        FAIL() << "no assertion";
    } catch (const VTException& exception) {
        EXPECT_TRUE(exception.reason().contains(QStringLiteral("SQLite keywords cannot be empty.")));
    }
    // A QVariant that holds nothing is treated like an empty list and raises too.
    EXPECT_THROW((void)SQLiteDatabaseConnectionDetails::makeOrderedSet(QVariant(), QStringLiteral("x")), VTException);
}

TEST_F(SQLiteDatabaseConnectionDetailsTest, WorkspaceFactoriesStillRaise)
{
    // Each name is the text expected in the exception, so it must match the raised message
    // exactly, including the colon at the end of the last one.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"defaultPort", [&] { (void)details->defaultPort(); }},
        {"recentConnectionClass", [&] { (void)details->recentConnectionClass(); }},
        {"createDatabaseImportHelper", [&] { (void)details->createDatabaseImportHelper(); }},
        {"isEqualToDatabaseConnectionDetails:", [&] { (void)details->isEqualToDatabaseConnectionDetails(*details); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            // Records the failure without leaving the loop, so the remaining calls are still
            // tried.
            ADD_FAILURE() << name << " did not raise";
        } catch (const VTException& exception) {
            EXPECT_EQ(exception.reason(), QStringLiteral("You must override %1 in a subclass").arg(QString::fromUtf8(name)));
        }
    }
}
