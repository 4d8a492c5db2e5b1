// The preferences window on the process's own user defaults (each test runs in a
// process of its own, with private settings folders).
#include "AppDelegate.h"
#include "AppearanceViewController.h"
#include "ApplicationPreferences.h"
#include "CoderTheme.h"
#include "EventPump.h"
#include "GeneralViewController.h"
#include "KeyNameTable.h"
#include "PreferencesWindowController.h"
#include "VTNotificationCenter.h"
#include "VTShortcutRecorder.h"
#include "VTUserDefaults.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>

#include <gtest/gtest.h>

using TestSupport::pumpUntil;

namespace {

// The keys that stored() copies. A preference missing from this list could change on Cancel
// without ResetThenCancelStoresNothing noticing, so a new preference belongs here too.
const QStringList AllKeys{
    ApplicationPreferences::DisableFeedbackKey,       ApplicationPreferences::ShowLineNumbersKey,
    ApplicationPreferences::EnableSyntaxHighlightingKey, ApplicationPreferences::EnableTableRowCountsKey,
    ApplicationPreferences::QueryMenuKeyEquivalentKey, ApplicationPreferences::QueryMenuKeyEquivalentMaskKey,
    ApplicationPreferences::ThemeNameKey,             ApplicationPreferences::DisplayColumnsInTreeViewKey,
    ApplicationPreferences::DisplayTimestampAsDateKey, ApplicationPreferences::AutocompleteEnabledKey,
    ApplicationPreferences::AutoBracketsAndQuotesKey, ApplicationPreferences::SQLiteAutoReloadDatabaseKey,
    ApplicationPreferences::QueryExecutionStyleKey,   ApplicationPreferences::EnableSystemTablesKey,
    ApplicationPreferences::EnforceForeignKeysKey,
};

// Opens the window over stored values that differ from what a reset sets, so a test can tell a
// reset control from an untouched one. Tests work the real controls and then compare three places:
// the controls, ApplicationPreferences and the stored user defaults.
class PreferencesWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registered values answer for the keys that have nothing stored, so they must be in place
        // before the preferences are read.
        VTUserDefaults::standardUserDefaults().registerDefaultsFromResource(QStringLiteral("Defaults"));
        CoderTheme::initializeWithThemeName(QStringLiteral("Default"));
        // Stored values a reset does not touch, and some it does.
        ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
        // Off here and on after a reset, which makes the reset visible in the two check boxes.
        preferences.setShowLineNumbers(false);
        preferences.setEnableSyntaxHighlighting(false);
        // This and the execution style survive a reset; the first test checks that both still hold
        // these values after OK.
        preferences.setEnforceForeignKeys(true);
        preferences.setQueryExecutionStyle(1);
        // Alt+L differs from the reset's Ctrl+Shift+E in both key and modifiers, so a change of
        // either one is seen.
        preferences.setQueryMenuKeyEquivalent(QStringLiteral("l"));
        preferences.setQueryMenuKeyEquivalentMask(quint64(Qt::AltModifier));
        preferences.setThemeName(QStringLiteral("Default"));
        // Comes before the observer is added, because the counter is meant for what the window
        // causes and not for this setup.
        preferences.updateAndNotify();
        VTNotificationCenter::defaultCenter().addObserver(ApplicationPreferences::notificationName(),
                                                          [this](const VTNotification&) { ++notifications; },
                                                          nullptr, &observer);
        window = std::make_unique<PreferencesWindowController>();
        window->move(100, 120);
        window->showWindow();
        ASSERT_TRUE(pumpUntil([this] { return window->isVisible(); }));
    }
    // The window is declared before the observer and the counter, so it would otherwise be
    // destroyed after them. Resetting it here ends it while both still exist.
    void TearDown() override { window.reset(); }

    static QVariantMap stored()
    {
        QVariantMap values;
        // Goes to the user defaults directly, past ApplicationPreferences, so the map holds what
        // is really stored.
        for (const QString& key : AllKeys)
            values.insert(key, VTUserDefaults::standardUserDefaults().objectForKey(key));
        return values;
    }
    QMessageBox* visibleAlert() const
    {
        // findChildren() also returns hidden boxes, so an alert that was closed but not yet
        // deleted has to be skipped.
        for (QMessageBox* box : window->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    }
    // Defaults…, then the alert's button `title`.
    void reset(const QString& title)
    {
        // Depends on click() returning while the alert is still open. An alert that ran its own
        // event loop inside the click would block here, and no button would be pressed.
        window->defaultsButton()->click();
        ASSERT_TRUE(pumpUntil([this] { return visibleAlert() != nullptr; }));
        QMessageBox* alert = visibleAlert();
        EXPECT_EQ(alert->text(), QStringLiteral("Reset all setting to default?"));
        EXPECT_EQ(alert->informativeText(),
                  QStringLiteral("Please confirm that you would like to reset all setting. This will clear any "
                                 "changes made, including themes."));
        // The button is found by its exact text. If none matches, nothing is clicked and the wait
        // below fails.
        for (QAbstractButton* button : alert->buttons())
            if (button->text() == title)
                button->click();
        // The alert must be gone before the test goes on, or the next reset() in the same test
        // could pick up the old one.
        ASSERT_TRUE(pumpUntil([this] { return visibleAlert() == nullptr; }));
    }
    std::unique_ptr<PreferencesWindowController> window;
    QObject observer;
    int notifications = 0;
};

} // namespace

