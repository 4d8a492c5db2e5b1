/*
 * Drives the master password windows from code: the launch prompt with its forgot step, the sheets
 * that set and clear the password, and the preferences pane that opens those sheets. The tests
 * fill the text fields, call onAccept, onCancel or onForgot directly, and then check the window's
 * result, its alert, the helper and the keychain item. An accepted window ends with 1 and a
 * cancelled one with 0. Sheets return control while they are open, whereas the launch request
 * blocks, so its answer has to be queued beforehand. The fixture supplies the keychain, a parent
 * window and connection kinds that count their wipes.
 */
#include "ClearMasterPasswordWindowController.h"
#include "SQLRecentConnection.h"
#include "SQLRecentConnectionClass.h"
#include "SecurityPreferencesViewController.h"
#include "SetMasterPasswordWindowController.h"
#include "SystemTestSupport.h"
#include "VTFavoriteQuery.h"
#include "VTForgotMasterPasswordConfirmWindow.h"
#include "VTMasterPasswordHelper.h"
#include "VTRequestMasterPasswordWindowController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>

#include <atomic>

using SystemTestSupport::pumpUntil;

namespace {

constexpr int FastKeyIterations = 1000;

// The text of the alert now open on `window`, which is then dismissed; empty when none.
QString takeAlert(QWidget* window)
{
    // A box dismissed earlier can remain a child of the window until it is deleted, so hidden ones
    // are passed over and the first visible one is taken.
    for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
        if (!box->isVisible())
            continue;
        // The text is copied before the box is closed, as closing may lead to its deletion. The
        // events are then processed so that work queued by the dismissal is done when the caller
        // goes on.
        const QString text = box->text();
        box->done(1000);
        QCoreApplication::processEvents();
        return text;
    }
    return {};
}

// Counts the requests to remove connections and removes nothing. The counter is mutable because
// the override is const, and atomic so that a call from another thread would be counted correctly
// too.
class RecordingKind : public SQLRecentConnectionClass
{
public:
    void removeAllRecentConnections() const override { ++removals; }
    mutable std::atomic<int> removals{0};
};

// Keeps a visible window for the pane's sheets and the list of the kinds that a test has
// registered, which has to be undone after it.
class MasterPasswordWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_KEYCHAIN();
        keychain = VTKeychainStringStore();
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Preferences"));
        window->resize(600, 400);
        window->show();
    }
    // The registry of connection kinds outlives the fixture. A kind left in it would still be
    // there for later tests and receive their wipes.
    void TearDown() override
    {
        for (const auto& kind : kinds)
            SQLRecentConnection::unregisterConnectionClass(kind.get());
    }
    // The kind goes into the registry and into kinds, so it can be unregistered in TearDown, while
    // the returned pointer lets the test read its counter.
    std::shared_ptr<RecordingKind> addKind()
    {
        auto kind = std::make_shared<RecordingKind>();
        SQLRecentConnection::registerConnectionClass(kind);
        kinds.push_back(kind);
        return kind;
    }
    // Asks the keychain on each call, so it shows what is stored and not what a helper remembers.
    // The result is null when there is no item.
    [[nodiscard]] QString storedItem() const { return keychain.stringForKey(VTMasterPasswordHelper::KeychainKey); }

    VTKeychainStringStore keychain{QStringLiteral("unused")};
    std::unique_ptr<QWidget> window;
    std::vector<std::shared_ptr<RecordingKind>> kinds;
};

} // namespace

TEST_F(MasterPasswordWindowsTest, StoredEmptyStringMeansNoPromptAndClearingDisabled)
{
    ASSERT_TRUE(keychain.setString(QStringLiteral(""), VTMasterPasswordHelper::KeychainKey));
    VTMasterPasswordHelper helper;
    bool prompted = false;
    // The timer fires once events are processed. If a prompt opens, that happens inside its modal
    // loop, and closing it there keeps the test from hanging. If none opens, it happens in
    // processEvents below, finds no modal widget and leaves prompted false.
    QTimer::singleShot(0, [&] {
        if (QApplication::activeModalWidget()) {
            prompted = true;
            QApplication::activeModalWidget()->close();
        }
    });
    EXPECT_TRUE(VTRequestMasterPasswordWindowController::requestMasterPasswordIfNeeded(&helper));
    QCoreApplication::processEvents();
    EXPECT_FALSE(prompted);

    SecurityPreferencesViewController pane(&helper);
    EXPECT_FALSE(pane.clearMasterPasswordButton()->isEnabled());
}

