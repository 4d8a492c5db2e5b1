/*
 * Guards the start of the program with a modal password prompt whose result is 1 to go on and 0 to
 * stop. requestMasterPasswordIfNeeded skips it when no password is stored; otherwise exec() runs
 * until onAccept, onCancel or the wipe begun by onForgot calls done(). A password that does not
 * match leaves the prompt open and shakes it. The checks and the wipe work on the one helper
 * chosen in the constructor.
 */
#include "VTRequestMasterPasswordWindowController.h"

#include "SQLRecentConnection.h"
#include "VTFavoriteQuery.h"
#include "VTForgotMasterPasswordConfirmWindow.h"
#include "VTMasterPasswordHelper.h"
#include "VTResourceLoader.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

// The helper is held by reference, so it has to outlive the dialog.
VTRequestMasterPasswordWindowController::VTRequestMasterPasswordWindowController(VTMasterPasswordHelper* helper,
                                                                                 QWidget* parent)
    : QDialog(parent)
    , m_helper(helper ? *helper : VTMasterPasswordHelper::sharedInstance())
{
    m_appIconImageView = new QLabel(this);
    m_appIconImageView->setFixedSize(64, 64);
    m_displayTextField = new QLabel(
        tr("{PRODUCT_NAME} is protected by a master password. Enter the password to continue."), this);
    m_displayTextField->setWordWrap(true);
    m_userEnteredMasterPasswordTextField = new QLineEdit(this);
    m_userEnteredMasterPasswordTextField->setEchoMode(QLineEdit::Password);
    m_forgotButton = new QPushButton(tr("Forgot Password?"), this);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* accept = buttons->addButton(tr("Unlock"), QDialogButtonBox::AcceptRole);
    accept->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &VTRequestMasterPasswordWindowController::onAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VTRequestMasterPasswordWindowController::onCancel);
    connect(m_forgotButton, &QPushButton::clicked, this, &VTRequestMasterPasswordWindowController::onForgot);

    auto* text = new QVBoxLayout;
    text->addWidget(m_displayTextField);
    text->addWidget(m_userEnteredMasterPasswordTextField);
    auto* top = new QHBoxLayout;
    top->addWidget(m_appIconImageView, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_forgotButton);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);

    // Runs last because it fills in the labels and the button made above.
    windowDidLoad();
}

VTRequestMasterPasswordWindowController::~VTRequestMasterPasswordWindowController() = default;

void VTRequestMasterPasswordWindowController::windowDidLoad()
{
    m_appIconImageView->setPixmap(VTResourceLoader::icon(QStringLiteral("AppIcon")).pixmap(64, 64));
    const QString product = QGuiApplication::applicationDisplayName();
    setWindowTitle(product);
    // The placeholder is replaced after translation, so translated texts must keep {PRODUCT_NAME}
    // unchanged.
    m_displayTextField->setText(m_displayTextField->text().replace(QStringLiteral("{PRODUCT_NAME}"), product));
    // A link-like button that does not stay pressed.
    m_forgotButton->setFlat(true);
    m_forgotButton->setCheckable(false);
    // Buttons in a dialog are auto-default otherwise, and Enter with the focus here would open the
    // wipe question instead of trying the password.
    m_forgotButton->setAutoDefault(false);
}

bool VTRequestMasterPasswordWindowController::requestMasterPasswordIfNeeded(VTMasterPasswordHelper* helper)
{
    VTMasterPasswordHelper& h = helper ? *helper : VTMasterPasswordHelper::sharedInstance();
    if (!h.hasMasterPassword())
        return true;
    VTRequestMasterPasswordWindowController prompt(&h);
    prompt.setWindowModality(Qt::ApplicationModal);
    // Escape and closing the window go through reject(), which also yields 0.
    return prompt.exec() == 1;
}

void VTRequestMasterPasswordWindowController::onAccept()
{
    const QString typed = m_userEnteredMasterPasswordTextField->text();
    if (m_helper.hasMasterPassword() && !m_helper.isMasterPassword(typed)) {
        shakeWindow();
        return;
    }
    done(1);
}

void VTRequestMasterPasswordWindowController::onCancel()
{
    done(0);
}

void VTRequestMasterPasswordWindowController::onForgot()
{
    // Only one confirmation is tracked: an earlier one is scheduled for deletion before the
    // pointer moves to the new one.
    if (m_forgotMasterPasswordConfirmWindow)
        m_forgotMasterPasswordConfirmWindow->deleteLater();
    auto* confirm = new VTForgotMasterPasswordConfirmWindow(this);
    m_forgotMasterPasswordConfirmWindow = confirm;
    confirm->beginSheetModalForWindow(this, [this, confirm](qint64 returnCode) {
        // Deletion waits for the event loop, so the sheet is not destroyed inside its own
        // callback.
        confirm->deleteLater();
        if (returnCode != 1)
            return;
        // done(1) comes last, so exec() returns only after the wipe. Any other return code leaves
        // the prompt open with nothing changed.
        SQLRecentConnection::removeAllRecentConnections();
        VTFavoriteQuery::saveFavorites(std::nullopt);
        m_helper.setMasterPassword(QString());
        done(1);
    });
}

void VTRequestMasterPasswordWindowController::shakeWindow()
{
    auto* shake = findChild<QPropertyAnimation*>(QStringLiteral("shakeAnimation"), Qt::FindDirectChildrenOnly);
    // A second shake while one runs starts from the same home, so the window never drifts.
    QPoint origin = pos();
    if (shake) {
        // During a run pos() is off to the side, while key value 0.0 still holds the resting
        // place. After a finished run pos() is the right one, as the user may have moved the
        // window.
        if (shake->state() == QAbstractAnimation::Running)
            origin = shake->keyValueAt(0.0).toPoint();
        shake->stop();
    } else {
        shake = new QPropertyAnimation(this, "pos", this);
        shake->setObjectName(QStringLiteral("shakeAnimation"));
    }
    // At a width of 400 the offset is 20: steps 1 to 6 fall at 1/7 to 6/7 of the half second and
    // go to -20, +20, -20, +20, -20 and +20, and 1.0 returns home.
    const int offset = qRound(width() * 0.05);
    shake->setDuration(500);
    constexpr int Steps = 7; // three times left and right, then home
    shake->setKeyValueAt(0.0, origin);
    for (int i = 1; i < Steps; ++i)
        shake->setKeyValueAt(double(i) / Steps, origin + QPoint(i % 2 ? -offset : offset, 0));
    shake->setKeyValueAt(1.0, origin);
    shake->start();
}
