/*
 * Checks the notifications for added and removed tables. A payload object carries the schema, the
 * table name and its own copy of the connection details, and the notification center hands it to
 * observers on the posting thread before the post returns. An observer object turns each delivery
 * into a plain record, which the tests read straight after posting. The records pile up through a
 * test, so the posts have to stay in the order that the indexes expect.
 */
#include "FoundationTestSupport.h"
#include "VTDatabaseNotificationTable.h"
#include "VTNotificationCenter.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

// Strings are copied out of the payload because it may be gone once the post has returned. The
// details pointer serves identity checks only and must not be followed later.
struct Seen
{
    QString name;
    QString schema;
    // Kept beside the schema because a null and an empty QString compare equal.
    bool schemaIsNull = false;
    QString table;
    QString host;
    const DatabaseConnectionDetails* details = nullptr;
    QThread* thread = nullptr;
};

// Observes both names for the life of the object.
class TableObserver
{
public:
    TableObserver()
    {
        // The lambda captures this, so the observer has to stay at one address until its
        // destructor removes both tokens.
        for (const QString& name : {VTDatabaseNotificationTable::TableAddedNotificationName,
                                    VTDatabaseNotificationTable::TableRemovedNotificationName})
            m_tokens << VTNotificationCenter::defaultCenter().addObserver(name, [this](const VTNotification& n) {
                // The cast is unchecked: it holds only while these two names are posted with this
                // payload type.
                const auto* payload = static_cast<const VTDatabaseNotificationTable*>(n.object);
                seen.append({n.name, payload->tableSchema(), payload->tableSchema().isNull(), payload->tableName(),
                             payload->dbDetails() ? payload->dbDetails()->host() : QString(),
                             payload->dbDetails().get(), QThread::currentThread()});
                EXPECT_TRUE(n.userInfo.isEmpty());
            });
    }
    ~TableObserver()
    {
        // A token left behind would let a later post call into a destroyed observer.
        for (auto token : m_tokens)
            VTNotificationCenter::defaultCenter().removeObserver(token);
    }
    QList<Seen> seen;

private:
    QList<VTNotificationCenter::Token> m_tokens;
};

} // namespace

TEST(TableNotification, NamesAreTheProcessWideOnes)
{
    EXPECT_EQ(VTDatabaseNotificationTable::TableAddedNotificationName, "com.veltrano.tabulo.databaseaddedtable");
    EXPECT_EQ(VTDatabaseNotificationTable::TableRemovedNotificationName, "com.veltrano.tabulo.databaseremovedtable");
}

TEST(TableNotification, PayloadKeepsANullSchemaAndItsOwnCopyOfTheDetails)
{
    auto details = std::make_shared<MinimalDetails>();
    details->setHost(QStringLiteral("db1"));
    const VTDatabaseNotificationTable payload(details, QString(), QStringLiteral("people"));
    // Changing the source after construction shows that the payload cloned the details instead of
    // sharing them.
    details->setHost(QStringLiteral("changed afterwards"));

    EXPECT_TRUE(payload.tableSchema().isNull());
    EXPECT_EQ(payload.tableName(), QStringLiteral("people"));
    ASSERT_NE(payload.dbDetails(), nullptr);
    EXPECT_NE(payload.dbDetails().get(), details.get());
    EXPECT_EQ(payload.dbDetails()->host(), QStringLiteral("db1"));

    const VTDatabaseNotificationTable empty(details, QStringLiteral(""), QStringLiteral("t"));
    EXPECT_FALSE(empty.tableSchema().isNull()) << "an empty schema is not a null one";
}

TEST(TableNotification, PostingIsSynchronousOnThePostersThread)
{
    TableObserver observer;
    auto details = std::make_shared<MinimalDetails>();
    details->setHost(QStringLiteral("db1"));

    {
        // The payload lives only in this block, which is enough because the observers have
        // finished when post returns. Its details pointer is compared while it is still alive.
        const VTDatabaseNotificationTable added(details, QStringLiteral("main"), QStringLiteral("orders"));
        VTNotificationCenter::defaultCenter().post(VTDatabaseNotificationTable::TableAddedNotificationName, &added);
        ASSERT_EQ(observer.seen.size(), 1) << "observers ran before the post returned";
        EXPECT_EQ(observer.seen[0].details, added.dbDetails().get());
    }
    VTDatabaseNotificationTable::postRemovalNotificationForTable(QStringLiteral("orders"), QString(), details);
    ASSERT_EQ(observer.seen.size(), 2);
    EXPECT_EQ(observer.seen[1].name, VTDatabaseNotificationTable::TableRemovedNotificationName);
    EXPECT_TRUE(observer.seen[1].schemaIsNull);
    EXPECT_EQ(observer.seen[1].table, QStringLiteral("orders"));
    EXPECT_EQ(observer.seen[1].host, QStringLiteral("db1"));
    EXPECT_NE(observer.seen[1].details, details.get()) << "the removal carries a copy";

    // From a worker the observers run on the worker, still before the post returns.
    QThread* worker = QThread::create([&] {
        VTDatabaseNotificationTable::postRemovalNotificationForTable(QStringLiteral("t2"), QStringLiteral("s"), details);
        EXPECT_EQ(observer.seen.size(), 3);
    });
    worker->start();
    // The list has no lock. Waiting for the worker here keeps the two threads from touching it at
    // the same time.
    worker->wait();
    ASSERT_EQ(observer.seen.size(), 3);
    EXPECT_EQ(observer.seen[2].thread, worker);
    EXPECT_EQ(observer.seen[2].schema, QStringLiteral("s"));
    delete worker;
}