TEST_F(MasterPasswordWindowsTest, PromptShakesOnALetterCaseSlipAndAcceptsTheExactText)
{
    VTMasterPasswordHelper helper;
    ASSERT_TRUE(helper.setMasterPassword(QStringLiteral("OpenSesame")));
    // Set before the prompt is built, because the title and the text have to carry this name in
    // place of the {PRODUCT_NAME} marker.
    QApplication::setApplicationDisplayName(QStringLiteral("Tabulo for SQLite"));
    VTRequestMasterPasswordWindowController prompt(&helper);
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Tabulo for SQLite"));
    EXPECT_TRUE(prompt.displayTextField()->text().contains(QStringLiteral("Tabulo for SQLite")));
    EXPECT_FALSE(prompt.displayTextField()->text().contains(QStringLiteral("{PRODUCT_NAME}")));
    EXPECT_FALSE(prompt.appIconImageView()->pixmap().isNull());
    prompt.show();

    prompt.userEnteredMasterPasswordTextField()->setText(QStringLiteral("opensesame"));
    prompt.onAccept();
    auto* shake = prompt.findChild<QPropertyAnimation*>(QStringLiteral("shakeAnimation"));
    ASSERT_NE(shake, nullptr);
    EXPECT_EQ(shake->state(), QAbstractAnimation::Running);
    EXPECT_EQ(shake->duration(), 500);
    // The shake is laid out in sevenths: left at 1/7, right at 2/7, and back at the starting point
    // at the end. The offset is 5% of the width, so a prompt 400 pixels wide would move 20 pixels
    // each way. keyValueAt finds a value only at a step that was set, so the fractions here have
    // to equal those of the animation.
    const QPoint home = shake->keyValueAt(0).toPoint();
    const int offset = qRound(prompt.width() * 0.05);
    EXPECT_EQ(shake->keyValueAt(1.0 / 7).toPoint(), home - QPoint(offset, 0));
    EXPECT_EQ(shake->keyValueAt(2.0 / 7).toPoint(), home + QPoint(offset, 0));
    EXPECT_EQ(shake->keyValueAt(1.0).toPoint(), home);
    // A dialog that is still open has the result 0 as well, so its visibility is what tells a
    // refusal from a cancel.
    EXPECT_TRUE(prompt.isVisible());
    EXPECT_EQ(prompt.result(), 0);

    prompt.userEnteredMasterPasswordTextField()->setText(QStringLiteral("OpenSesame"));
    prompt.onAccept();
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(prompt.result(), 1);
}

TEST_F(MasterPasswordWindowsTest, LaunchGoesOnOnlyWhenThePromptAccepts)
{
    VTMasterPasswordHelper helper;
    ASSERT_TRUE(helper.setMasterPassword(QStringLiteral("OpenSesame")));
    // The request blocks until the prompt ends, so the answer is queued first and runs inside the
    // prompt's event loop. The arguments are captured by value, since answer has returned by then.
    const auto answer = [](const QString& typed, bool cancel) {
        QTimer::singleShot(0, [typed, cancel] {
            auto* prompt = qobject_cast<VTRequestMasterPasswordWindowController*>(QApplication::activeModalWidget());
            // A failed ASSERT returns from this lambda only, not from the test.
            ASSERT_NE(prompt, nullptr);
            EXPECT_EQ(prompt->windowModality(), Qt::ApplicationModal);
            if (cancel) {
                prompt->onCancel();
                return;
            }
            prompt->userEnteredMasterPasswordTextField()->setText(typed);
            prompt->onAccept();
        });
    };
    answer(QStringLiteral("OpenSesame"), false);
    EXPECT_TRUE(VTRequestMasterPasswordWindowController::requestMasterPasswordIfNeeded(&helper));
    // The second request has to prompt again although the first was accepted: an accepted password
    // is not remembered in the helper.
    answer(QString(), true);
    EXPECT_FALSE(VTRequestMasterPasswordWindowController::requestMasterPasswordIfNeeded(&helper));
}

