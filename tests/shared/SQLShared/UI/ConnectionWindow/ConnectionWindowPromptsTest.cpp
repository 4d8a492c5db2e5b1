// The questions a connection sheet answers for an SSH tunnel: asked from a connecting
// thread, answered here on the main thread through the alert's own buttons and fields.

#include "AlertTestSupport.h"
#include "ConnectionWindowController.h"
#include "DatabaseConnectionDetails.h"
#include "EventPump.h"
#include "LogRecorder.h"
#include "VTConnectionPasswordRequiredAccessoryViewController.h"
#include "VTException.h"
#include "VTSSHTunnel.h"
#include "VTSSHTunnelModel.h"
#include "VTSSHTunnelRequestPasswordAccessoryView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using TestSupport::alertButtonTitles;
using TestSupport::pressAlertButton;
using TestSupport::pumpUntil;
using TestSupport::waitForAlert;

namespace {

class TunnelDetails : public DatabaseConnectionDetails
{
public:
    std::shared_ptr<DatabaseConnectionDetails> copy() const override { return std::make_shared<TunnelDetails>(*this); }
    QString description() const override { return QStringLiteral("Tunnel details ") + host(); }
};

// Builds details that have a tunnel model, which the trust question needs. A port of 0 is passed
// on as it is; the tests expect it to be treated as 22.
std::shared_ptr<TunnelDetails> detailsWithTunnel(const QString& sshHost, qint64 sshPort)
{
    auto details = std::make_shared<TunnelDetails>();
    details->setHost(QStringLiteral("db.internal"));
    auto model = std::make_shared<VTSSHTunnelModel>();
    model->setSshHost(sshHost);
    model->setSshPort(sshPort);
    details->setSshTunnelModel(model);
    return details;
}

// The explicit length 5 covers the bytes 01 02 6b 65 79, the last three being "key". The hex form
// of these bytes is what the trust test looks for in the stored entry.
VTError unverifiedKeyError()
{
    return VTError(VTSSHTunnel::ErrorDomain,
                   VTSSHTunnel::HostKeyNotVerifiedErrorCode, QStringLiteral("(SSH) Host key not verified."),
                   {{VTSSHTunnel::HostDataKey, QByteArray("\x01\x02key", 5)},
                    {VTSSHTunnel::FingerprintKey, QStringLiteral("aa:bb:cc")}});
}

// The alert lives on the main thread, so blocking on the future here would stop the very events
// the answer depends on. The zero wait only polls the future's state while pumpUntil keeps events
// running. It returns false if the answer does not come, so callers assert it before calling
// get().
template<typename T>
bool finishes(std::future<T>& answer)
{
    return pumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

class ConnectionWindowPromptsTest : public ::testing::Test
{
protected:
    // The sheet must be begun on a window before it shows questions; a sheet that is not begun
    // cancels them. The key store is replaced by one that records each key as "hex host:port".
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(700, 500);
        window->show();
        sheet = new ConnectionWindowController;
        sheet->resize(500, 300);
        sheet->beginSheetModalForWindow(window.get(), {});
        ConnectionWindowController::setTrustedKeyStore([this](const QByteArray& key, const QString& host, quint32 port) {
            stored << QStringLiteral("%1 %2:%3").arg(QString::fromLatin1(key.toHex()), host).arg(port);
        });
    }
    // The store is static and its lambda captures this fixture, so it has to be removed before the
    // fixture is destroyed.
    void TearDown() override { ConnectionWindowController::setTrustedKeyStore({}); }

    std::unique_ptr<QWidget> window;
    // A QPointer, because one test deletes the sheet itself and the pointer must not be left
    // dangling.
    QPointer<ConnectionWindowController> sheet;
    // Holds one entry for each key handed to the store. It grows until cleared, so a test that
    // loops over cases clears it at each turn.
    QStringList stored;
};

} // namespace

