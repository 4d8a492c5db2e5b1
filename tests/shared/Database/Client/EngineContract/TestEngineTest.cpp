// The workspace's engine contract, met by the test engine: details that name a connection
// without its secrets, a client that runs statements through the pool, and a kind of saved
// connections reached by the base's "remove all".

#include "DatabaseConnectionPool.h"
#include "LogRecorder.h"
#include "SQLRecentConnection.h"
#include "TestEngine.h"
#include "TestEngineClient.h"
#include "TestEngineConnectionDetails.h"
#include "TestEngineDataFolder.h"
#include "TestEngineRecentConnection.h"
#include "TestEngineRecentConnectionClass.h"
#include "VTDatabaseClientClass.h"
#include "VTDatabaseResultSet.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTQueryDetails.h"
#include "VTSSHTunnelModel.h"

#include <gtest/gtest.h>

namespace {

// Two different, unusual strings, so that finding one in a log line can only be a leak and also
// tells which password it was.
const QString Password = QStringLiteral("pw-Secret-7f3a");
const QString SSHPassword = QStringLiteral("ssh-Secret-91c2");

// Each call builds a new object with equal values. A test can change its own copy freely, while
// the pool still takes unchanged ones for the same connection, since it goes by the description.
std::shared_ptr<TestEngineConnectionDetails> peopleDetails()
{
    auto details = std::make_shared<TestEngineConnectionDetails>();
    details->setUsername(QStringLiteral("ann"));
    details->setHost(QStringLiteral("db.example"));
    details->setPort(5000);
    details->setDatabase(QStringLiteral("people.db"));
    details->setPassword(Password);
    return details;
}

// Passes the whole text as one piece, so both ranges start at 0 and have its full length. The
// client splits it into statements: "select 1; select 2" gives two result sets.
VTQueryDetails piece(const QString& text)
{
    return VTQueryDetails(text, VTRange{0, text.size()}, VTRange{0, text.size()}, 0);
}

class TestEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its database.
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(folder.makeDatabase(QStringLiteral("people.db"),
                                        QStringLiteral("CREATE TABLE people(name); INSERT INTO people VALUES('Ann');")));
    }

    // Runs `text` through the pool; answers the error and fills `results` and `progress`.
    VTError runThroughPool(const std::shared_ptr<DatabaseConnectionDetails>& details, const QString& text,
                           std::shared_ptr<VTDatabaseResultSetHelper>& results, int& progress)
    {
        // Results and progress start afresh on each run, which lets a test call this repeatedly
        // with the same variables.
        results = std::make_shared<VTDatabaseResultSetHelper>();
        progress = 0;
        VTError error;
        // Errors of connecting and of running the statements both arrive in the one error that is
        // returned. If the connect fails, the work is not called and progress stays 0.
        DatabaseConnectionPool::ExecuteQuery(
            [&](const std::shared_ptr<VTDatabaseClient>& client, VTError* runError) {
                client->executeQueryDetails({piece(text)}, results, [&] { ++progress; }, runError);
            },
            details, &error);
        return error;
    }

    TestEngineDataFolder folder;
    // Records from the construction of the fixture, so lines logged during SetUp are included.
    LogRecorder log;
};

} // namespace

TEST_F(TestEngineTest, ThePoolRunsEachStatementIntoAFinishedResultSet)
{
    std::shared_ptr<VTDatabaseResultSetHelper> results;
    int progress = 0;
    const VTError error = runThroughPool(peopleDetails(), QStringLiteral("select 1; select 2"), results, progress);
    ASSERT_FALSE(error.isSet()) << error.toString().toStdString();
    const auto sets = results->resultSets();
    // Stops the test here if the count is wrong, because the loop below indexes both sets.
    ASSERT_EQ(sets->size(), 2u);
    EXPECT_EQ(progress, 2) << "the progress callback runs once per statement";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& set = sets->at(i);
        EXPECT_TRUE(set->isFinished());
        ASSERT_NE(set->rows(), nullptr);
        ASSERT_EQ(set->rows()->size(), 1u);
        // Set 0 must hold 1 and set 1 must hold 2, which also proves that the sets keep the order
        // of the statements.
        EXPECT_EQ(set->rows()->at(0).value(0).toInt(), i + 1);
    }

    // The file is the engine's database: the second run reuses the pooled client.
    const VTError again = runThroughPool(peopleDetails(), QStringLiteral("select name from people"), results, progress);
    ASSERT_FALSE(again.isSet());
    EXPECT_EQ(results->resultSets()->at(0)->rows()->at(0).value(0).toString(), QStringLiteral("Ann"));
    // Had the second run opened a client of its own, two could be idle now. The lookup uses yet
    // another details object, as only the description text matters.
    EXPECT_EQ(DatabaseConnectionPool::idleClientCount(peopleDetails()->description()), 1);
}