TEST_F(MasterPasswordWindowsTest, ForgotThenCancelChangesNothing)
{
    auto kind = addKind();
    // A favourite, a connection kind and a password are put in place, so that each thing the
    // forgot step wipes can be seen to survive.
    VTFavoriteQuery::saveFavorites({VTFavoriteQuery(QStringLiteral("q"), QStringLiteral("SELECT 1"))});
    VTMasterPasswordHelper helper;
    ASSERT_TRUE(helper.setMasterPassword(QStringLiteral("OpenSesame")));
    // Setting the same password again would give another salt, so an unchanged text at the end
    // shows that the item was not rewritten.
    const QString record = storedItem();

    VTRequestMasterPasswordWindowController prompt(&helper);
    prompt.show();
    prompt.onForgot();
    VTForgotMasterPasswordConfirmWindow* confirm = prompt.forgotMasterPasswordConfirmWindow();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_FALSE(confirm->appIconImageView()->pixmap().isNull());
    confirm->onCancel();
    // Lets queued work run, so that a wipe which was merely postponed would show in the checks
    // below.
    QCoreApplication::processEvents();

    EXPECT_TRUE(prompt.isVisible());
    EXPECT_EQ(prompt.result(), 0);
    EXPECT_EQ(kind->removals, 0);
    EXPECT_EQ(VTFavoriteQuery::allFavorites().size(), 1);
    EXPECT_TRUE(helper.isMasterPassword(QStringLiteral("OpenSesame")));
    EXPECT_EQ(storedItem(), record);
}

TEST_F(MasterPasswordWindowsTest, ForgotThenAcceptWipesFavouritesConnectionsAndPassword)
{
    // Two kinds, to see that the wipe goes through the registered kinds and does not stop at the
    // first.
    auto first = addKind();
    auto second = addKind();
    VTFavoriteQuery::saveFavorites({VTFavoriteQuery(QStringLiteral("q"), QStringLiteral("SELECT 1"))});
    VTMasterPasswordHelper helper;
    ASSERT_TRUE(helper.setMasterPassword(QStringLiteral("OpenSesame")));

    VTRequestMasterPasswordWindowController prompt(&helper);
    prompt.show();
    prompt.onForgot();
    ASSERT_NE(prompt.forgotMasterPasswordConfirmWindow(), nullptr);
    prompt.forgotMasterPasswordConfirmWindow()->onAccept();
    QCoreApplication::processEvents();

    // The prompt ends with the same result as after the right password, so forgetting it does not
    // keep the user out.
    EXPECT_EQ(prompt.result(), 1);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(first->removals, 1);
    EXPECT_EQ(second->removals, 1);
    // An empty list of favourites is still stored as some text, so the item is not empty while
    // allFavorites is. The password's item, in contrast, is removed.
    const QString favorites = keychain.stringForKey(VTFavoriteQuery::KeychainKey);
    EXPECT_FALSE(favorites.isEmpty()) << "the favourites item stays, without favourites";
    EXPECT_TRUE(VTFavoriteQuery::allFavorites().isEmpty());
    EXPECT_FALSE(helper.hasMasterPassword());
    VTError error;
    EXPECT_TRUE(keychain.stringForKey(VTMasterPasswordHelper::KeychainKey, &error).isNull());
    EXPECT_EQ(error.code(), VTKeychainStringStore::EntryNotFound);
    // This helper starts from the keychain, so it shows that the password is gone for the next
    // launch too and not just in the helper above.
    EXPECT_FALSE(VTMasterPasswordHelper().hasMasterPassword());
}