TEST_F(ConnectionWindowPromptsTest, PasswordPromptReturnsWhatWasTypedOrNullWhenCancelled)
{
    struct Case
    {
        const char* name;
        QString user;
        QString typed;
        QString button;
        QString shownUser;
        QString result; // null: cancelled
    };
    // An accepted empty password and a cancel differ only in being an empty or a null string. The
    // row with typed text and Cancel shows that the text is dropped.
    const Case cases[] = {
        {"typed password", QStringLiteral("ann"), QStringLiteral("s3cret"), QStringLiteral("Accept"),
         QStringLiteral("ann"), QStringLiteral("s3cret")},
        {"empty user", QString(), QStringLiteral("x"), QStringLiteral("Accept"),
         QStringLiteral("<no username specified>"), QStringLiteral("x")},
        {"accepted empty password", QStringLiteral("ann"), QString(), QStringLiteral("Accept"), QStringLiteral("ann"),
         QStringLiteral("")},
        {"cancelled", QStringLiteral("ann"), QStringLiteral("typed"), QStringLiteral("Cancel"), QStringLiteral("ann"),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // launch::async forces a real second thread. A deferred call would run on the main thread
        // at get(), where asking is refused with an exception.
        auto answer = std::async(std::launch::async, [&] {
            const QString password = sheet->SSHTunnelRequestPasswordForUser(c.user);
            // The cancel state is read inside the same task, because it is reported only to the
            // thread that asked.
            return std::make_pair(password, sheet->SSHTunnelPasswordRequestWasCancelled());
        });
        QMessageBox* alert = waitForAlert(sheet);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("SSH password required"));
        EXPECT_EQ(alert->informativeText(),
                  QStringLiteral("The SSH host is requesting a password. Please enter a valid password for the user %1.")
                      .arg(c.shownUser));
        EXPECT_EQ(alert->icon(), QMessageBox::Warning);
        EXPECT_EQ(alertButtonTitles(alert), (QStringList{QStringLiteral("Accept"), QStringLiteral("Cancel")}));
        auto* accessory = alert->findChild<VTSSHTunnelRequestPasswordAccessoryView*>();
        ASSERT_NE(accessory, nullptr);
        EXPECT_EQ(accessory->passwordLabelTextField()->text(), QStringLiteral("Password"));
        EXPECT_EQ(accessory->passwordTextField()->echoMode(), QLineEdit::Password);
        // The text is put in before every button press, Cancel included, so that a cancelled
        // prompt has something to discard.
        accessory->passwordTextField()->setText(c.typed);
        // This wait pumps no events and presses nothing, so the future must still be pending after
        // 50 ms. A ready result would mean the request returned without an answer.
        EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
            << "the connecting thread waits for the answer";
        pressAlertButton(alert, c.button);
        ASSERT_TRUE(finishes(answer));
        const auto [result, cancelled] = answer.get();
        EXPECT_EQ(result, c.result);
        // Qt treats a null and an empty QString as equal, so the comparison above cannot tell a
        // cancel from an empty password. This check does.
        EXPECT_EQ(result.isNull(), c.result.isNull());
        EXPECT_EQ(cancelled, c.result.isNull()) << "the tunnel hears of the cancel and ends the login";
        // Told on the thread that asked, and only there.
        auto elsewhere = std::async(std::launch::async, [&] { return sheet->SSHTunnelPasswordRequestWasCancelled(); });
        EXPECT_FALSE(elsewhere.get());
    }
}

