/*
 * Checks how VTSSHTunnelModel divides its settings between an archive map and a keychain, and how
 * decode joins the two again. The fixture fills in one model and opens a keychain store under a
 * name holding the process id. Its tests encode the model, look at both places, and decode or
 * write the map to a settings file. Encoding must come before any look at the keychain, because
 * that step stores or removes the password. The two tests without the fixture cover copying and
 * the keychain key, and use no keychain.
 */
#include "TestSupport.h"
#include "VTKeychainStringStore.h"
#include "VTSSHTunnelModel.h"
#include "VTUserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SSHTunnelModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_SECRET_SERVICE();
        model.setSshHost(QStringLiteral("jump.example.org"));
        model.setSshUsername(QStringLiteral("me"));
        model.setSshPort(2222);
        // The "ä" takes the round trip beyond ASCII. The settings file test searches for the plain
        // "s3cret" part, which a file format has no need to escape.
        model.setSshPassword(QStringLiteral("s3cret pässword"));
    }
    // Runs after a failed assertion too. The key is built from the model's host, user and port as
    // they stand now, so a test that changes one of them after encoding would leave its item
    // behind.
    void TearDown() override { keychain.removeItemForKey(model.keychainKey()); }

    // Items of this process only, so parallel tests never meet.
    VTKeychainStringStore keychain{
        QStringLiteral("com.veltrano.tabulo.tests.sshmodel.%1").arg(QCoreApplication::applicationPid())};
    VTSSHTunnelModel model;
};

} // namespace

TEST_F(SSHTunnelModelTest, ARememberedPasswordRoundTripsThroughTheKeychainOnly)
{
    model.setRememberPassword(true);
    QVariantMap archive;
    VTError error;
    ASSERT_TRUE(model.encode(&archive, keychain, &error)) << error.localizedDescription().toStdString();
    // Comparing the whole map makes an unexpected extra entry fail as well. The password entry is
    // present but empty even though the password is remembered.
    EXPECT_EQ(archive,
              (QVariantMap{{QStringLiteral("sshHost"), QStringLiteral("jump.example.org")},
                           {QStringLiteral("sshUsername"), QStringLiteral("me")},
                           {QStringLiteral("sshPort"), 2222},
                           {QStringLiteral("rememberPassword"), true},
                           {QStringLiteral("sshPassword"), QStringLiteral("")}}));
    // Spelled out instead of taken from keychainKey(): a changed key format would no longer find
    // passwords stored under the old one.
    EXPECT_EQ(keychain.stringForKey(QStringLiteral("com.veltrano.tabulo.sshtunnel.password.me@jump.example.org:2222")),
              model.sshPassword());
    EXPECT_EQ(VTSSHTunnelModel::decode(archive, keychain), model);
}

TEST_F(SSHTunnelModelTest, APasswordNotRememberedIsLostInTheArchiveAndForgottenByTheKeychain)
{
    model.setRememberPassword(true);
    QVariantMap archive;
    ASSERT_TRUE(model.encode(&archive, keychain));
    // Proves that an item exists, so that its absence after the second encode means it was removed
    // and not that it was never stored.
    ASSERT_FALSE(keychain.stringForKey(model.keychainKey()).isNull());

    model.setRememberPassword(false);
    archive.clear();
    ASSERT_TRUE(model.encode(&archive, keychain));
    EXPECT_EQ(archive.value(QStringLiteral("rememberPassword")), QVariant(false));
    EXPECT_EQ(archive.value(QStringLiteral("sshPassword")), QVariant(QStringLiteral("")));
    EXPECT_TRUE(keychain.stringForKey(model.keychainKey()).isNull());

    const VTSSHTunnelModel decoded = VTSSHTunnelModel::decode(archive, keychain);
    // Checked apart from isEmpty() because Qt compares a null QString equal to an empty one, so an
    // equality check could not tell them apart.
    EXPECT_FALSE(decoded.sshPassword().isNull());
    EXPECT_TRUE(decoded.sshPassword().isEmpty());
    EXPECT_EQ(decoded.sshHost(), model.sshHost());
    EXPECT_EQ(decoded.sshUsername(), model.sshUsername());
    EXPECT_EQ(decoded.sshPort(), 2222);
    EXPECT_FALSE(decoded.rememberPassword());
}

TEST_F(SSHTunnelModelTest, ARememberedPasswordMissingFromTheKeychainReadsAsEmpty)
{
    const QVariantMap archive{{QStringLiteral("sshHost"), QStringLiteral("jump.example.org")},
                              {QStringLiteral("sshUsername"), QStringLiteral("me")},
                              {QStringLiteral("sshPort"), 2222},
                              {QStringLiteral("rememberPassword"), true},
                              // An archive that somehow holds a password is not believed.
                              {QStringLiteral("sshPassword"), QStringLiteral("from the archive")}};
    const VTSSHTunnelModel decoded = VTSSHTunnelModel::decode(archive, keychain);
    EXPECT_EQ(decoded.sshPassword(), QStringLiteral(""));
    EXPECT_FALSE(decoded.sshPassword().isNull());
    EXPECT_TRUE(decoded.rememberPassword());
}

TEST_F(SSHTunnelModelTest, TheSettingsFileNeverHoldsThePassword)
{
    QTemporaryDir folder;
    VTUserDefaults defaults(folder.filePath(QStringLiteral("settings.ini")));
    for (const bool remember : {true, false}) {
        model.setRememberPassword(remember);
        QVariantMap archive;
        ASSERT_TRUE(model.encode(&archive, keychain));
        defaults.setObject(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(archive)).toJson()),
                           QStringLiteral("connection"));
        // The file is read straight from disk below, so the defaults have to be written out first.
        ASSERT_TRUE(defaults.synchronize());
        QFile file(defaults.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        // Without this, an empty file would pass the search for the password.
        EXPECT_TRUE(stored.contains("jump.example.org"));
        EXPECT_FALSE(stored.contains("s3cret")) << stored.constData();
    }
}

TEST(SSHTunnelModel, CopiesKeepThePasswordWhateverTheFlag)
{
    VTSSHTunnelModel model;
    model.setSshHost(QStringLiteral("jump"));
    model.setSshPassword(QStringLiteral("pw"));
    // The flag decides what encode does with the password; a copy in memory keeps it either way.
    model.setRememberPassword(false);
    VTSSHTunnelModel copy = model;
    EXPECT_EQ(copy, model);
    EXPECT_EQ(copy.sshPassword(), QStringLiteral("pw"));
    copy.setSshHost(QStringLiteral("other"));
    EXPECT_EQ(model.sshHost(), QStringLiteral("jump"));
}

TEST(SSHTunnelModel, TheKeychainItemNamesTheLoginWithPortZeroAsTwentyTwo)
{
    VTSSHTunnelModel model;
    model.setSshHost(QStringLiteral("jump"));
    model.setSshUsername(QStringLiteral("me"));
    // The port has not been set yet, and the key already ends in 22. Setting 22 explicitly must
    // give the same key, or one login would have two items.
    EXPECT_EQ(model.keychainKey(), QStringLiteral("com.veltrano.tabulo.sshtunnel.password.me@jump:22"));
    model.setSshPort(22);
    EXPECT_EQ(model.keychainKey(), QStringLiteral("com.veltrano.tabulo.sshtunnel.password.me@jump:22"));
    model.setSshPort(2200);
    EXPECT_EQ(model.keychainKey(), QStringLiteral("com.veltrano.tabulo.sshtunnel.password.me@jump:2200"));
}