namespace {

// One attempt at setting a password: what is in force, what is typed and which alert has to
// follow. Null has a meaning of its own in existing and message. The name is used unchanged as the
// test's name, so it may hold no spaces.
struct SetSheetCase
{
    const char* name;
    const char* existing; // the password in force; null: none
    const char* typedExisting;
    const char* typedNew;
    const char* typedConfirm;
    const char* message; // null: the sheet ends with 1
};

void PrintTo(const SetSheetCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetMasterPasswordSheetTest : public ::testing::TestWithParam<SetSheetCase>
{
};

} // namespace

TEST_P(SetMasterPasswordSheetTest, ChecksInOrderAndStopsAtTheFirstFailure)
{
    const SetSheetCase& c = GetParam();
    QWidget window;
    window.resize(500, 300);
    window.show();
    auto* sheet = new SetMasterPasswordWindowController(&window);
    // The sheet is given the record and not the password, so it has to match the typed text
    // against it. A null record stands for no password in force.
    sheet->setExistingPassword(
        c.existing ? VTMasterPasswordHelper::recordForPassword(QString::fromUtf8(c.existing), FastKeyIterations) : QString());
    // -1 is neither of the end codes 0 and 1, so it shows that the sheet has not reported back
    // yet.
    qint64 ended = -1;
    // Returns while the sheet is still open, which lets the test fill the fields itself. The
    // callback runs when the sheet ends.
    sheet->beginSheetModalForWindow(&window, [&](qint64 code) { ended = code; });
    EXPECT_EQ(sheet->existingPasswordTextField()->isEnabled(), c.existing != nullptr);
    EXPECT_EQ(sheet->existingPasswordTextFieldLabel()->isEnabled(), c.existing != nullptr);
    EXPECT_EQ(sheet->existingPasswordTextField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(sheet->newMasterPasswordTextField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(sheet->confirmNewMasterPasswordTextField()->echoMode(), QLineEdit::Password);

    sheet->existingPasswordTextField()->setText(QString::fromUtf8(c.typedExisting));
    sheet->newMasterPasswordTextField()->setText(QString::fromUtf8(c.typedNew));
    sheet->confirmNewMasterPasswordTextField()->setText(QString::fromUtf8(c.typedConfirm));
    sheet->onAccept();
    if (c.message) {
        // takeAlert also dismisses the alert, so the next two checks see the sheet as the user
        // gets it back: open, with nothing reported.
        EXPECT_EQ(takeAlert(sheet), QString::fromUtf8(c.message));
        EXPECT_EQ(ended, -1);
        EXPECT_TRUE(sheet->isVisible());
    } else {
        EXPECT_EQ(takeAlert(sheet), QString());
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(sheet->newMasterPassword(), QString::fromUtf8(c.typedNew));
    }
}

// Rows with two mistakes pin the order of the checks: the existing password, then an empty new
// one, then a mismatch. RightExistingEmptyNew types "" and "x", which is both empty and unequal,
// and must report the empty one. "new" against "new " shows that nothing is trimmed. In
// NoExistingMatching the text "ignored" sits in the disabled field and must not matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetMasterPasswordSheetTest,
    ::testing::Values(
        SetSheetCase{"NoExistingEmptyNew", nullptr, "", "", "", "A master password has not been entered."},
        SetSheetCase{"WrongExistingBeatsMismatch", "Old-Pass", "old-pass", "a", "b",
                     "The existing password has been entered incorrectly."},
        SetSheetCase{"WrongExistingBeatsEmptyNew", "Old-Pass", "", "", "",
                     "The existing password has been entered incorrectly."},
        SetSheetCase{"RightExistingEmptyNew", "Old-Pass", "Old-Pass", "", "x", "A master password has not been entered."},
        SetSheetCase{"RightExistingMismatch", "Old-Pass", "Old-Pass", "new", "New", "Passwords do not match."},
        SetSheetCase{"NoExistingMismatch", nullptr, "", "new", "new ", "Passwords do not match."},
        SetSheetCase{"RightExistingMatching", "Old-Pass", "Old-Pass", "new", "new", nullptr},
        SetSheetCase{"NoExistingMatching", nullptr, "ignored", "new", "new", nullptr}),
    [](const ::testing::TestParamInfo<SetSheetCase>& info) { return std::string(info.param.name); });

// The fields stay empty here, which would raise an alert on accept; cancelling must end the sheet
// without checking them.
TEST(SetMasterPasswordSheet, CancelEndsWithZero)
{
    QWidget window;
    window.show();
    auto* sheet = new SetMasterPasswordWindowController(&window);
    qint64 ended = -1;
    sheet->beginSheetModalForWindow(&window, [&](qint64 code) { ended = code; });
    sheet->onCancel();
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(MasterPasswordWindowsTest, PaneSetsThenChangesThePassword)
{
    // Removes what an earlier test may have left. With a password in force the clear button would
    // start enabled and the sheet would ask for the existing one.
    keychain.removeItemForKey(VTMasterPasswordHelper::KeychainKey);
    VTMasterPasswordHelper helper;
    SecurityPreferencesViewController pane(&helper);
    pane.setWindowForSheet(window.get());
    EXPECT_FALSE(pane.clearMasterPasswordButton()->isEnabled());

    // This only opens the sheet. The password is stored when the sheet ends with an accept, so the
    // helper, the button and the keychain are checked right after onAccept.
    pane.onSetMasterPassword();
    SetMasterPasswordWindowController* sheet = pane.setMasterPasswordWindowController();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->existingPasswordTextField()->isEnabled());
    sheet->newMasterPasswordTextField()->setText(QStringLiteral("First-Secret"));
    sheet->confirmNewMasterPasswordTextField()->setText(QStringLiteral("First-Secret"));
    sheet->onAccept();
    EXPECT_TRUE(helper.isMasterPassword(QStringLiteral("First-Secret")));
    EXPECT_TRUE(pane.clearMasterPasswordButton()->isEnabled());
    EXPECT_FALSE(storedItem().contains(QStringLiteral("First-Secret")));
    EXPECT_TRUE(VTMasterPasswordHelper().isMasterPassword(QStringLiteral("First-Secret")));

    pane.onSetMasterPassword();
    // Asked for again, because the pane may have made a new sheet; the earlier pointer must not be
    // relied on once its sheet has ended.
    sheet = pane.setMasterPasswordWindowController();
    ASSERT_NE(sheet, nullptr);
    // The same pane has to notice the password set a moment ago, not the state it was built with.
    EXPECT_TRUE(sheet->existingPasswordTextField()->isEnabled());
    sheet->existingPasswordTextField()->setText(QStringLiteral("First-Secret"));
    sheet->newMasterPasswordTextField()->setText(QStringLiteral("Second-Secret"));
    sheet->confirmNewMasterPasswordTextField()->setText(QStringLiteral("Second-Secret"));
    sheet->onAccept();
    EXPECT_TRUE(helper.isMasterPassword(QStringLiteral("Second-Secret")));
    EXPECT_FALSE(helper.isMasterPassword(QStringLiteral("First-Secret")));
}

TEST_F(MasterPasswordWindowsTest, PaneAsksForTheCurrentPasswordBeforeClearing)
{
    VTMasterPasswordHelper helper;
    ASSERT_TRUE(helper.setMasterPassword(QStringLiteral("Keep-Me")));
    SecurityPreferencesViewController pane(&helper);
    pane.setWindowForSheet(window.get());
    ASSERT_TRUE(pane.clearMasterPasswordButton()->isEnabled());

    pane.onClearMasterPassword();
    ClearMasterPasswordWindowController* sheet = pane.clearMasterPasswordWindowController();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->existingPasswordTextField()->echoMode(), QLineEdit::Password);
    sheet->existingPasswordTextField()->setText(QStringLiteral("keep-me"));
    sheet->onAccept();
    EXPECT_EQ(takeAlert(sheet), QStringLiteral("The existing password has been entered incorrectly."));
    // The helper and the keychain are checked separately, since one could be cleared without the
    // other.
    EXPECT_TRUE(helper.hasMasterPassword());
    EXPECT_FALSE(storedItem().isEmpty());

    // Ends the sheet of the refused attempt before the pane is asked for the next one. Cancelling
    // has to keep the password as well.
    sheet->onCancel();
    EXPECT_TRUE(helper.hasMasterPassword());

    pane.onClearMasterPassword();
    sheet = pane.clearMasterPasswordWindowController();
    ASSERT_NE(sheet, nullptr);
    sheet->existingPasswordTextField()->setText(QStringLiteral("Keep-Me"));
    sheet->onAccept();
    EXPECT_FALSE(helper.hasMasterPassword());
    EXPECT_FALSE(pane.clearMasterPasswordButton()->isEnabled());
    // Null and not merely empty: clearing removes the item, where setting an empty password would
    // leave an empty one.
    EXPECT_TRUE(storedItem().isNull());
}

TEST_F(MasterPasswordWindowsTest, PaneLogsItsLoadAndTheClearConnectionsAction)
{
    // Set up before the pane, as loading it gives the first message. The list is compared whole,
    // so one more message, even from the helper, would fail the test.
    LogRecorder log;
    VTMasterPasswordHelper helper;
    SecurityPreferencesViewController pane(&helper);
    pane.onClearConnections();
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("SecurityPreferencesViewController - loadView"),
                                           QStringLiteral("Are you sure?")}));
}
