/*
 * Checks ApplicationPreferences against a VTUserDefaults store kept in a throwaway ini file. The
 * on/off settings are driven from one table, switches(), which ties each stored key to its getter
 * and setter, while the two texts and two numbers are checked by hand. The tests go from an empty
 * store, through keys set one at a time and the defaults resource, to writing back: setters change
 * memory, then updateAndNotify() stores the values and posts one notification.
 */
#include "ApplicationPreferences.h"
#include "VTNotificationCenter.h"
#include "VTUserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One on/off setting. Pointers to member functions fit both std::function fields because the
// object is passed as the first argument.
struct SwitchCase
{
    const char* key;
    std::function<bool(const ApplicationPreferences&)> get;
    std::function<void(ApplicationPreferences&, bool)> set;
};

const std::vector<SwitchCase>& switches()
{
    using P = ApplicationPreferences;
    // Static, so that each call hands out the same elements: the key test compares element
    // addresses, which a fresh vector per call would break. A switch without a row here is not
    // covered by the loops.
    static const std::vector<SwitchCase> cases = {
        {"ApplicationPreference-DisableFeedback", &P::disableFeedback, &P::setDisableFeedback},
        {"ApplicationPreference-ShowLingNumber", &P::showLineNumbers, &P::setShowLineNumbers},
        {"ApplicationPreference-EnableSyntaxHighlighting", &P::enableSyntaxHighlighting, &P::setEnableSyntaxHighlighting},
        {"ApplicationPreference-EnableTableRowCounts", &P::enableTableRowCounts, &P::setEnableTableRowCounts},
        {"ApplicationPreference-DisplayColumnsInTreeView", &P::displayColumnsInTreeView, &P::setDisplayColumnsInTreeView},
        {"ApplicationPreference-DisplayTimestampAsDate", &P::displayTimestampAsDate, &P::setDisplayTimestampAsDate},
        {"ApplicationPreference-AutocompleteEnabled", &P::enableAutocomplete, &P::setEnableAutocomplete},
        {"ApplicationPreference-AutoBracketsAndQuotes", &P::enableAutoBracketsAndQuotes, &P::setEnableAutoBracketsAndQuotes},
        {"ApplicationPreference-SQLiteAutoReloadDatabase", &P::sqliteAutoReloadDatabase, &P::setSqliteAutoReloadDatabase},
        {"ApplicationPreference-EnableSystemTables", &P::enableSystemTables, &P::setEnableSystemTables},
        {"ApplicationPreference-EnforceForeignKeys", &P::enforceForeignKeys, &P::setEnforceForeignKeys},
    };
    return cases;
}

} // namespace

TEST(ApplicationPreferences, EmptyDefaultsReadAsOffZeroAndNull)
{
    // Declared before the store and so destroyed after it: the folder outlives the object that
    // uses its file.
    QTemporaryDir dir;
    VTUserDefaults defaults(dir.filePath(QStringLiteral("p.ini")));
    ApplicationPreferences prefs(defaults);
    for (const auto& c : switches())
        EXPECT_FALSE(c.get(prefs)) << c.key;
    EXPECT_EQ(prefs.queryExecutionStyle(), 0u);
    EXPECT_EQ(prefs.queryMenuKeyEquivalentMask(), 0u);
    // Stricter than isEmpty(): an empty but non-null text would fail here.
    EXPECT_TRUE(prefs.themeName().isNull());
    EXPECT_TRUE(prefs.queryMenuKeyEquivalent().isNull());
}

TEST(ApplicationPreferences, ReadsEveryKeyExactlyAndNotACorrectedSpelling)
{
    // Each pass starts with a new folder and store, so no switch set earlier is still on. With 11
    // switches this makes 121 reads, of which 11 must be true.
    for (const auto& c : switches()) {
        QTemporaryDir dir;
        VTUserDefaults defaults(dir.filePath(QStringLiteral("p.ini")));
        defaults.setBool(true, QString::fromLatin1(c.key));
        // The key in the table is spelled ShowLingNumber. This near match is on in each pass, so a
        // getter that read it would return true in the ten passes for other switches and fail.
        defaults.setBool(true, QStringLiteral("ApplicationPreference-ShowLineNumber"));
        ApplicationPreferences prefs(defaults);
        for (const auto& other : switches())
            EXPECT_EQ(other.get(prefs), &other == &c) << "set " << c.key << ", read " << other.key;
    }
    QTemporaryDir dir;
    VTUserDefaults defaults(dir.filePath(QStringLiteral("p.ini")));
    defaults.setString(QStringLiteral("Solarized"), QStringLiteral("ApplicationPreference-ThemeName"));
    defaults.setString(QStringLiteral("r"), QStringLiteral("ApplicationPreference-QueryMenuKeyEquivalent"));
    // The two numbers differ, 42 and 1, so getters with swapped keys are caught.
    defaults.setInteger(42, QStringLiteral("ApplicationPreference-QueryMenuKeyEquivalentMask"));
    defaults.setInteger(1, QStringLiteral("ApplicationPreference-QueryExecutionStyle"));
    ApplicationPreferences prefs(defaults);
    EXPECT_EQ(prefs.themeName(), QStringLiteral("Solarized"));
    EXPECT_EQ(prefs.queryMenuKeyEquivalent(), QStringLiteral("r"));
    EXPECT_EQ(prefs.queryMenuKeyEquivalentMask(), 42u);
    EXPECT_EQ(prefs.queryExecutionStyle(), 1u);
}

