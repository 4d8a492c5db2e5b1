/*
 * Follows a client's connection state through connecting, disconnecting and the closing of the
 * database below it. The client has its own details object but shares the open database with the
 * fixture, so ending one side affects the other only in the ways checked here.
 */
#include "ClientTestSupport.h"

class SQLiteClientConnectionTest : public ClientFixture {};

TEST_F(SQLiteClientConnectionTest, ConnectsAtOnceAndKeepsItsOwnDetails)
{
    EXPECT_TRUE(client->connect(&error));
    EXPECT_TRUE(client->connect(&error, nullptr));
    EXPECT_FALSE(error.isSet());
    EXPECT_TRUE(client->isConnected());
    ASSERT_TRUE(client->databaseConnectionDetails());
    EXPECT_NE(client->databaseConnectionDetails().get(), details.get());
    EXPECT_EQ(client->databaseConnectionDetails()->database(), db);
    // The qualified call runs the base class version, which must return the same object as the
    // derived one.
    EXPECT_EQ(client->VTDatabaseClient::databaseConnectionDetails().get(), client->databaseConnectionDetails().get());
}

TEST_F(SQLiteClientConnectionTest, DisconnectForgetsOnlyTheClientsConnection)
{
    client->disconnect();
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(details->database(), db);
    EXPECT_TRUE(db->isOpen());
    client->executeQueryDetails({queryDetails(QStringLiteral("SELECT 1"))}, resultSet, {}, &error);
    EXPECT_TRUE(error.isSet());
    EXPECT_TRUE(firstMessageIsRed(*records().first()));
}

TEST_F(SQLiteClientConnectionTest, ClosedDatabaseIsNotConnectedAndThePoolDropsTheClient)
{
    const QString description = details->description();
    const auto work = [](const std::shared_ptr<VTDatabaseClient>& pooled, VTError* runError) {
        auto records = std::make_shared<VTDatabaseResultSetHelper>();
        pooled->executeQueryDetails({queryDetails(QStringLiteral("SELECT 1"))}, records, {}, runError);
    };
    DatabaseConnectionPool::ExecuteQuery(work, details, &error);
    EXPECT_FALSE(error.isSet());
    // The successful run leaves its client idle in the pool. After the close, the next run fails
    // and the count must fall from 1 to 0.
    EXPECT_EQ(DatabaseConnectionPool::idleClientCount(description), 1);

    db->close();
    EXPECT_FALSE(client->isConnected());
    DatabaseConnectionPool::ExecuteQuery(work, details, &error);
    EXPECT_TRUE(error.isSet());
    EXPECT_EQ(DatabaseConnectionPool::idleClientCount(description), 0);
}