// Covers prompts whose wording comes from the server: a single one is shown in the password alert,
// and more than one is refused without asking.
TEST_F(ConnectionWindowPromptsTest, KeyboardInteractiveAsksOnlyASinglePrompt)
{
    for (const QString& button : {QStringLiteral("Accept"), QStringLiteral("Cancel")}) {
        SCOPED_TRACE(button.toStdString());
        auto answer = std::async(std::launch::async,
                                 [&] { return sheet->SSHTunnelRequestPrompts({QStringLiteral("Verification code:")}); });
        QMessageBox* alert = waitForAlert(sheet);
        ASSERT_NE(alert, nullptr);
        // No user name is passed with the prompts, so the message ends without the "for the user"
        // part that the password request has.
        EXPECT_EQ(alert->informativeText(),
                  QStringLiteral("The SSH host is requesting a password. Please enter a valid password."));
        auto* accessory = alert->findChild<VTSSHTunnelRequestPasswordAccessoryView*>();
        ASSERT_NE(accessory, nullptr);
        // The server's own prompt replaces the default "Password" label, so the user sees what is
        // being asked for.
        EXPECT_EQ(accessory->passwordLabelTextField()->text(), QStringLiteral("Verification code:"));
        accessory->passwordTextField()->setText(QStringLiteral("123456"));
        pressAlertButton(alert, button);
        ASSERT_TRUE(finishes(answer));
        // Accept gives a list with one answer for the one prompt. Cancel gives an empty list,
        // although the field held text.
        EXPECT_EQ(answer.get(), button == QLatin1String("Accept") ? QStringList{QStringLiteral("123456")} : QStringList{});
    }

    // The recorder is created before the request starts, so that the message logged on the other
    // thread is not missed.
    LogRecorder log;
    auto two = std::async(std::launch::async, [&] {
        return sheet->SSHTunnelRequestPrompts({QStringLiteral("Password:"), QStringLiteral("Code:")});
    });
    // No button is pressed here: the future can only become ready if the sheet answers by itself.
    // An empty list is also what a cancel returns.
    ASSERT_TRUE(finishes(two)) << "two prompts are not shown";
    EXPECT_TRUE(two.get().isEmpty());
    EXPECT_EQ(log.messagesContaining(QStringLiteral("Unable to handle SSH login with more than one prompt.")).size(), 1);
}

TEST_F(ConnectionWindowPromptsTest, TrustIsAskedOnlyForAnUnverifiedKeyOfATunnel)
{
    const auto details = detailsWithTunnel(QStringLiteral("jump.example"), 2222);
    const auto plain = std::make_shared<TunnelDetails>();
    // Builds an error whose domain, code and info entries can each be varied, so that a case can
    // leave out a single condition.
    const auto withError = [](const QString& domain, qint64 code, bool data, bool fingerprint) {
        QVariantMap info;
        if (data)
            info.insert(VTSSHTunnel::HostDataKey, QByteArray("k"));
        if (fingerprint)
            info.insert(VTSSHTunnel::FingerprintKey, QStringLiteral("aa"));
        return VTError(domain, code, QStringLiteral("failed"), info);
    };
    const QString domain = VTSSHTunnel::ErrorDomain;
    struct Case
    {
        const char* name;
        VTError error;
        std::shared_ptr<DatabaseConnectionDetails> details;
    };
    // Apart from the first row, which has no error at all, each row spoils one condition: the
    // details or their tunnel, the domain, the code, the key data or the fingerprint. Any one of
    // these is enough for a plain false.
    const Case cases[] = {
        {"no error", VTError(), details},
        {"no tunnel", unverifiedKeyError(), plain},
        {"no details", unverifiedKeyError(), nullptr},
        {"another domain", withError(QStringLiteral("other"), 1024, true, true), details},
        {"another code", withError(domain, 1025, true, true), details},
        {"no key data", withError(domain, 1024, false, true), details},
        {"no fingerprint", withError(domain, 1024, true, false), details},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Answered without a question, so the main thread may ask too.
        EXPECT_FALSE(sheet->checkSSHFingerprintError(c.error, c.details));
    }
    // A false result could also come from a cancelled question, so the test checks as well that no
    // alert was created and no key was stored.
    EXPECT_TRUE(sheet->findChildren<QMessageBox*>().isEmpty());
    EXPECT_TRUE(stored.isEmpty());
}