TEST(ApplicationPreferences, AbsentKeysTakeTheDefaultsResource)
{
    QTemporaryDir dir;
    VTUserDefaults defaults(dir.filePath(QStringLiteral("p.ini")));
    // Registered before the preferences object is made, so the checks hold whether it reads its
    // values on construction or on each call.
    ASSERT_TRUE(defaults.registerDefaultsFromResource());
    ApplicationPreferences prefs(defaults);
    EXPECT_TRUE(prefs.showLineNumbers());
    EXPECT_TRUE(prefs.enableSyntaxHighlighting());
    EXPECT_TRUE(prefs.enableTableRowCounts());
    EXPECT_TRUE(prefs.enableAutocomplete());
    EXPECT_TRUE(prefs.enableAutoBracketsAndQuotes());
    EXPECT_TRUE(prefs.displayColumnsInTreeView());
    EXPECT_TRUE(prefs.sqliteAutoReloadDatabase());
    EXPECT_FALSE(prefs.enableSystemTables());
    EXPECT_FALSE(prefs.enforceForeignKeys());
    EXPECT_FALSE(prefs.displayTimestampAsDate());
    EXPECT_FALSE(prefs.disableFeedback());
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("AllowFeedback")));
    EXPECT_EQ(prefs.themeName(), QStringLiteral("Default"));
    EXPECT_EQ(prefs.queryMenuKeyEquivalent(), QStringLiteral("e"));
    // In numbers, 0x04000000 | 0x02000000 = 0x06000000. The cast gives the Qt flags the plain
    // integer type needed for the comparison.
    EXPECT_EQ(prefs.queryMenuKeyEquivalentMask(), quint64(Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(prefs.queryExecutionStyle(), 0u);
}

TEST(ApplicationPreferences, UpdateAndNotifyWritesEveryValueAndPostsOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.ini"));
    VTUserDefaults defaults(path);
    ApplicationPreferences prefs(defaults);
    for (const auto& c : switches())
        c.set(prefs, true);
    prefs.setThemeName(QStringLiteral("Dark"));
    prefs.setQueryMenuKeyEquivalent(QStringLiteral("r"));
    prefs.setQueryMenuKeyEquivalentMask(7);
    prefs.setQueryExecutionStyle(1);
    // Setters change only the memory.
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("ApplicationPreference-EnforceForeignKeys")));

    int posted = 0;
    // The center outlives this test and the lambda holds a reference to the local counter, so the
    // observer has to be removed before the function ends. Removing it right after the update also
    // means that the notification must arrive before updateAndNotify() returns.
    const auto token = VTNotificationCenter::defaultCenter().addObserver(
        QStringLiteral("TabuloDesk-PreferencesChangedNotification"), [&](const VTNotification&) { ++posted; });
    prefs.updateAndNotify();
    VTNotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posted, 1);

    // A second store on the same path, opened while the first is still alive: the values must be
    // in the file by now, not only once the first store is destroyed.
    VTUserDefaults reread(path);
    for (const auto& c : switches())
        EXPECT_TRUE(reread.boolForKey(QString::fromLatin1(c.key))) << c.key;
    EXPECT_EQ(reread.stringForKey(QStringLiteral("ApplicationPreference-ThemeName")), QStringLiteral("Dark"));
    EXPECT_EQ(reread.stringForKey(QStringLiteral("ApplicationPreference-QueryMenuKeyEquivalent")), QStringLiteral("r"));
    EXPECT_EQ(reread.integerForKey(QStringLiteral("ApplicationPreference-QueryMenuKeyEquivalentMask")), 7);
    EXPECT_EQ(reread.integerForKey(QStringLiteral("ApplicationPreference-QueryExecutionStyle")), 1);
}
