/*
 * Drives the SSH tunnel sheet through its fields and buttons and checks the model it hands back. A
 * test opens the sheet with a model or with none, edits the fields, calls onAccept() or
 * onCancel(), and reads `ended`, which holds 1 or 0 afterwards and nothing while the sheet is
 * still open. Four empty fields are accepted as a null model, meaning no tunnelling. A field
 * filled in without a host, or a port outside 0 to 65535, opens an alert instead and leaves the
 * sheet open.
 */
#include "EventPump.h"
#include "VTSSHTunnelModel.h"
#include "VTSSHTunnelWindowController.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using TestSupport::pumpUntil;

namespace {

// Holds the window that carries the sheets and the code the last one ended with. `ended` is an
// optional so that a cancelled sheet, which reports 0, can be told from one that has not ended.
class SSHTunnelSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(500, 400);
        window.show();
    }

    // Opens a sheet on the window with `model`; the code it ends with lands in `ended`.
    VTSSHTunnelWindowController* open(const std::shared_ptr<VTSSHTunnelModel>& model)
    {
        // The tests keep a plain pointer and read the accepted model from it after the sheet has
        // ended, so the sheet must outlive its own closing.
        auto* sheet = new VTSSHTunnelWindowController(&window);
        sheet->setSshTunnelModel(model);
        sheet->beginSheetModalForWindow(&window, [this](qint64 code) { ended = code; });
        return sheet;
    }
    static std::shared_ptr<VTSSHTunnelModel> model(const QString& host, qint32 port, const QString& user,
                                                   const QString& password, bool remember)
    {
        auto m = std::make_shared<VTSSHTunnelModel>();
        m->setSshHost(host);
        m->setSshPort(port);
        m->setSshUsername(user);
        m->setSshPassword(password);
        m->setRememberPassword(remember);
        return m;
    }
    // Gives the texts in the order host, port, user name, password, which the expected lists have
    // to follow.
    static QStringList fields(const VTSSHTunnelWindowController& sheet)
    {
        return {sheet.sshHostTextField()->text(), sheet.sshPortTextField()->text(),
                sheet.sshUsernameTextField()->text(), sheet.sshPasswordTextField()->text()};
    }
    // Presses the alert's button titled `title`.
    static void answerAlert(VTSSHTunnelWindowController& sheet, const QString& title)
    {
        QMessageBox* alert = sheet.alert();
        // A failed ASSERT leaves only this helper, not the test that called it, and it compiles
        // only because the helper returns void.
        ASSERT_NE(alert, nullptr);
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == title) {
                button->click();
                // The alert is cleared through the event loop. Waiting for that keeps a later
                // onAccept() from being checked against the alert just answered.
                ASSERT_TRUE(pumpUntil([&] { return sheet.alert() == nullptr; }));
                return;
            }
        }
        FAIL() << "no button " << title.toStdString();
    }

    QWidget window;
    std::optional<qint64> ended;
};

} // namespace

TEST_F(SSHTunnelSheetTest, FillsTheFormFromTheModel)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<VTSSHTunnelModel> model;
        QStringList fields;
        bool remember;
        bool statusShown;
    };
    // A port of 0 in the model means that none was given, so it is shown as an empty field rather
    // than "0". Without a model all is empty and the status line that says tunnelling is off
    // appears.
    const QList<Case> cases{
        {"full", model(QStringLiteral("jump"), 2222, QStringLiteral("me"), QStringLiteral("pw"), true),
         {QStringLiteral("jump"), QStringLiteral("2222"), QStringLiteral("me"), QStringLiteral("pw")}, true, false},
        {"port 0 shows an empty field", model(QStringLiteral("jump"), 0, QString(), QString(), false),
         {QStringLiteral("jump"), QString(), QString(), QString()}, false, false},
        {"no model: switched off", nullptr, {QString(), QString(), QString(), QString()}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VTSSHTunnelWindowController* sheet = open(c.model);
        EXPECT_EQ(fields(*sheet), c.fields);
        EXPECT_EQ(sheet->sshRememberPasswordButton()->isChecked(), c.remember);
        EXPECT_EQ(sheet->sshTunnelingEnabledTextField()->isHidden(), !c.statusShown);
        EXPECT_EQ(sheet->sshPasswordTextField()->echoMode(), QLineEdit::Password);
        // The controls stay enabled without a model too, since typing into them is how tunnelling
        // gets switched on.
        for (QWidget* control : std::initializer_list<QWidget*>{sheet->sshHostTextField(), sheet->sshPortTextField(),
                                                                sheet->sshUsernameTextField(),
                                                                sheet->sshPasswordTextField(),
                                                                sheet->sshRememberPasswordButton()})
            EXPECT_TRUE(control->isEnabled());
        sheet->onCancel();
        EXPECT_EQ(ended, 0);
    }
}