TEST_F(PreferencesWindow, ResetThenOKTurnsLineNumbersAndColouringOnAndSetsCtrlShiftE)
{
    GeneralViewController* general = window->generalViewController();
    // These two checks show that the controls start from the values stored in SetUp, so the
    // changes seen after the reset come from the reset.
    EXPECT_FALSE(general->showLineNumbersButtonCell()->isChecked());
    EXPECT_EQ(general->queryExecutionStylePopupButton()->currentIndex(), 1);
    reset(QStringLiteral("OK"));
    EXPECT_TRUE(general->showLineNumbersButtonCell()->isChecked());
    EXPECT_TRUE(general->enableSyntaxHighlightingButtonCell()->isChecked());
    // The alert's OK changes the controls only; the window's own OK is what applies them.
    EXPECT_FALSE(ApplicationPreferences::sharedInstance().showLineNumbers()) << "nothing applied before OK";

    window->acceptButton()->click();
    EXPECT_FALSE(window->isVisible());
    const VTUserDefaults& defaults = VTUserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults.boolForKey(ApplicationPreferences::ShowLineNumbersKey));
    EXPECT_TRUE(defaults.boolForKey(ApplicationPreferences::EnableSyntaxHighlightingKey));
    EXPECT_EQ(defaults.objectForKey(ApplicationPreferences::QueryMenuKeyEquivalentKey).toString(), QStringLiteral("e"));
    // The mask is stored as the number of the Qt modifiers: 0x04000000 for Ctrl and 0x02000000 for
    // Shift give 0x06000000.
    EXPECT_EQ(defaults.objectForKey(ApplicationPreferences::QueryMenuKeyEquivalentMaskKey).toULongLong(),
              quint64(Qt::ControlModifier | Qt::ShiftModifier));
    // What the reset leaves alone stays.
    EXPECT_TRUE(defaults.boolForKey(ApplicationPreferences::EnforceForeignKeysKey));
    EXPECT_EQ(defaults.objectForKey(ApplicationPreferences::QueryExecutionStyleKey).toULongLong(), 1u);
    // A lower bound, because the test does not fix how many notifications one OK may cause.
    EXPECT_GE(notifications, 1);
}

TEST_F(PreferencesWindow, ResetThenCancelStoresNothing)
{
    // A reset stores its theme at once, even before OK. The stored theme is already "Default", so
    // the whole map can still be expected to stay equal.
    const QVariantMap before = stored();
    reset(QStringLiteral("OK"));
    window->cancelButton()->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stored(), before);
    // The shared preferences object must be unchanged too, not just the stored values it is read
    // from.
    EXPECT_FALSE(ApplicationPreferences::sharedInstance().showLineNumbers());
    EXPECT_EQ(ApplicationPreferences::sharedInstance().queryMenuKeyEquivalent(), QStringLiteral("l"));

    // Shown again, the window starts from what is stored, not from the dropped edits.
    window->showWindow();
    EXPECT_FALSE(window->generalViewController()->showLineNumbersButtonCell()->isChecked());
    EXPECT_EQ(window->generalViewController()->queryShortcutRecorder()->characters(), QStringLiteral("l"));
}

TEST_F(PreferencesWindow, ResetAnsweredCancelChangesNoControl)
{
    // Here Cancel answers the alert, so the reset does not happen at all; in the test above it
    // closes the window after a reset.
    reset(QStringLiteral("Cancel"));
    EXPECT_FALSE(window->generalViewController()->showLineNumbersButtonCell()->isChecked());
    EXPECT_EQ(window->generalViewController()->queryShortcutRecorder()->characters(), QStringLiteral("l"));
}

