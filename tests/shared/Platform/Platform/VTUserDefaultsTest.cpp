/*
 * Exercises the preferences store on real files in temporary folders, and the loader for bundled
 * JSON resources. Most checks write through one object and look at the result through a second one
 * opened on the same path, or at the file itself through its permissions and inode number. Values
 * reach the file by synchronize(), while registered defaults answer lookups without counting as
 * stored.
 */
#include "VTResourceLoader.h"
#include "VTUserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(VTUserDefaults, StoredValuesWinOverDefaultsAndSurviveReopening)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        VTUserDefaults defaults(path);
        // Registered values answer reads, but hasStoredValue() below stays false for them.
        defaults.registerDefaults({{QStringLiteral("ApplicationPreference-ThemeName"), QStringLiteral("Default")},
                                   {QStringLiteral("Flag"), true}});
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("ApplicationPreference-ThemeName")), QStringLiteral("Default"));
        EXPECT_TRUE(defaults.boolForKey(QStringLiteral("Flag")));
        EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("Flag")));

        // The stored false is the opposite of the registered true, so the two sources cannot be
        // confused.
        defaults.setBool(false, QStringLiteral("Flag"));
        // The keys contain slashes and a backslash, and the values are a mixed list and a map; all
        // of it must come back unchanged from the file.
        defaults.setObject(QVariantList{1, QStringLiteral("two")}, QStringLiteral("HistoryQueries-a/b\\c"));
        defaults.setObject(QVariantMap{{QStringLiteral("x"), 1.5}}, QStringLiteral("SecurityBookmark-/tmp/x.db"));
        EXPECT_TRUE(defaults.synchronize());
    }
    // No defaults are registered on this object, so what it returns does not come from them.
    VTUserDefaults reopened(path);
    EXPECT_FALSE(reopened.boolForKey(QStringLiteral("Flag")));
    EXPECT_EQ(reopened.arrayForKey(QStringLiteral("HistoryQueries-a/b\\c")),
              (QVariantList{1, QStringLiteral("two")}));
    EXPECT_DOUBLE_EQ(reopened.dictionaryForKey(QStringLiteral("SecurityBookmark-/tmp/x.db")).value(QStringLiteral("x")).toDouble(), 1.5);
    EXPECT_TRUE(reopened.storedKeys().contains(QStringLiteral("SecurityBookmark-/tmp/x.db")));

    reopened.removeObjectForKey(QStringLiteral("Flag"));
    // With the stored value removed and no default registered, nothing is left to answer, and the
    // result is an invalid variant, not false.
    EXPECT_FALSE(reopened.objectForKey(QStringLiteral("Flag")).isValid());
}

TEST(VTUserDefaults, RegistersTheDefaultsResource)
{
    QTemporaryDir dir;
    VTUserDefaults defaults(dir.filePath(QStringLiteral("p.ini")));
    EXPECT_TRUE(defaults.registerDefaultsFromResource());
    EXPECT_TRUE(defaults.registeredDefaults().contains(QStringLiteral("AllowFeedback")));
    // An unknown resource name is reported by the return value.
    EXPECT_FALSE(defaults.registerDefaultsFromResource(QStringLiteral("NoSuchResource")));
}