TEST_F(SSHTunnelSheetTest, TheStatusShowsExactlyWhileTheFourFieldsAreEmpty)
{
    VTSSHTunnelWindowController* sheet = open(nullptr);
    for (QLineEdit* field : {sheet->sshHostTextField(), sheet->sshPortTextField(), sheet->sshUsernameTextField(),
                             sheet->sshPasswordTextField()}) {
        EXPECT_FALSE(sheet->sshTunnelingEnabledTextField()->isHidden());
        // "1" suits all four fields, as the port field takes digits only. A single character in
        // one field is enough to hide the status.
        QTest::keyClicks(field, QStringLiteral("1"));
        EXPECT_TRUE(sheet->sshTunnelingEnabledTextField()->isHidden());
        // Clearing must bring the status back. The top of the next round checks this, and for the
        // last field the expectation after the check box does.
        field->clear();
    }
    // The check box plays no part.
    sheet->sshRememberPasswordButton()->click();
    EXPECT_FALSE(sheet->sshTunnelingEnabledTextField()->isHidden());
}

TEST_F(SSHTunnelSheetTest, AcceptingMakesANewModelFromTheFieldsAsTyped)
{
    auto original = model(QStringLiteral("old"), 22, QStringLiteral("old user"), QString(), false);
    VTSSHTunnelWindowController* sheet = open(original);
    sheet->sshHostTextField()->setText(QStringLiteral(" jump.example.org "));
    sheet->sshPortTextField()->setText(QStringLiteral("2200"));
    sheet->sshUsernameTextField()->setText(QStringLiteral("me"));
    sheet->sshPasswordTextField()->setText(QStringLiteral(" pw "));
    sheet->sshRememberPasswordButton()->setChecked(true);
    sheet->onAccept();
    ASSERT_EQ(ended, 1);
    const auto accepted = sheet->sshTunnelModel();
    ASSERT_NE(accepted, nullptr);
    // The models are compared by value. The spaces around the host and the password must survive,
    // as nothing is trimmed on the way into the model.
    EXPECT_EQ(*accepted, *model(QStringLiteral(" jump.example.org "), 2200, QStringLiteral("me"), QStringLiteral(" pw "), true));
    // The model handed in is never edited.
    EXPECT_EQ(*original, *model(QStringLiteral("old"), 22, QStringLiteral("old user"), QString(), false));
}

