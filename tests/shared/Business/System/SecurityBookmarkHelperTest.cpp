/*
 * Checks that bookmarks for local files are kept in the user defaults, one entry per path, with
 * "SecurityBookmark-" plus the path as key and the path in UTF-8 as value. The tests save and load
 * through the helper's static functions, then look into the same defaults to see what was really
 * written. The fixture gives each test a fresh temporary directory and counts only keys under it.
 * After each test those keys are removed again.
 */
#include "SystemTestSupport.h"
#include "VTSecurityBookmarkHelper.h"
#include "VTUserDefaults.h"

#include <QTemporaryDir>

namespace {

class SecurityBookmarkHelperTest : public ::testing::Test
{
protected:
    // Other test programs share the settings file, so only this test's entries count.
    void TearDown() override
    {
        // bookmarkKeys() returns a list of its own, so removing entries here does not disturb the
        // loop.
        for (const QString& key : bookmarkKeys())
            defaults.removeObjectForKey(key);
        defaults.synchronize();
    }
    // Matches by prefix because a test may save several paths below its directory.
    QStringList bookmarkKeys() const
    {
        QStringList out;
        for (const QString& key : defaults.storedKeys())
            if (key.startsWith(QStringLiteral("SecurityBookmark-") + dir.path()))
                out << key;
        return out;
    }

    VTUserDefaults& defaults = VTUserDefaults::standardUserDefaults();
    QTemporaryDir dir;
};

} // namespace

TEST_F(SecurityBookmarkHelperTest, PathsThatDifferInTheLastComponentAreKeptApart)
{
    const QString databases = dir.filePath(QStringLiteral("Databases"));
    // The second path extends the first, so a key that lost its last component would make both
    // share one entry.
    const QString sub = databases + QStringLiteral("/Archive");
    EXPECT_FALSE(VTSecurityBookmarkHelper::SaveBookmark(QUrl::fromLocalFile(databases)).isSet());
    EXPECT_FALSE(VTSecurityBookmarkHelper::SaveBookmark(QUrl::fromLocalFile(sub)).isSet());
    EXPECT_EQ(bookmarkKeys().size(), 2);
    EXPECT_EQ(VTSecurityBookmarkHelper::LoadBookmarkForPath(QUrl::fromLocalFile(databases)), QUrl::fromLocalFile(databases));
    EXPECT_EQ(VTSecurityBookmarkHelper::LoadBookmarkForPath(QUrl::fromLocalFile(sub)), QUrl::fromLocalFile(sub));
    EXPECT_TRUE(defaults.hasStoredValue(QStringLiteral("SecurityBookmark-") + databases));
}

TEST_F(SecurityBookmarkHelperTest, SavingAgainReplacesTheEntry)
{
    const QString path = dir.filePath(QStringLiteral("Databases"));
    const QString key = VTSecurityBookmarkHelper::keyForPath(path);
    // The planted value names another path than its key, which shows that loading answers with the
    // stored value and not with the path asked for.
    defaults.setObject(QByteArray("/somewhere/older"), key);
    EXPECT_EQ(VTSecurityBookmarkHelper::LoadBookmarkForPath(QUrl::fromLocalFile(path)),
              QUrl::fromLocalFile(QStringLiteral("/somewhere/older")));
    VTSecurityBookmarkHelper::SaveBookmark(QUrl::fromLocalFile(path));
    // Comparing the whole list catches both a lost entry and a second one under another key.
    EXPECT_EQ(bookmarkKeys(), QStringList{key});
    EXPECT_EQ(VTSecurityBookmarkHelper::LoadBookmarkForPath(QUrl::fromLocalFile(path)), QUrl::fromLocalFile(path));
}

TEST_F(SecurityBookmarkHelperTest, UnknownPathGivesNothingAndWritesNothing)
{
    EXPECT_TRUE(VTSecurityBookmarkHelper::LoadBookmarkForPath(QUrl::fromLocalFile(dir.filePath("never"))).isEmpty());
    EXPECT_TRUE(VTSecurityBookmarkHelper::LoadSecureURL(dir.filePath("never")).isEmpty());
    EXPECT_TRUE(bookmarkKeys().isEmpty());
}

TEST_F(SecurityBookmarkHelperTest, PathWithSlashesRoundTripsThroughTheSettingsFile)
{
    const QString path = dir.filePath(QStringLiteral("My Databases/ünï/2026"));
    ASSERT_FALSE(VTSecurityBookmarkHelper::SaveBookmark(QUrl::fromLocalFile(path)).isSet());
    ASSERT_TRUE(defaults.synchronize());

    // A second object on the same file sees what synchronize() wrote, not what the shared object
    // holds in memory.
    VTUserDefaults reread(defaults.filePath());
    const QString key = QStringLiteral("SecurityBookmark-") + path;
    EXPECT_TRUE(reread.hasStoredValue(key));
    EXPECT_TRUE(reread.storedKeys().contains(key));
    EXPECT_EQ(QString::fromUtf8(reread.dataForKey(key)), path);
    EXPECT_EQ(VTSecurityBookmarkHelper::LoadSecureURL(path), QUrl::fromLocalFile(path));
}

TEST_F(SecurityBookmarkHelperTest, OnlyLocalFilesCanBeBookmarked)
{
    LogRecorder log;
    const QUrl remote(QStringLiteral("https://example.com/db/orders.sqlite"));
    const VTError error = VTSecurityBookmarkHelper::SaveBookmark(remote);
    EXPECT_TRUE(error.isSet());
    EXPECT_EQ(error.domain(), VTSecurityBookmarkHelper::ErrorDomain);
    // Searches all stored keys, since bookmarkKeys() would miss a key that lies outside the
    // temporary directory.
    EXPECT_TRUE(defaults.storedKeys().filter(QStringLiteral("example.com")).isEmpty());
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().startsWith(
        QStringLiteral("Error creating bookmark for URL (https://example.com/db/orders.sqlite): ")));
}