TEST_F(ConnectionWindowPromptsTest, TrustingStoresTheKeyUnderPort22ForPort0)
{
    // Starts before the loop and spans all the cases, which is why the count at the end is a
    // total.
    LogRecorder log;
    struct Case
    {
        qint64 sshPort;
        QString button;
        bool trusted;
        QString stored;
    };
    // Port 0 must be resolved to 22 before the key is stored, since the entry reads
    // "jump.example:22" and not ":0". The third row has a null entry, meaning that nothing may be
    // stored after Cancel.
    const Case cases[] = {
        {0, QStringLiteral("Trust"), true, QStringLiteral("01026b6579 jump.example:22")},
        {2222, QStringLiteral("Trust"), true, QStringLiteral("01026b6579 jump.example:2222")},
        {0, QStringLiteral("Cancel"), false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sshPort);
        // Removes the entry of the case before, so the comparison at the end of the loop sees only
        // this case's key.
        stored.clear();
        const auto details = detailsWithTunnel(QStringLiteral("jump.example"), c.sshPort);
        auto answer =
            std::async(std::launch::async, [&] { return sheet->checkSSHFingerprintError(unverifiedKeyError(), details); });
        QMessageBox* alert = waitForAlert(sheet);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Trust SSH fingerprint?"));
        // The question must name the port the key will be stored under, so port 0 is shown as 22
        // here too.
        EXPECT_EQ(alert->informativeText(),
                  QStringLiteral("Would you like to trust jump.example on port %1 with fingerprint aa:bb:cc?")
                      .arg(c.sshPort == 0 ? 22 : c.sshPort));
        EXPECT_EQ(alertButtonTitles(alert), (QStringList{QStringLiteral("Trust"), QStringLiteral("Cancel")}));
        pressAlertButton(alert, c.button);
        ASSERT_TRUE(finishes(answer));
        EXPECT_EQ(answer.get(), c.trusted);
        EXPECT_EQ(stored, c.stored.isNull() ? QStringList{} : QStringList{c.stored});
    }
    // One message for each of the three cases: the request is logged whether the user trusts the
    // key or cancels.
    EXPECT_EQ(log.messagesContaining(QStringLiteral("Going to request trust of SSH fingerprint.")).size(), 3);
}

// Guards against state shared between sheets: two threads wait at the same time, and each answer
// must reach the thread that asked through that sheet.
TEST_F(ConnectionWindowPromptsTest, TwoSheetsAskingAtOnceEachGetTheirOwnAnswer)
{
    auto* second = new ConnectionWindowController;
    second->resize(500, 300);
    auto otherWindow = std::make_unique<QWidget>();
    otherWindow->resize(700, 500);
    otherWindow->show();
    second->beginSheetModalForWindow(otherWindow.get(), {});

    auto first = std::async(std::launch::async, [&] { return sheet->SSHTunnelRequestPasswordForUser(QStringLiteral("a")); });
    auto other = std::async(std::launch::async, [&] { return second->SSHTunnelRequestPasswordForUser(QStringLiteral("b")); });
    QMessageBox* firstAlert = waitForAlert(sheet);
    QMessageBox* otherAlert = waitForAlert(second);
    ASSERT_NE(firstAlert, nullptr);
    ASSERT_NE(otherAlert, nullptr);
    ASSERT_NE(firstAlert, otherAlert);
    firstAlert->findChild<VTSSHTunnelRequestPasswordAccessoryView*>()->passwordTextField()->setText(QStringLiteral("one"));
    otherAlert->findChild<VTSSHTunnelRequestPasswordAccessoryView*>()->passwordTextField()->setText(QStringLiteral("two"));
    // The second sheet is answered first, on purpose. If the answers were handed out in the order
    // of asking, the first thread would wake here or get "two".
    pressAlertButton(otherAlert, QStringLiteral("Accept"));
    ASSERT_TRUE(finishes(other));
    EXPECT_EQ(other.get(), QStringLiteral("two"));
    // The other sheet's answer must leave this thread waiting; it is released only by its own
    // alert below.
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    pressAlertButton(firstAlert, QStringLiteral("Accept"));
    ASSERT_TRUE(finishes(first));
    EXPECT_EQ(first.get(), QStringLiteral("one"));
}