TEST_F(TestEngineTest, AFailingStatementEndsTheRunWithItsError)
{
    std::shared_ptr<VTDatabaseResultSetHelper> results;
    int progress = 0;
    const VTError error =
        runThroughPool(peopleDetails(), QStringLiteral("select 1; select * from nowhere; select 3"), results, progress);
    ASSERT_TRUE(error.isSet());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("no such table: nowhere")));
    // The failing statement still gets a result set and a progress call, so both counts are 2.
    // "select 3" never runs, or they would be 3.
    EXPECT_EQ(results->resultSets()->size(), 2u);
    EXPECT_EQ(progress, 2);
}

TEST_F(TestEngineTest, AMissingDatabaseFailsTheConnect)
{
    auto details = peopleDetails();
    details->setDatabase(QStringLiteral("absent.db"));
    std::shared_ptr<VTDatabaseResultSetHelper> results;
    int progress = 0;
    const VTError error = runThroughPool(details, QStringLiteral("select 1"), results, progress);
    ASSERT_TRUE(error.isSet());
    // The engine's own domain shows that the connect refused the name, before any statement was
    // tried.
    EXPECT_EQ(error.domain(), TestEngine::ErrorDomain);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unknown database 'absent.db'."));
    EXPECT_EQ(progress, 0) << "the work never ran";
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/absent.db"))) << "no file was made";
}

TEST_F(TestEngineTest, NoDescriptionOrLogLineCarriesAPasswordOrSecret)
{
    auto details = peopleDetails();
    auto tunnel = std::make_shared<VTSSHTunnelModel>();
    // A closed port of the loopback: the attempt fails at once and looks up no name.
    tunnel->setSshHost(QStringLiteral("127.0.0.1"));
    tunnel->setSshPort(1);
    tunnel->setSshUsername(QStringLiteral("bob"));
    tunnel->setSshPassword(SSHPassword);
    auto tunnelled = peopleDetails();
    tunnelled->setSshTunnelModel(tunnel);

    EXPECT_EQ(details->description(), QStringLiteral("TestEngine ann@db.example:5000/people.db"));
    // The tunnel does not show in the description, so both details share one place in the pool. If
    // the direct run came first, its idle client could serve the tunnelled run, which would then
    // succeed where a failure is expected.
    EXPECT_EQ(tunnelled->description(), details->description());

    std::shared_ptr<VTDatabaseResultSetHelper> results;
    int progress = 0;
    // Through a tunnel that finds no server (first: the pool knows clients by description).
    EXPECT_TRUE(runThroughPool(tunnelled, QStringLiteral("select 1"), results, progress).isSet());
    EXPECT_FALSE(runThroughPool(details, QStringLiteral("select 1"), results, progress).isSet());
    // Adds a third outcome to the log: after a failed tunnel and a successful run, a connect that
    // fails in the engine itself.
    auto missing = peopleDetails();
    missing->setDatabase(QStringLiteral("absent.db"));
    EXPECT_TRUE(runThroughPool(missing, QStringLiteral("select 1"), results, progress).isSet());

    const QStringList lines = log.messages();
    // Without this check the loop below would also pass on an empty log, or on one that never
    // mentions the connection.
    ASSERT_FALSE(lines.filter(QStringLiteral("TestEngine ann@db.example:5000/people.db")).isEmpty())
        << "the connection's lines name it by its description";
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_FALSE(line.contains(Password));
        EXPECT_FALSE(line.contains(SSHPassword));
    }
}