// Choosing a pane never moves the buttons: the window keeps one size, in which every
// pane has the room it asks for, and a size the user gave it stays too.
TEST_F(PreferencesWindow, KeepsOneSizeAcrossItsPanes)
{
    EXPECT_EQ(window->tabView()->currentIndex(), int(PreferencesWindowController::GeneralPane));
    EXPECT_TRUE(window->generalToolbarItem()->isChecked());
    // The window opens on the General pane, so this order makes each step a real change of pane.
    // It ends on General again, which lets the second walk start from the same place.
    const QList<QPair<QAction*, PreferencesWindowController::Pane>> steps{
        {window->appearanceToolbarItem(), PreferencesWindowController::AppearancePane},
        {window->securityToolbarItem(), PreferencesWindowController::SecurityPane},
        {window->generalToolbarItem(), PreferencesWindowController::GeneralPane},
    };
    // Walks through the panes while the window must keep the given frame, position included.
    const auto walk = [&](const QRect& frame) {
        for (const auto& [item, pane] : steps) {
            SCOPED_TRACE(item->text().toStdString());
            item->trigger();
            EXPECT_TRUE(item->isChecked());
            EXPECT_EQ(window->tabView()->currentIndex(), int(pane));
            // A layout can resize the window some time after the pane was chosen, so the geometry
            // is watched for 500 ms instead of being compared once.
            EXPECT_FALSE(TestSupport::pumpWhileWatching([&] { return window->geometry() != frame; }, 500))
                << "resized to " << window->width() << "x" << window->height();
            // The size the pane asks for. The shared window size has to cover it in both
            // directions, or the pane would be cut off.
            const QSize wanted = window->tabView()->widget(int(pane))->sizeHint();
            EXPECT_GE(window->tabView()->height(), wanted.height());
            EXPECT_GE(window->tabView()->width(), wanted.width());
        }
    };
    walk(window->geometry());

    // Plays a user making the window 40 pixels wider and 30 higher. The second walk then takes the
    // new geometry as the frame to keep.
    window->resize(window->size() + QSize(40, 30));
    ASSERT_TRUE(pumpUntil([&] { return window->tabView()->height() > 0; }));
    walk(window->geometry());
}

