/*
 * Checks how schema feedback is hashed, packed as JSON and posted, and when a loaded document
 * sends it. FeedbackServer plays the receiving side inside the test process and stores the raw
 * requests, which header() and body() take apart again. It answers from the main thread's event
 * loop, so a test must keep that loop running while a post is under way: runOffMainThread() does
 * so for a direct call, pumpUntil() for a document load. The load tests share the process-wide
 * user defaults and clear their two keys afterwards.
 */
#include "SchemaLoadingSupport.h"

#include "AppDelegate.h"
#include "VTDispatch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>

using namespace SchemaLoadingSupport;

namespace {

// A one-page web server on the loopback interface that keeps every request it gets.
class FeedbackServer
{
public:
    FeedbackServer()
    {
        // No port is given, so the system picks a free one and endpoint() has to ask for it.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting connections, hence the loop
            // until none is left.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // A request may arrive in several pieces. This buffer collects them for one socket
                // and lives until the disconnected handler deletes it.
                auto* buffer = new QByteArray;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                    if (headerEnd < 0)
                        return;
                    const QByteArray head = buffer->left(headerEnd);
                    qsizetype length = 0;
                    // Splitting at the line feed leaves a carriage return at the end of a line,
                    // which trimmed() removes before the number is read. The 15 is the length of
                    // "content-length:". Without such a header the length stays 0 and the request
                    // ends with its head.
                    for (const QByteArray& line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    // The 4 is the blank line's "\r\n\r\n". With a head of 100 bytes and a length
                    // of 20, the request is complete at 124 bytes; until then the handler waits
                    // for the next piece.
                    if (buffer->size() < headerEnd + 4 + length)
                        return;
                    requests << *buffer;
                    // Emptied so that a later readyRead on this socket does not store the same
                    // request again.
                    buffer->clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Closes only after the pending answer has been written out, so the client
                    // still gets its 200.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                    delete buffer;
                    socket->deleteLater();
                });
            }
        });
    }

    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1/tabulo/").arg(server.serverPort()); }

    static QByteArray header(const QByteArray& request, const QByteArray& name)
    {
        // Looks only at the part before the blank line, so a body line that resembles a header is
        // not found. Names match in any letter case, and the first match wins.
        for (const QByteArray& line : request.left(request.indexOf("\r\n\r\n")).split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
    static QByteArray body(const QByteArray& request) { return request.mid(request.indexOf("\r\n\r\n") + 4); }

    QTcpServer server;
    QList<QByteArray> requests;
};

// Runs `work` on a global queue while the main thread serves the server.
bool runOffMainThread(const std::function<bool()>& work)
{
    // -1 means the work is still running, 0 that it returned false and 1 that it returned true. A
    // timeout is thus reported by the expectation below and also gives false.
    std::atomic<int> result{-1};
    VTDispatch::global([&result, work] { result = work() ? 1 : 0; });
    EXPECT_TRUE(TestSupport::pumpUntil([&result] { return result.load() >= 0; }, 30000));
    return result.load() == 1;
}

} // namespace

