/*
 * Checks which operations of the engine-neutral base classes raise until an engine overrides them,
 * and which have a working default. Two tables pair an expected operation name with a closure, and
 * a loop hands each row to expectMustOverride, so covering a further operation means adding a row.
 * A counterpart test names defaults that must not raise. The connection details tests then check
 * that copies share no mutable state with their source, using a small subclass that supplies the
 * word lists for the preview sheet.
 */
#include "ConnectionWindowController.h"
#include "DatabaseResultSet.h"
#include "DatabaseTreeEntryServerRoot.h"
#include "DatabaseTreeContextHelper.h"
#include "TableDesignerViewController.h"
#include "FoundationTestSupport.h"
#include "ResultSetViewControllerHelper.h"
#include "SQLCopyAsInsertHelper.h"
#include "SQLRecentConnection.h"
#include "SQLRecentConnectionClass.h"
#include "VTDatabaseClientClass.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTEditRowHelper.h"
#include "VTQueryDetails.h"
#include "VTSQLPreviewSQLConfirmWindowController.h"
#include "VTSSHTunnelModel.h"

#include <functional>

namespace {

// One row of a table: the closure to run and the name of the operation expected to raise. That
// name need not be the method the closure calls, because a method built on an abstract one is
// reported under the inner name.
struct AbstractCase
{
    // Written as a selector with one colon for each argument, such as "connect:sshDelegate:" for
    // two. It is both the failure trace and the expected name, so a spelling change here changes
    // what is asserted.
    const char* operation;
    // Captures the test's locals by reference, so a row may only run while they are in scope.
    std::function<void()> call;
};

} // namespace