TEST_F(TestEngineTest, DetailsCopyIndependentlyAndCompareByConnectionAndSettings)
{
    auto details = peopleDetails();
    // The cast checks that the copy keeps the engine's own type instead of becoming a plain base
    // object.
    auto copy = std::dynamic_pointer_cast<TestEngineConnectionDetails>(details->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(details->isEqualToDatabaseConnectionDetails(*copy));
    // The password takes part in the comparison although the description leaves it out. Changing
    // it in the copy must not reach the original, which is checked next.
    copy->setPassword(QStringLiteral("other"));
    EXPECT_FALSE(details->isEqualToDatabaseConnectionDetails(*copy));
    EXPECT_EQ(details->password(), Password);
    EXPECT_EQ(details->defaultPort(), TestEngine::DefaultPort);
    // Compares addresses: the details must refer to the one shared kind, not to an equal object.
    EXPECT_EQ(&details->recentConnectionClass(), TestEngine::recentConnectionKind().get());
    EXPECT_EQ(details->databaseClientClass().escapeTableNameIfRequired(QStringLiteral("a b")), QStringLiteral("\"a b\""));
    EXPECT_NE(std::dynamic_pointer_cast<TestEngineClient>(details->createNewClient()), nullptr);
}

TEST_F(TestEngineTest, SavedConnectionsRoundTripThroughTheirKind)
{
    const auto& kind = TestEngine::recentConnectionKind();
    // The test relies on an empty store, as it later expects exactly one record.
    EXPECT_TRUE(kind->RecentConnections().isEmpty());
    auto record = kind->newConnection();
    record->setAlias(QStringLiteral("People"));
    record->setServerHost(QStringLiteral("db.example"));
    record->setServerPort(5000);
    record->setUsername(QStringLiteral("ann"));
    record->setDatabase(QStringLiteral("people.db"));
    // The same call adds a record and, further down, replaces it; the connectionId decides which.
    kind->UpdateRecentConnection(*record);
    EXPECT_EQ(record->hostDisplay(), QStringLiteral("db.example:5000"));

    // The copy keeps the connectionId, so storing it replaces the first record instead of adding a
    // second.
    auto withPassword = std::dynamic_pointer_cast<TestEngineRecentConnection>(record->copy());
    withPassword->setPassword(Password);
    withPassword->setRememberPassword(true);
    EXPECT_TRUE(record->password().isEmpty()) << "a copy is independent";
    kind->UpdateRecentConnection(*withPassword);

    const auto stored = kind->RecentConnections();
    ASSERT_EQ(stored.size(), 1) << "the same connectionId replaces the record";
    EXPECT_EQ(stored[0]->password(), Password);
    EXPECT_TRUE(stored[0]->rememberPassword());
    // A record read back must lead to the kind that stored it, again compared by address.
    EXPECT_EQ(&stored[0]->recentConnectionClass(), kind.get());

    const auto details = stored[0]->createDatabaseConnectionDetails();
    EXPECT_EQ(details->description(), QStringLiteral("TestEngine ann@db.example:5000/people.db"));
    EXPECT_EQ(details->password(), Password);
    std::shared_ptr<VTDatabaseResultSetHelper> results;
    int progress = 0;
    // Running a statement shows that the details built from the record really connect, beyond
    // having the right description.
    EXPECT_FALSE(runThroughPool(details, QStringLiteral("select 1"), results, progress).isSet());

    // This record never got the password, so it differs from the stored one. It is still removed,
    // which shows that equal content is not needed.
    kind->RemoveConnection(*record);
    EXPECT_TRUE(kind->RecentConnections().isEmpty());
}

TEST_F(TestEngineTest, RemoveAllEmptiesTwoKindsAndASubKind)
{
    auto first = std::make_shared<TestEngineRecentConnectionClass>();
    auto second = std::make_shared<TestEngineRecentConnectionClass>();
    // Built from the first kind, yet it must keep records of its own and be emptied along with the
    // others.
    auto subKind = std::make_shared<TestEngineRecentConnectionClass>(first);
    for (const auto& kind : {first, second, subKind}) {
        // Registering makes the kind known to removeAllRecentConnections(), which takes no list of
        // kinds.
        SQLRecentConnection::registerConnectionClass(kind);
        kind->UpdateRecentConnection(*kind->newConnection());
        kind->UpdateRecentConnection(*kind->newConnection());
        // Two records remain only if each newConnection() has its own connectionId; with equal
        // ones the second would have replaced the first. For the sub kind, the count also shows
        // that the first kind's records are not included.
        ASSERT_EQ(kind->RecentConnections().size(), 2);
    }
    SQLRecentConnection::removeAllRecentConnections();
    for (const auto& kind : {first, second, subKind}) {
        // A failed EXPECT lets the loop go on, so each kind is still unregistered below.
        EXPECT_TRUE(kind->RecentConnections().isEmpty());
        // The registry is static and outlives this test, so the kinds must be taken out again or
        // they would stay known to later tests.
        SQLRecentConnection::unregisterConnectionClass(kind.get());
    }
}