// The defaults hold the queries run on each connection: only the user may read them, both
// when the file is new and when an older, readable file is taken over, and after every
// rewrite.
TEST(VTUserDefaults, TheFileIsTheUsersAloneAndStaysSoAcrossWrites)
{
    // The same as mode 0600.
    constexpr QFileDevice::Permissions Private = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto permissions = [](const QString& path) {
        // QFile::permissions() also reports what the current user may do, in separate flags. The
        // mask drops those and leaves owner, group and others, so the result can be compared with
        // Private directly.
        return QFile::permissions(path)
               & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                  | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
                  | QFileDevice::ExeOther);
    };
    QTemporaryDir dir;
    // The folder "fresh" does not exist yet; opening the defaults has to create it together with
    // the file.
    const QString fresh = dir.filePath(QStringLiteral("fresh/prefs.ini"));
    const QString older = dir.filePath(QStringLiteral("older.ini"));
    {
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nKept=1\n");
        file.close();
        // Gives the older file mode 0644, readable by everyone, which opening it must narrow to
        // 0600.
        ASSERT_TRUE(QFile::setPermissions(older, Private | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    for (const QString& path : {fresh, older}) {
        SCOPED_TRACE(path.toStdString());
        VTUserDefaults defaults(path);
        // A missing file has no permissions at all, so for the fresh path this also shows that the
        // constructor has already created the file.
        EXPECT_EQ(permissions(path), Private) << "before the first write";
        for (int i = 0; i < 3; ++i) {
            // The text changes in each round, "SELECT 0", "SELECT 1", "SELECT 2", because storing
            // an unchanged value writes nothing and would leave the permissions untested.
            defaults.setObject(QVariantList{QStringLiteral("SELECT %1").arg(i)}, QStringLiteral("HistoryQueries-x"));
            ASSERT_TRUE(defaults.synchronize());
            EXPECT_EQ(permissions(path), Private) << "after write " << i;
        }
    }
    EXPECT_EQ(VTUserDefaults(older).integerForKey(QStringLiteral("Kept")), 1) << "the older values stay";
}

TEST(VTResourceLoader, FindsJsonResourcesAndReportsMissingOnes)
{
    EXPECT_EQ(VTResourceLoader::propertyList(QStringLiteral("Defaults")).typeId(), QMetaType::QVariantMap);
    // Starts as true, so the check below passes only if the loader really clears it.
    bool ok = true;
    EXPECT_TRUE(VTResourceLoader::data(QStringLiteral("Missing"), QStringLiteral("json"), &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(VTResourceLoader::propertyList(QStringLiteral("Missing")).isValid());
}

// Every write rewrites the whole file (a new file renamed over the old one): a value that
// is already stored, as this run set it or as an earlier run left it, writes nothing.
TEST(VTUserDefaults, StoringTheValueAlreadyStoredWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    // Lists of no, one and two entries are separate cases: a text format can easily lose the
    // difference between a list of one and a plain string, and a value read back in another form
    // would then look changed.
    const QVariantMap values{{QStringLiteral("Version"), QStringLiteral("1.0.0")},
                             {QStringLiteral("Flag"), true},
                             {QStringLiteral("Count"), 7},
                             {QStringLiteral("OneFile"), QStringList{QStringLiteral("/tmp/a.db")}},
                             {QStringLiteral("TwoFiles"), QStringList{QStringLiteral("/tmp/a.db"), QStringLiteral("/tmp/b.db")}},
                             {QStringLiteral("NoFiles"), QStringList{}}};
    // Besides storing the values, it removes a key that was never there and stores an invalid
    // variant under another. Neither may count as a change, or the second call would rewrite the
    // file.
    const auto storeAll = [&values](VTUserDefaults& defaults) {
        for (auto it = values.begin(); it != values.end(); ++it)
            defaults.setObject(it.value(), it.key());
        defaults.removeObjectForKey(QStringLiteral("NeverStored"));
        defaults.setObject(QVariant(), QStringLiteral("NeverStoredEither"));
        EXPECT_TRUE(defaults.synchronize());
    };
    // Returns the inode number, or 0 if the file cannot be examined. A file renamed over another
    // brings its own inode along, so a changed number means a rewrite, even one with identical
    // contents.
    const auto fileIdentity = [&path] {
        struct stat about {};
        return ::stat(QFile::encodeName(path).constData(), &about) == 0 ? about.st_ino : ino_t(0);
    };
    {
        VTUserDefaults defaults(path);
        storeAll(defaults);
        ASSERT_TRUE(QFile::exists(path));
        // Taken after the first save, which has to create the file; only the second save must
        // leave it alone.
        const auto written = fileIdentity();
        storeAll(defaults);
        EXPECT_EQ(fileIdentity(), written) << "the same values again, in the same run";
    }
    // Read again once the first object is gone, so that anything done while it was destroyed is
    // not blamed on the reopened one.
    const auto written = fileIdentity();
    {
        VTUserDefaults reopened(path);
        storeAll(reopened);
        EXPECT_EQ(fileIdentity(), written) << "the same values again, as the next run reads them";
        const auto beforeChange = fileIdentity();
        // Count goes from 7 to 8, the single difference, and that is enough to replace the file.
        reopened.setObject(8, QStringLiteral("Count"));
        EXPECT_TRUE(reopened.synchronize());
        EXPECT_NE(fileIdentity(), beforeChange) << "a changed value is written";
    }
    // A third object reads the file after the rewrite: the changed count is there, and the lists
    // that were not touched survived.
    VTUserDefaults last(path);
    EXPECT_EQ(last.integerForKey(QStringLiteral("Count")), 8);
    EXPECT_EQ(last.stringArrayForKey(QStringLiteral("TwoFiles")), values.value(QStringLiteral("TwoFiles")).toStringList());
    EXPECT_EQ(last.stringArrayForKey(QStringLiteral("OneFile")), values.value(QStringLiteral("OneFile")).toStringList());
}