// What an engine must supply, in one table: the details' factories, the client, the saved
// connection and its kind, the tree's server root, the table designer and the connection sheet.
TEST(AbstractContract, EngineContractOperationsRaise)
{
    MinimalDetails d;
    // The client shares ownership of its details, so it gets a heap instance of its own instead of
    // the local d.
    VTDatabaseClient client(std::make_shared<MinimalDetails>());
    SQLRecentConnection record;
    SQLRecentConnectionClass kind;
    DatabaseTreeEntryServerRoot root;
    TableDesignerViewController designer;
    ConnectionWindowController connectionWindow;
    VTError error;
    // Two rows expect another name than the method they call: iconLarge goes through
    // recentConnectionClass, and createQueryPreviewViewContoller needs the keywords and so stops
    // at sqlKeywords. If either began with a different abstract call, its row would fail although
    // the method still raised. The rows on baseClientClass() are separate from those on the
    // client, which is why escapeColumnValue: occurs twice.
    const std::vector<AbstractCase> cases = {
        {"sharedAutocompleteHelper", [&] { (void)d.sharedAutocompleteHelper(); }},
        {"databaseClientClass", [&] { (void)d.databaseClientClass(); }},
        {"recentConnectionClass", [&] { (void)d.recentConnectionClass(); }},
        {"recentConnectionClass", [&] { (void)d.iconLarge(); }},
        {"createNewClient", [&] { (void)d.createNewClient(); }},
        {"createEditRowHelper", [&] { (void)d.createEditRowHelper(); }},
        {"createTableDesignerViewController", [&] { (void)d.createTableDesignerViewController(); }},
        {"createResultSetViewControllerHelper", [&] { (void)d.createResultSetViewControllerHelper(); }},
        {"createPreParserOptions", [&] { (void)d.createPreParserOptions(); }},
        {"createQuerySplitter", [&] { (void)d.createQuerySplitter(); }},
        {"createRootDatabaseTreeNode", [&] { (void)d.createRootDatabaseTreeNode(); }},
        {"createDatabaseTreeContextHelper:", [&] { (void)d.createDatabaseTreeContextHelper(nullptr); }},
        {"createDatabaseImportHelper", [&] { (void)d.createDatabaseImportHelper(); }},
        {"createConnectionWindowController", [&] { (void)d.createConnectionWindowController(); }},
        {"isEqualToDatabaseConnectionDetails:", [&] { (void)d.isEqualToDatabaseConnectionDetails(d); }},
        {"sqlKeywords", [&] { (void)d.sqlKeywords(); }},
        {"sqlFunctions", [&] { (void)d.sqlFunctions(); }},
        {"defaultPort", [&] { (void)d.defaultPort(); }},
        {"functionsAndKeywords", [&] { (void)d.functionsAndKeywords(); }},
        {"sqlKeywords", [&] { (void)d.createQueryPreviewViewContoller(); }},

        {"connect:", [&] { client.connect(&error); }},
        {"connect:sshDelegate:", [&] { client.connect(&error, nullptr); }},
        {"isConnected", [&] { client.isConnected(); }},
        {"disconnect", [&] { client.disconnect(); }},
        {"cancelCurrentQuery:", [&] { client.cancelCurrentQuery(&error); }},
        {"databaseProviderEscape:", [&] { client.databaseProviderEscape(QStringLiteral("x")); }},
        {"lastError", [&] { client.lastError(); }},
        {"escapeColumnValue:", [&] { client.escapeColumnValue(1); }},
        {"executeQuery:error:", [&] { client.executeQuery(QStringLiteral("select 1"), &error); }},
        {"executeNonQuery:error:", [&] { client.executeNonQuery(QStringLiteral("select 1"), &error); }},
        {"executeQueryDetails:withResultSet:withBlock:error:",
         [&] { client.executeQueryDetails({}, std::make_shared<VTDatabaseResultSetHelper>(), {}, &error); }},
        {"bulkInsert:intoTable:columnNames:columnTypes:progressBlock:error:",
         [&] { client.bulkInsert({}, QStringLiteral("t"), {}, {}, {}, &error); }},
        {"escapeTableNameIfRequired:", [&] { (void)VTDatabaseClient::baseClientClass().escapeTableNameIfRequired(QStringLiteral("t")); }},
        {"unescapeTableNameIfRequired:", [&] { (void)VTDatabaseClient::baseClientClass().unescapeTableNameIfRequired(QStringLiteral("t")); }},
        {"escapeColumnValue:", [&] { (void)VTDatabaseClient::baseClientClass().escapeColumnValue(QVariant()); }},

        {"copy", [&] { (void)record.copy(); }},
        {"recentConnectionClass", [&] { (void)record.recentConnectionClass(); }},
        {"hostDisplay", [&] { (void)record.hostDisplay(); }},
        {"createDatabaseConnectionDetails", [&] { (void)record.createDatabaseConnectionDetails(); }},
        {"RecentConnections", [&] { (void)kind.RecentConnections(); }},
        {"UpdateRecentConnection:", [&] { kind.UpdateRecentConnection(record); }},
        {"RemoveConnection:", [&] { kind.RemoveConnection(record); }},

        {"initWithSearchResults:", [&] { root.initWithSearchResults({}); }},
        {"copyWithSearchResults:", [&] { (void)root.copyWithSearchResults(QStringLiteral("t")); }},
        {"allDatabaseNames", [&] { (void)root.allDatabaseNames(); }},

        {"initialize", [&] { designer.initialize(); }},
        {"tabBeganProcessing", [&] { designer.tabBeganProcessing(); }},
        {"tabFinishedProcessing", [&] { designer.tabFinishedProcessing(); }},
        {"tableColumnsWereUpdated", [&] { designer.tableColumnsWereUpdated(); }},

        {"databaseConnectionDetails", [&] { (void)connectionWindow.databaseConnectionDetails(); }},
        {"setRecentConnection:", [&] { connectionWindow.setRecentConnection(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        expectMustOverride(c.call, QString::fromLatin1(c.operation));
    }
}

// The other side of the contract: an engine may leave these alone. Making one abstract would break
// engines that do not override it.
TEST(AbstractContract, ThePoolHookAndTheKindsIconsAndRemovalAreNotAbstract)
{
    VTDatabaseClient client(std::make_shared<MinimalDetails>());
    EXPECT_NO_THROW(client.prepareForPool(client.databaseConnectionDetails()));
    SQLRecentConnectionClass kind;
    EXPECT_NO_THROW(kind.removeAllRecentConnections());
    // value(0) yields an invalid QSize when the icon has no sizes, so a missing image fails the
    // comparison instead of indexing an empty list.
    EXPECT_EQ(kind.icon32().availableSizes().value(0), QSize(32, 32));
    EXPECT_EQ(kind.iconLarge().availableSizes().value(0), QSize(256, 256));
}

// Here the expected name matches the called method in each row. Convenience readers such as
// trimmedStringForColumnIndex must therefore raise under their own name, not under that of
// stringForColumnIndex.
TEST(AbstractContract, CursorAndBackEndBasesRaise)
{
    DatabaseResultSet cursor;
    ResultSetViewControllerHelper grid(std::make_shared<MinimalDetails>());
    VTEditRowHelper editRow;
    VTError error;
    const std::vector<AbstractCase> cases = {
        {"next:", [&] { cursor.next(&error); }},
        {"columnNames", [&] { (void)cursor.columnNames(); }},
        {"columnTypes", [&] { (void)cursor.columnTypes(); }},
        {"numberOfAffectedRows", [&] { (void)cursor.numberOfAffectedRows(); }},
        {"columnCount", [&] { (void)cursor.columnCount(); }},
        {"stringForColumn:", [&] { (void)cursor.stringForColumn(QStringLiteral("a")); }},
        {"stringForColumnIndex:", [&] { (void)cursor.stringForColumnIndex(0); }},
        {"trimmedStringForColumnIndex:", [&] { (void)cursor.trimmedStringForColumnIndex(0); }},
        {"boolForColumn:", [&] { (void)cursor.boolForColumn(QStringLiteral("a")); }},
        {"boolForColumnIndex:", [&] { (void)cursor.boolForColumnIndex(0); }},
        {"numberForColumn:", [&] { (void)cursor.numberForColumn(QStringLiteral("a")); }},
        {"numberForColumnIndex:", [&] { (void)cursor.numberForColumnIndex(0); }},
        {"objectForColumn:", [&] { (void)cursor.objectForColumn(QStringLiteral("a")); }},
        {"objectForColumnIndex:", [&] { (void)cursor.objectForColumnIndex(0); }},
        {"beginLoadingPrimaryKeys", [&] { grid.beginLoadingPrimaryKeys(); }},
        {"primaryKeyColumnNames", [&] { (void)grid.primaryKeyColumnNames(); }},
        {"dataTypeForTableColumn:object:", [&] { (void)grid.dataTypeForTableColumn(QStringLiteral("a"), 1); }},
        {"createQueryLoaderForDeleteFromTable:usingColumns:data:",
         [&] { (void)grid.createQueryLoaderForDeleteFromTable(QStringLiteral("t"), {}, {}); }},
        {"updateQueryForTable:inSchema:setClause:whereClause:",
         [&] { (void)grid.updateQueryForTable(QStringLiteral("t"), {}, {}, {}); }},
        {"enumDetailsForColumn:", [&] { (void)grid.enumDetailsForColumn(QStringLiteral("a")); }},
        {"loadTableColumns", [&] { editRow.loadTableColumns(&error); }},
        {"applyChanges:", [&] { editRow.applyChanges(&error); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        expectMustOverride(c.call, QString::fromLatin1(c.operation));
    }
}

// Both setSshTunnelModel and copy() have to duplicate the tunnel model, since it is a mutable
// object behind a shared pointer.
TEST(ConnectionDetails, CopiesAreIndependentAndConcreteFactoriesWork)
{
    PortDetails d;
    d.setHost(QStringLiteral("db.example.org"));
    d.setPassword(QStringLiteral("hunter2"));
    auto model = std::make_shared<VTSSHTunnelModel>();
    model->setSshHost(QStringLiteral("jump"));
    d.setSshTunnelModel(model);
    // The caller still holds the model it passed in. Had the setter stored that pointer, this
    // change would show up in d.
    model->setSshHost(QStringLiteral("changed after set"));
    EXPECT_EQ(d.sshTunnelModel()->sshHost(), QStringLiteral("jump"));

    auto copy = d.copy();
    copy->setHost(QStringLiteral("other"));
    // Writes through the pointer held by the copy; a member-wise copy of the shared pointer would
    // change d's tunnel host too.
    copy->sshTunnelModel()->setSshHost(QStringLiteral("other jump"));
    EXPECT_EQ(d.host(), QStringLiteral("db.example.org"));
    EXPECT_EQ(d.sshTunnelModel()->sshHost(), QStringLiteral("jump"));
    // The connection pool's tests use this description as the key of a pool and find it in log
    // lines, so a password in it would end up in the log.
    EXPECT_FALSE(d.description().contains(QStringLiteral("hunter2")));

    EXPECT_NE(d.createCopyAsInsertHelper(), nullptr);
    // The two sets pair up by position: the first three characters close themselves and [ is
    // closed by ].
    EXPECT_EQ(DatabaseConnectionDetails::beginQuoteCharacterSet(), QStringLiteral("\"'`["));
    EXPECT_EQ(DatabaseConnectionDetails::endQuoteCharacterSet(), QStringLiteral("\"'`]"));
}

namespace {
// Supplies word lists and parser options, which raise on MinimalDetails, so that
// createQueryPreviewViewContoller can run to its end.
class WordListDetails : public PortDetails
{
public:
    // Needed because an inherited copy() would build an object of the base type, and the copy
    // would lose these overrides.
    std::shared_ptr<DatabaseConnectionDetails> copy() const override { return std::make_shared<WordListDetails>(*this); }
    QStringList sqlKeywords() const override { return {QStringLiteral("SELECT")}; }
    QStringList sqlFunctions() const override { return {QStringLiteral("abs")}; }
    std::shared_ptr<SQLMetadataTokenizerOptions> createPreParserOptions() const override { return nullptr; }
};
} // namespace

TEST(ConnectionDetails, PreviewSheetGetsItsOwnCopyAndTheWordLists)
{
    auto details = std::make_shared<WordListDetails>();
    details->setHost(QStringLiteral("h"));
    auto sheet = details->createQueryPreviewViewContoller();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->databaseConnectionDetails(), nullptr);
    // A different pointer with an equal description means the sheet works on a copy, so later
    // edits to the original details do not reach an open sheet.
    EXPECT_NE(sheet->databaseConnectionDetails().get(), details.get());
    EXPECT_EQ(sheet->databaseConnectionDetails()->description(), details->description());
    EXPECT_EQ(sheet->keywords(), QStringList{QStringLiteral("SELECT")});
    EXPECT_EQ(sheet->functions(), QStringList{QStringLiteral("abs")});
}
