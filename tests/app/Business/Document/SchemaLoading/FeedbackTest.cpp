#include "SchemaLoadingSupport.h"

#include "AppDelegate.h"
#include "VTDispatch.h"

#include <QJsonDocument>
#include <QProcess>
#include <QJsonObject>
#include <QThreadPool>


using namespace SchemaLoadingSupport;



TEST(SchemaFeedbackTest, SHA1PassesTheStandardVectors)
{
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
        EXPECT_TRUE(body.contains("\n    \"")) << "pretty-printed";
        const QJsonObject payload = QJsonDocument::fromJson(body).object();
        EXPECT_EQ(payload.value(QStringLiteral("schema")).toString(), schema);
        EXPECT_EQ(payload.value(QStringLiteral("hash")).toString(), SQLiteDocument::sha1(schema));
        EXPECT_EQ(payload.value(QStringLiteral("version")).toString(),
                  AppDelegate::bundleIdentifier() + QStringLiteral(" - ") + AppDelegate::bundleVersion());
        EXPECT_TRUE(payload.value(QStringLiteral("noteToUser")).toString().startsWith(QStringLiteral("Schema details are sent")));
        EXPECT_EQ(payload.contains(QStringLiteral("error")), c.hasError);
        if (c.hasError) {
            EXPECT_EQ(payload.value(QStringLiteral("error")).toString(), c.error.toString());
        }
    }
}

TEST(SchemaFeedbackTest, NothingIsSentWithoutAnEndpoint)
{
    EXPECT_EQ(VTUserDefaults::standardUserDefaults().stringForKey(SQLiteDocument::FeedbackEndpointKey), QString());

    // The shipped defaults name no endpoint either.
    VTUserDefaults defaults(QTemporaryDir().filePath(QStringLiteral("defaults.ini")));
    ASSERT_TRUE(defaults.registerDefaultsFromResource(QStringLiteral("Defaults")));
    EXPECT_TRUE(defaults.registeredDefaults().contains(SQLiteDocument::FeedbackEndpointKey));
    EXPECT_EQ(defaults.stringForKey(SQLiteDocument::FeedbackEndpointKey), QString());
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("AllowFeedback")));
}

class SchemaFeedbackLoadTest : public SchemaLoadingTest
{
protected:
    void TearDown() override
    {
        VTUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("AllowFeedback"));
        VTUserDefaults::standardUserDefaults().removeObjectForKey(SQLiteDocument::FeedbackEndpointKey);
        SchemaLoadingTest::TearDown();
    }
};

TEST_F(SchemaFeedbackLoadTest, FeedbackIsClaimedOncePerLaunchAndStaysLocal)
{
    VTUserDefaults::standardUserDefaults().setString(QStringLiteral("http://127.0.0.1:9/"), SQLiteDocument::FeedbackEndpointKey);
    VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("AllowFeedback"));
    open();
    VTError error;
    doc->loadSchema(&error);
    const auto idle = [] { return VTDispatch::pool().activeThreadCount() == 0; };
    ASSERT_TRUE(TestSupport::pumpUntil(idle));
    // The first load claimed the launch's feedback: later calls do nothing.
    EXPECT_FALSE(SQLiteDocument::sendSchema({{QStringLiteral("schema"), QStringLiteral("x")}}));
}

TEST(SchemaFeedbackTest, TheProgramLinksNoNetworkClient)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(TABULO_BINARY)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    ASSERT_TRUE(libraries.contains("libQt6Core")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6Network")) << libraries.toStdString();
}