TEST_F(PreferencesWindow, AThemeTheAppearancePanePutsInForceIsStoredAtOnce)
{
    window->onAppearanceTab();
    // Set to zero after the pane is chosen, so the exact count below belongs to the theme change
    // alone.
    notifications = 0;
    // Calls the window's handler directly. The value must be stored while the window is still open
    // and OK has not been pressed.
    window->themeHasChanged(QStringLiteral("Midnight"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(VTUserDefaults::standardUserDefaults().objectForKey(ApplicationPreferences::ThemeNameKey).toString(),
              QStringLiteral("Midnight"));
    EXPECT_EQ(notifications, 1);

    // The pane's own reset puts "Default" in force, also before OK.
    reset(QStringLiteral("OK"));
    EXPECT_EQ(VTUserDefaults::standardUserDefaults().objectForKey(ApplicationPreferences::ThemeNameKey).toString(),
              QStringLiteral("Default"));
    // Cancel does not bring "Midnight" back: the theme was stored when it came into force, so it
    // is not among the edits that Cancel drops.
    window->cancelButton()->click();
    EXPECT_EQ(ApplicationPreferences::sharedInstance().themeName(), QStringLiteral("Default"));
}

TEST_F(PreferencesWindow, TheShortcutRecorderShowsTheStoredKeyWithItsCode)
{
    const VTShortcutRecorder* recorder = window->generalViewController()->queryShortcutRecorder();
    // 37 is the code KeyNameTable gives for "l". The recorder's value holds the letter as a
    // capital, although the preference stores it in lower case.
    EXPECT_EQ(recorder->objectValue().value(VTShortcutRecorder::KeyCodeKey), QVariant(37));
    EXPECT_EQ(recorder->objectValue().value(VTShortcutRecorder::CharactersIgnoringModifiersKey),
              QVariant(QStringLiteral("L")));
    EXPECT_EQ(recorder->modifierFlags(), quint64(Qt::AltModifier));
    EXPECT_EQ(recorder->keySequence(), QKeySequence(Qt::ALT | Qt::Key_L));

    // A key recorded by the user is what OK stores.
    emit window->generalViewController()->queryShortcutRecorder()->shortcutRecorded(
        QStringLiteral("."), quint64(Qt::ControlModifier));
    // The recorder's own value must follow the signal, even though the test emits it and no key
    // was pressed. 47 is the table's code for the period.
    EXPECT_EQ(recorder->objectValue().value(VTShortcutRecorder::KeyCodeKey), QVariant(47));
    window->acceptButton()->click();
    EXPECT_EQ(ApplicationPreferences::sharedInstance().queryMenuKeyEquivalent(), QStringLiteral("."));
    EXPECT_EQ(ApplicationPreferences::sharedInstance().queryMenuKeyEquivalentMask(), quint64(Qt::ControlModifier));
}

TEST_F(PreferencesWindow, AKeyTheTableDoesNotKnowStillShowsWithoutACode)
{
    // Key sequence and code come out differently for this name: the sequence understands "f5" as a
    // whole, while the expected code 3 belongs to its first letter alone.
    window->generalViewController()->updateQueryRecorderDisplay(QStringLiteral("f5"), quint64(Qt::ControlModifier));
    const VTShortcutRecorder* recorder = window->generalViewController()->queryShortcutRecorder();
    EXPECT_EQ(recorder->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_F5));
    EXPECT_EQ(recorder->objectValue().value(VTShortcutRecorder::KeyCodeKey), QVariant(3)) << "the code of 'f'";
    window->generalViewController()->updateQueryRecorderDisplay(QString(), 0);
    EXPECT_TRUE(recorder->keySequence().isEmpty());
    // With an empty key the entry must be absent, not 0, since 0 is the valid code of the letter
    // A.
    EXPECT_FALSE(recorder->objectValue().contains(VTShortcutRecorder::KeyCodeKey));
}

// One row of the table test. The code is optional because 0 is a real key code and cannot also
// mean that a name is unknown.
struct KeyCase
{
    const char* name;
    QString key;
    std::optional<int> code;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the same namespace as
// KeyCase.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyNameTableTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyNameTableTest, MapsNamesToTheirKeyCodes)
{
    // Compares optionals, so an unknown name must give no value; a result of 0 would not pass for
    // it.
    EXPECT_EQ(KeyNameTable::keyCodeForName(GetParam().key), GetParam().code);
}

// The lambda turns the case name into the end of the test's name, so case names must be unique and
// made of letters, digits or underscores. Lookup minds letter case: "l" gives 37 and "L" nothing,
// "RETURN" gives 36 and "return" nothing. The "\\r" case is a backslash followed by an r, not a
// carriage return.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyNameTableTest,
    ::testing::Values(KeyCase{"LetterL", QStringLiteral("l"), 37}, KeyCase{"Period", QStringLiteral("."), 47},
                      KeyCase{"Grave", QStringLiteral("`"), 50}, KeyCase{"LetterA", QStringLiteral("a"), 0},
                      KeyCase{"Digit0", QStringLiteral("0"), 29}, KeyCase{"KeypadPlus", QStringLiteral("+"), 69},
                      KeyCase{"Return", QStringLiteral("RETURN"), 36},
                      KeyCase{"BackslashR", QStringLiteral("\\r"), 36}, KeyCase{"Enter", QStringLiteral("ENTER"), 52},
                      KeyCase{"F1", QStringLiteral("F1"), 122}, KeyCase{"F15", QStringLiteral("F15"), 113},
                      KeyCase{"CaseMatters", QStringLiteral("L"), std::nullopt},
                      KeyCase{"LowerCaseName", QStringLiteral("return"), std::nullopt},
                      KeyCase{"Unknown", QStringLiteral("§"), std::nullopt},
                      KeyCase{"Empty", QString(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Works without the fixture, because the application delegate makes the window itself. Cancel
// hides the window but keeps the controller, so the second call must show the same object again.
TEST(PreferencesCommand, FileMenuShowsOneWindowMadeOnFirstUse)
{
    AppDelegate delegate;
    EXPECT_EQ(delegate.preferencesWindowController(), nullptr);
    delegate.onPreferences();
    PreferencesWindowController* first = delegate.preferencesWindowController();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    first->onCancel();
    EXPECT_FALSE(first->isVisible());
    delegate.onPreferences();
    EXPECT_EQ(delegate.preferencesWindowController(), first);
    EXPECT_TRUE(first->isVisible());
}