TEST_F(SSHTunnelSheetTest, PortsFromZeroToTheHighestAreTakenAndNothingBeyond)
{
    struct Case
    {
        QString text;
        std::optional<qint32> port; // nullopt: refused with an alert
    };
    // An empty field counts as 0. A number above 65535, one too long for an integer and a negative
    // one are refused. Otherwise the leading digits count, so "2222abc" gives 2222 and "abc",
    // which has none, gives 0.
    const QList<Case> cases{
        {QString(), 0},
        {QStringLiteral("0"), 0},
        {QStringLiteral("22"), 22},
        {QStringLiteral("65535"), 65535},
        {QStringLiteral("65536"), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
        {QStringLiteral("-1"), std::nullopt},
        {QStringLiteral("2222abc"), 2222},
        {QStringLiteral("abc"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The 1 left by an accepted case would otherwise make a refused one look as if the sheet
        // had ended.
        ended.reset();
        VTSSHTunnelWindowController* sheet = open(nullptr);
        sheet->sshHostTextField()->setText(QStringLiteral("jump"));
        // Set as text, past the field's validator, the way a stored value would come in.
        sheet->sshPortTextField()->setText(c.text);
        sheet->onAccept();
        if (c.port) {
            ASSERT_EQ(ended, 1);
            EXPECT_EQ(sheet->sshTunnelModel()->sshPort(), *c.port);
            continue;
        }
        EXPECT_FALSE(ended.has_value());
        ASSERT_NE(sheet->alert(), nullptr);
        EXPECT_EQ(sheet->alert()->text(), QStringLiteral("Please enter a valid port"));
        EXPECT_EQ(sheet->alert()->informativeText(), QStringLiteral("The SSH port must be a number from 0 to 65535."));
        answerAlert(*sheet, QStringLiteral("OK"));
        EXPECT_TRUE(sheet->isVisible());
        // The refused text stays in the field, so the user can correct it instead of typing it
        // again.
        EXPECT_EQ(sheet->sshPortTextField()->text(), c.text);
        sheet->onCancel();
    }
}

TEST_F(SSHTunnelSheetTest, TypingCannotLeaveThePortRange)
{
    VTSSHTunnelWindowController* sheet = open(nullptr);
    // After "7000" the "x" is refused as no digit, the "0" because 70000 is above 65535, and the
    // "-" as no digit either.
    QTest::keyClicks(sheet->sshPortTextField(), QStringLiteral("7000x0-"));
    EXPECT_EQ(sheet->sshPortTextField()->text(), QStringLiteral("7000"));
    sheet->sshPortTextField()->clear();
    // The highest port must be reachable key by key, so each step on the way, from 6 to 6553, has
    // to be accepted as well.
    QTest::keyClicks(sheet->sshPortTextField(), QStringLiteral("65535"));
    EXPECT_EQ(sheet->sshPortTextField()->text(), QStringLiteral("65535"));
    sheet->onCancel();
}

TEST_F(SSHTunnelSheetTest, EmptyFieldsSwitchTunnellingOffEvenWithTheCheckBoxOn)
{
    // Port 0 is shown as an empty field, so clearing the host leaves all four fields empty while
    // the check box stays on.
    VTSSHTunnelWindowController* sheet = open(model(QStringLiteral("jump"), 0, {}, {}, true));
    sheet->sshHostTextField()->clear();
    ASSERT_TRUE(sheet->sshRememberPasswordButton()->isChecked());
    sheet->onAccept();
    EXPECT_EQ(ended, 1);
    // The check box alone does not make a model; the result is null, not an empty model that
    // remembers a password.
    EXPECT_EQ(sheet->sshTunnelModel(), nullptr);
}

TEST_F(SSHTunnelSheetTest, SomethingWithoutAHostAsksForOneOrToDisable)
{
    struct Case
    {
        const char* name;
        // A pointer to the getter rather than to a field, since each round opens a new sheet with
        // fields of its own.
        QLineEdit* (VTSSHTunnelWindowController::*field)() const;
    };
    const QList<Case> cases{
        {"user name", &VTSSHTunnelWindowController::sshUsernameTextField},
        {"password", &VTSSHTunnelWindowController::sshPasswordTextField},
        {"port", &VTSSHTunnelWindowController::sshPortTextField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ended.reset();
        VTSSHTunnelWindowController* sheet = open(nullptr);
        (sheet->*c.field)()->setText(QStringLiteral("22"));
        // Switched on so that the two answers differ visibly: "OK" must leave the box checked, and
        // disabling must clear it.
        sheet->sshRememberPasswordButton()->setChecked(true);
        sheet->onAccept();
        QMessageBox* alert = sheet->alert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Please enter a host"));
        EXPECT_EQ(alert->informativeText(), QStringLiteral("You must either enter a host, or disable SSH tunneling."));
        EXPECT_EQ(alert->icon(), QMessageBox::Information);

        // "OK" goes back to the form as it was.
        answerAlert(*sheet, QStringLiteral("OK"));
        EXPECT_EQ((sheet->*c.field)()->text(), QStringLiteral("22"));
        EXPECT_TRUE(sheet->sshRememberPasswordButton()->isChecked());
        EXPECT_FALSE(ended.has_value());

        // "Disable SSH tunneling" empties the form; the sheet stays open.
        sheet->onAccept();
        // Disabling only empties the form. It does not accept on the user's behalf, so `ended`
        // stays empty until onAccept() is called again.
        answerAlert(*sheet, QStringLiteral("Disable SSH tunneling"));
        EXPECT_EQ(fields(*sheet), (QStringList{QString(), QString(), QString(), QString()}));
        EXPECT_FALSE(sheet->sshRememberPasswordButton()->isChecked());
        EXPECT_FALSE(sheet->sshTunnelingEnabledTextField()->isHidden());
        EXPECT_FALSE(ended.has_value());
        EXPECT_TRUE(sheet->isVisible());

        // Accepting now switches tunnelling off.
        sheet->onAccept();
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(sheet->sshTunnelModel(), nullptr);
    }
}

TEST_F(SSHTunnelSheetTest, TheModelIsKeptAsACopy)
{
    // The sheet is never shown in this test, as setting and reading the model need no open form.
    auto given = model(QStringLiteral("jump"), 0, QStringLiteral("me"), {}, false);
    VTSSHTunnelWindowController sheet;
    sheet.setSshTunnelModel(given);
    given->setSshHost(QStringLiteral("changed"));
    // The change made to `given` after the call must not arrive, so the setter has to take a copy.
    EXPECT_EQ(sheet.sshTunnelModel()->sshHost(), QStringLiteral("jump"));
    sheet.sshTunnelModel()->setSshHost(QStringLiteral("changed too"));
    // The getter hands out a copy as well: editing what it returned leaves the sheet's own model
    // alone.
    EXPECT_EQ(sheet.sshTunnelModel()->sshHost(), QStringLiteral("jump"));
}

// Whatever text stands in the port field, accepting either gives a port in range or
// keeps the sheet open with the alert.
TEST_F(SSHTunnelSheetTest, RandomPortTextsNeverLeaveTheRange)
{
    // A fixed seed gives the same 500 texts on every run, so a failure can be repeated.
    QRandomGenerator random(65535);
    // Besides ASCII digits there are a space, signs, a letter and an Arabic-Indic digit, which
    // Unicode counts as a digit although it is not one of 0 to 9.
    const QString alphabet = QStringLiteral("0123456789 +-x٣");
    VTSSHTunnelWindowController* sheet = open(nullptr);
    for (int round = 0; round < 500; ++round) {
        QString text;
        // bounded(12) gives 0 to 11, so the texts range from empty to eleven characters, enough
        // for a number beyond 32 bits.
        for (int i = random.bounded(12); i > 0; --i)
            text += alphabet.at(random.bounded(int(alphabet.size())));
        ended.reset();
        // With a host filled in, the port is the only thing left that can raise an alert.
        sheet->sshHostTextField()->setText(QStringLiteral("jump"));
        sheet->sshPortTextField()->setText(text);
        sheet->onAccept();
        if (ended) {
            const qint32 port = sheet->sshTunnelModel()->sshPort();
            EXPECT_GE(port, 0) << text.toStdString();
            EXPECT_LE(port, 65535) << text.toStdString();
            // An accepted sheet has ended, so the next round needs a new one. A refused sheet is
            // still open and is used again once its alert is answered.
            sheet = open(nullptr);
        } else {
            ASSERT_NE(sheet->alert(), nullptr) << text.toStdString();
            answerAlert(*sheet, QStringLiteral("OK"));
        }
    }
    // Whichever way the last round went, one sheet is still open here.
    sheet->onCancel();
}