// Follows one sheet through its states: ended while a question waits, asked while ended, begun
// again, and deleted while a question waits. In each case but the restart, the asking thread must
// be released with a cancelled answer.
TEST_F(ConnectionWindowPromptsTest, EndingOrDestroyingTheSheetCancelsWaitingQuestions)
{
    auto waiting = std::async(std::launch::async, [&] { return sheet->SSHTunnelRequestPasswordForUser(QStringLiteral("a")); });
    // A QPointer, so the test can see the alert being destroyed after the sheet has ended.
    QPointer<QMessageBox> alert = waitForAlert(sheet);
    ASSERT_NE(alert, nullptr);
    sheet->endSheetWithReturnCode(0);
    ASSERT_TRUE(finishes(waiting));
    EXPECT_TRUE(waiting.get().isNull());
    ASSERT_TRUE(pumpUntil([&] { return alert.isNull(); })) << "the question's alert went with the sheet";

    // Until it is begun again, a question is cancelled without being shown.
    auto late = std::async(std::launch::async, [&] { return sheet->SSHTunnelRequestPrompts({QStringLiteral("Code:")}); });
    ASSERT_TRUE(finishes(late));
    EXPECT_TRUE(late.get().isEmpty());
    // The error and details would lead to a question on a sheet that is begun, so the false below
    // comes from the sheet being ended.
    auto trust = std::async(std::launch::async, [&] {
        return sheet->checkSSHFingerprintError(unverifiedKeyError(), detailsWithTunnel(QStringLiteral("j"), 0));
    });
    ASSERT_TRUE(finishes(trust));
    EXPECT_FALSE(trust.get());
    EXPECT_TRUE(stored.isEmpty());

    // Beginning the sheet again must make it show questions as before, which the alert found below
    // proves.
    sheet->beginSheetModalForWindow(window.get(), {});
    auto again = std::async(std::launch::async, [&] { return sheet->SSHTunnelRequestPasswordForUser(QStringLiteral("a")); });
    ASSERT_NE(waitForAlert(sheet), nullptr);
    // The other thread is still inside a method of this sheet, so the deletion has to release it
    // and the method must return a null password rather than hang.
    delete sheet.data();
    ASSERT_TRUE(finishes(again)) << "no connecting thread waits for a sheet that is gone";
    EXPECT_TRUE(again.get().isNull());
}

TEST_F(ConnectionWindowPromptsTest, TheMainThreadMayNotWaitForItself)
{
    // The alert needs the main thread's event loop, so a main thread waiting for the answer would
    // block for good. The request throws instead. The cast discards the result, as only the
    // exception matters.
    EXPECT_THROW((void)sheet->SSHTunnelRequestPasswordForUser(QStringLiteral("a")), VTException);
    // This check gives its result straight from the main thread, with no answer from the user to
    // wait for.
    EXPECT_TRUE(sheet->checkSSHToLocalhost(detailsWithTunnel(QStringLiteral("127.0.0.1"), 22)));
}

TEST(ConnectionPasswordAccessory, StartsWithPasswordLabelAndTheBoxOff)
{
    VTConnectionPasswordRequiredAccessoryViewController accessory;
    EXPECT_EQ(accessory.passwordLabel(), QStringLiteral("Password"));
    EXPECT_EQ(accessory.passwordLabelTextField()->text(), QStringLiteral("Password"));
    EXPECT_FALSE(accessory.rememberPassword());
    // An untouched field gives an empty password, not a null one. In the SSH prompts null means
    // cancelled, so the difference matters.
    EXPECT_FALSE(accessory.password().isNull());
    // The new label must reach the text field that already exists, not just the stored property.
    accessory.setPasswordLabel(QStringLiteral("Password for db1"));
    EXPECT_EQ(accessory.passwordLabelTextField()->text(), QStringLiteral("Password for db1"));
    accessory.passwordTextField()->setText(QStringLiteral("pw"));
    accessory.rememberPasswordButton()->setChecked(true);
    EXPECT_EQ(accessory.password(), QStringLiteral("pw"));
    EXPECT_TRUE(accessory.rememberPassword());
}
