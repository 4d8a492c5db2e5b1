#include "VTResourceLoader.h"
#include "VTUserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(VTUserDefaults, StoredValuesWinOverDefaultsAndSurviveReopening)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        VTUserDefaults defaults(path);
        defaults.registerDefaults({{QStringLiteral("ApplicationPreference-ThemeName"), QStringLiteral("Default")},
                                   {QStringLiteral("Flag"), true}});
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("ApplicationPreference-ThemeName")), QStringLiteral("Default"));
        EXPECT_TRUE(defaults.boolForKey(QStringLiteral("Flag")));
        EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("Flag")));

        defaults.setBool(false, QStringLiteral("Flag"));
        defaults.setObject(QVariantList{1, QStringLiteral("two")}, QStringLiteral("HistoryQueries-a/b\\c"));
        defaults.setObject(QVariantMap{{QStringLiteral("x"), 1.5}}, QStringLiteral("SecurityBookmark-/tmp/x.db"));
        EXPECT_TRUE(defaults.synchronize());
    }
    VTUserDefaults reopened(path);
    EXPECT_FALSE(reopened.boolForKey(QStringLiteral("Flag")));
    EXPECT_EQ(reopened.arrayForKey(QStringLiteral("HistoryQueries-a/b\\c")),
              (QVariantList{1, QStringLiteral("two")}));
    EXPECT_DOUBLE_EQ(reopened.dictionaryForKey(QStringLiteral("SecurityBookmark-/tmp/x.db")).value(QStringLiteral("x")).toDouble(), 1.5);
    EXPECT_TRUE(reopened.storedKeys().contains(QStringLiteral("SecurityBookmark-/tmp/x.db")));

    reopened.removeObjectForKey(QStringLiteral("Flag"));
    EXPECT_FALSE(reopened.objectForKey(QStringLiteral("Flag")).isValid());
}

TEST(VTUserDefaults, RegistersTheDefaultsResource)
{
    QTemporaryDir dir;
    VTUserDefaults defaults(dir.filePath(QStringLiteral("p.ini")));
    EXPECT_TRUE(defaults.registerDefaultsFromResource());
    EXPECT_TRUE(defaults.registeredDefaults().contains(QStringLiteral("AllowFeedback")));
    EXPECT_FALSE(defaults.registerDefaultsFromResource(QStringLiteral("NoSuchResource")));
}

TEST(VTResourceLoader, FindsJsonResourcesAndReportsMissingOnes)
{
    EXPECT_EQ(VTResourceLoader::propertyList(QStringLiteral("Defaults")).typeId(), QMetaType::QVariantMap);
    bool ok = true;
    EXPECT_TRUE(VTResourceLoader::data(QStringLiteral("Missing"), QStringLiteral("json"), &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_FALSE(VTResourceLoader::propertyList(QStringLiteral("Missing")).isValid());
}