TEST(SchemaFeedbackTest, SHA1PassesTheStandardVectors)
{
    // The lengths exercise the padding to 64-byte blocks: 56 bytes leave no room for the end mark
    // and the 8-byte length, so a second block is needed, while 1000000 bytes are exactly 15625
    // blocks and the padding takes one of its own.
    const QList<QPair<QString, QString>> vectors{
        {QString(), QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709")},
        {QStringLiteral("abc"), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d")},
        {QStringLiteral("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         QStringLiteral("84983e441c3bd26ebaae4aa1f95129e5e54670f1")},
        {QStringLiteral("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
         QStringLiteral("a49b2446a02c645bf419f995b67091253a04a259")},
        {QString(1000000, QLatin1Char('a')), QStringLiteral("34aa973cd4c4daa4f61eeb2bdbad27316534016f")},
        // Text is hashed as its UTF-8 bytes (c3 a9).
        {QStringLiteral("é"), QStringLiteral("bf15be717ac1b080b4f1c456692825891ff5073d")},
    };
    for (const auto& [text, digest] : vectors)
        EXPECT_EQ(SQLiteDocument::sha1(text), digest) << text.left(20).toStdString();
}

TEST(SchemaFeedbackTest, PayloadCarriesTheSchemaItsHashAndOnlyARealError)
{
    // The line end is part of the test: it must come back from the JSON unchanged, and the hash
    // covers it too.
    const QString schema = QStringLiteral("CREATE TABLE t(a);\r\n");
    struct Case
    {
        const char* name;
        QVariant error;
        bool hasError;
    };
    const QList<Case> cases{{"no error", QVariant(), false},
                            {"empty error", QString(), false},
                            {"an error", QStringLiteral("Some tables could not be read: t."), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = SQLiteDocument::schemaFeedbackPayload(
            {{QStringLiteral("schema"), schema}, {QStringLiteral("error"), c.error}});
        // A line break followed by four spaces and a quote is how QJsonDocument's indented form
        // starts a member.
        EXPECT_TRUE(body.contains("\n    \"")) << "pretty-printed";
        const QJsonObject payload = QJsonDocument::fromJson(body).object();
        EXPECT_EQ(payload.value(QStringLiteral("schema")).toString(), schema);
        EXPECT_EQ(payload.value(QStringLiteral("hash")).toString(), SQLiteDocument::sha1(schema));
        EXPECT_EQ(payload.value(QStringLiteral("version")).toString(),
                  AppDelegate::bundleIdentifier() + QStringLiteral(" - ") + AppDelegate::bundleVersion());
        EXPECT_TRUE(payload.value(QStringLiteral("noteToUser")).toString().startsWith(QStringLiteral("Schema details are sent")));
        // Asks for the key itself, because reading a missing key as a string gives the same empty
        // text as a stored empty error.
        EXPECT_EQ(payload.contains(QStringLiteral("error")), c.hasError);
        if (c.hasError) {
            EXPECT_EQ(payload.value(QStringLiteral("error")).toString(), c.error.toString());
        }
    }
}

TEST(SchemaFeedbackTest, NothingIsSentWithoutAnEndpoint)
{
    EXPECT_EQ(VTUserDefaults::standardUserDefaults().stringForKey(SQLiteDocument::FeedbackEndpointKey), QString());
    EXPECT_FALSE(SQLiteDocument::postSchemaFeedback("{}", QString()));
    // An endpoint made of spaces counts as none.
    EXPECT_FALSE(SQLiteDocument::postSchemaFeedback("{}", QStringLiteral("   ")));

    // The shipped defaults name no endpoint either.
    VTUserDefaults defaults(QTemporaryDir().filePath(QStringLiteral("defaults.ini")));
    ASSERT_TRUE(defaults.registerDefaultsFromResource(QStringLiteral("Defaults")));
    // Shows that the key is registered at all, so the next check is about a registered value and
    // not a missing one.
    EXPECT_TRUE(defaults.registeredDefaults().contains(SQLiteDocument::FeedbackEndpointKey));
    EXPECT_EQ(defaults.stringForKey(SQLiteDocument::FeedbackEndpointKey), QString());
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("AllowFeedback")));
}

TEST(SchemaFeedbackTest, AConfiguredEndpointGetsThePayloadAsAPost)
{
    FeedbackServer server;
    const QByteArray body = SQLiteDocument::schemaFeedbackPayload({{QStringLiteral("schema"), QStringLiteral("x;\r\n")}});
    // The lambda refers to the body and the server on this stack, which works because the call
    // waits here for its result.
    EXPECT_TRUE(runOffMainThread([&] { return SQLiteDocument::postSchemaFeedback(body, server.endpoint()); }));
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray request = server.requests.first();
    // The endpoint ends in "/tabulo/", so this also proves that the script name is appended to the
    // configured address.
    EXPECT_TRUE(request.startsWith("POST /tabulo/feedback.php HTTP/1.1\r\n")) << request.left(60).toStdString();
    EXPECT_EQ(FeedbackServer::header(request, "Content-Type"), QByteArray("application/x-www-form-urlencoded;"));
    // Counted in bytes of the encoded payload, which is what the server waits for before it stores
    // a request.
    EXPECT_EQ(FeedbackServer::header(request, "Content-Length"), QByteArray::number(body.size()));
    EXPECT_EQ(FeedbackServer::body(request), body);
}

class SchemaFeedbackLoadTest : public SchemaLoadingTest
{
protected:
    void TearDown() override
    {
        // Both keys live in the process-wide defaults, so they are removed here rather than left
        // set for whatever runs next.
        VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("AllowFeedback"));
        VTUserDefaults::standardUserDefaults().removeObjectForKey(SQLiteDocument::FeedbackEndpointKey);
        SchemaLoadingTest::TearDown();
    }
};

TEST_F(SchemaFeedbackLoadTest, OnlyTheFirstLoadWithFeedbackAllowedSendsTheSchemaOnce)
{
    FeedbackServer server;
    // The endpoint is set before the first load, so the switch alone explains why that load sends
    // nothing.
    VTUserDefaults::standardUserDefaults().setString(server.endpoint(), SQLiteDocument::FeedbackEndpointKey);
    VTUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("AllowFeedback"));
    open();
    // No running thread in the global pool is taken as the sign that background work has ended.
    // The loop is pumped meanwhile, so a request would have reached the server by the check below.
    const auto idle = [] { return QThreadPool::globalInstance()->activeThreadCount() == 0; };
    ASSERT_TRUE(TestSupport::pumpUntil(idle, 20000));
    EXPECT_TRUE(server.requests.isEmpty());

    VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("AllowFeedback"));
    VTError error;
    // The second load, but the first one allowed to send. A request here shows that the earlier
    // silent load did not use up the single send.
    doc->loadSchema(&error);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !server.requests.isEmpty(); }, 30000));
    const QJsonObject payload = QJsonDocument::fromJson(FeedbackServer::body(server.requests.first())).object();
    // Generated again from the open database, so the sent text and its hash are compared with the
    // document's real schema and not with a copy in the test.
    const QString schema = SQLiteDocument::generateDatabaseSchema(*doc->database());
    EXPECT_EQ(payload.value(QStringLiteral("schema")).toString(), schema);
    EXPECT_EQ(payload.value(QStringLiteral("hash")).toString(), SQLiteDocument::sha1(schema));
    EXPECT_FALSE(payload.contains(QStringLiteral("error")));

    // Once per launch.
    doc->loadSchema(&error);
    ASSERT_TRUE(TestSupport::pumpUntil(idle, 20000));
    // Leaves a request that was sent late another 100 ms to arrive before the count is checked.
    TestSupport::pumpEvents(100);
    EXPECT_EQ(server.requests.size(), 1);
    // Calling the sender directly is refused as well, so the limit does not depend on going
    // through loadSchema().
    EXPECT_FALSE(SQLiteDocument::sendSchema({{QStringLiteral("schema"), schema}}));
    EXPECT_EQ(server.requests.size(), 1);
}
