/*
 * Edits a private copy of the SSH settings through a form and replaces it only on a successful
 * accept. setSshTunnelModel stores the copy, and fillForm puts it into the fields, either when the
 * window loads or at once if it is already built. onAccept has three outcomes: four empty fields
 * drop the model, a missing host or a bad port raises an alert and keeps the sheet open, and
 * anything else builds a new model. Cancelling keeps the stored model, so only the return code
 * tells a caller whether the settings were confirmed.
 */
#include "VTSSHTunnelWindowController.h"

#include "NSAlertBlocks.h"
#include "VTSSHTunnelModel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <optional>

namespace {

constexpr int HighestPort = 65535;

// The leading decimal number of the text (spaces and a sign before it allowed), 0 when
// there is none; nullopt when it does not fit a port.
std::optional<qint32> leadingPortNumber(const QString& text)
{
    // " 22abc" gives 22, "abc" and "-0" give 0, and "-5" and "65536" give nullopt.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // Stopping at the first value over the limit also keeps a long run of digits from
        // overflowing qint64.
        if (value > HighestPort)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return qint32(value);
}

} // namespace

VTSSHTunnelWindowController::VTSSHTunnelWindowController(QWidget* parent)
    : SheetController(parent)
{
}

VTSSHTunnelWindowController::~VTSSHTunnelWindowController() = default;

// Each call returns a fresh copy, so changes made to it do not reach the sheet.
std::shared_ptr<VTSSHTunnelModel> VTSSHTunnelWindowController::sshTunnelModel() const
{
    return m_model ? std::make_shared<VTSSHTunnelModel>(*m_model) : nullptr;
}

void VTSSHTunnelWindowController::setSshTunnelModel(const std::shared_ptr<VTSSHTunnelModel>& model)
{
    m_model = model ? std::make_shared<VTSSHTunnelModel>(*model) : nullptr;
    // Before the window is built there are no fields to fill; windowDidLoad does it later from the
    // stored copy.
    if (isWindowLoaded())
        fillForm();
}

void VTSSHTunnelWindowController::buildWindow()
{
    setWindowTitle(tr("SSH Tunnel"));
    m_sshHostTextField = new QLineEdit(this);
    m_sshPortTextField = new QLineEdit(this);
    // Digits for 0 to 65535 only: QIntValidator would let larger numbers stand as
    // "intermediate" input.
    static const QRegularExpression portPattern(
        QStringLiteral("[0-9]{1,4}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5]"));
    // The pattern must match the whole text: "7000" is fine, but a further 0 makes 70000, which no
    // branch can match, so the key is refused.
    m_sshPortTextField->setValidator(new QRegularExpressionValidator(portPattern, m_sshPortTextField));
    // Only a hint: an empty field is stored as port 0, not as 22.
    m_sshPortTextField->setPlaceholderText(QStringLiteral("22"));
    m_sshUsernameTextField = new QLineEdit(this);
    m_sshPasswordTextField = new QLineEdit(this);
    m_sshPasswordTextField->setEchoMode(QLineEdit::Password);
    m_sshRememberPasswordButton = new QCheckBox(tr("Remember password"), this);
    m_sshTunnelingEnabledTextField = new QLabel(tr("SSH tunneling is disabled."), this);

    auto* form = new QFormLayout;
    form->addRow(tr("SSH host:"), m_sshHostTextField);
    form->addRow(tr("SSH port:"), m_sshPortTextField);
    form->addRow(tr("User name:"), m_sshUsernameTextField);
    form->addRow(tr("Password:"), m_sshPasswordTextField);
    form->addRow(QString(), m_sshRememberPasswordButton);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* acceptButton = buttons->addButton(QDialogButtonBox::Ok);
    acceptButton->setDefault(true);
    QPushButton* cancelButton = buttons->addButton(QDialogButtonBox::Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_sshTunnelingEnabledTextField);
    layout->addWidget(buttons);

    // The button box's own accepted() would end the sheet without the checks.
    connect(acceptButton, &QPushButton::clicked, this, &VTSSHTunnelWindowController::onAccept);
    connect(cancelButton, &QPushButton::clicked, this, &VTSSHTunnelWindowController::onCancel);
    // textChanged also fires for setText and clear, so the label follows changes made by code as
    // well.
    for (QLineEdit* field : {m_sshHostTextField, m_sshPortTextField, m_sshUsernameTextField, m_sshPasswordTextField})
        connect(field, &QLineEdit::textChanged, this, &VTSSHTunnelWindowController::toggleEnabledTextField);
    connect(m_sshRememberPasswordButton, &QCheckBox::toggled, this, &VTSSHTunnelWindowController::anythingChanged);
}

void VTSSHTunnelWindowController::windowDidLoad()
{
    fillForm();
}

void VTSSHTunnelWindowController::fillForm()
{
    for (QWidget* control : std::initializer_list<QWidget*>{m_sshHostTextField, m_sshPortTextField,
                                                            m_sshUsernameTextField, m_sshPasswordTextField,
                                                            m_sshRememberPasswordButton})
        control->setEnabled(true);
    if (!m_model) {
        disableSSHTunneling();
        return;
    }
    m_sshHostTextField->setText(m_model->sshHost());
    // Port 0 is shown as an empty field and read back as 0, while 2222 appears as "2222".
    m_sshPortTextField->setText(m_model->sshPort() != 0 ? QString::number(m_model->sshPort()) : QString());
    m_sshUsernameTextField->setText(m_model->sshUsername());
    m_sshPasswordTextField->setText(m_model->sshPassword());
    m_sshRememberPasswordButton->setChecked(m_model->rememberPassword());
    // Needed when setText changed nothing, as with a model of empty values on a blank form,
    // because no textChanged fires then.
    toggleEnabledTextField();
}

bool VTSSHTunnelWindowController::fieldsAreEmpty() const
{
    // The check box is left out, so a ticked box beside four empty fields still means that
    // tunnelling is off.
    return m_sshHostTextField->text().isEmpty() && m_sshPortTextField->text().isEmpty()
        && m_sshUsernameTextField->text().isEmpty() && m_sshPasswordTextField->text().isEmpty();
}

void VTSSHTunnelWindowController::toggleEnabledTextField()
{
    m_sshTunnelingEnabledTextField->setHidden(!fieldsAreEmpty());
}

void VTSSHTunnelWindowController::anythingChanged()
{
    toggleEnabledTextField();
}

void VTSSHTunnelWindowController::disableSSHTunneling()
{
    // Only the form is cleared; m_model stays as it is until the sheet is accepted.
    m_sshHostTextField->clear();
    m_sshPortTextField->clear();
    m_sshUsernameTextField->clear();
    m_sshPasswordTextField->clear();
    m_sshRememberPasswordButton->setChecked(false);
    toggleEnabledTextField();
}

QMessageBox* VTSSHTunnelWindowController::alert() const
{
    for (QMessageBox* box : findChildren<QMessageBox*>()) {
        // A dismissed box can remain a child until it is deleted, so hidden ones are passed over.
        if (!box->isHidden())
            return box;
    }
    return nullptr;
}

void VTSSHTunnelWindowController::onAccept()
{
    // The checks below read the fields directly, so the window has to be built even if the sheet
    // was never shown.
    loadWindow();
    if (fieldsAreEmpty()) {
        m_model.reset();
        endSheetWithReturnCode(1);
        return;
    }
    if (m_sshHostTextField->text().isEmpty()) {
        // The alert may be answered after this call has returned, so its callback checks that the
        // sheet still exists. Clearing the form does not end the sheet; the next accept then takes
        // the empty branch above.
        QPointer<VTSSHTunnelWindowController> guard(this);
        Blocks::showSheetModalForWindow(
            this, tr("Please enter a host"), tr("You must either enter a host, or disable SSH tunneling."),
            QMessageBox::Information, tr("Disable SSH tunneling"), {tr("OK")}, [](qint64) {},
            [guard] {
                if (guard)
                    guard->disableSSHTunneling();
            });
        return;
    }
    // The field's validator keeps typing within range; text set otherwise is checked here.
    const std::optional<qint32> port = leadingPortNumber(m_sshPortTextField->text());
    if (!port) {
        Blocks::showSheetModalForWindow(this, tr("Please enter a valid port"),
                                        tr("The SSH port must be a number from 0 to 65535."),
                                        QMessageBox::Information, QString(), {tr("OK")}, [](qint64) {}, {});
        return;
    }
    // The settings are replaced as a whole at the end, after both checks have passed.
    auto model = std::make_shared<VTSSHTunnelModel>();
    model->setSshHost(m_sshHostTextField->text());
    model->setSshUsername(m_sshUsernameTextField->text());
    model->setSshPassword(m_sshPasswordTextField->text());
    model->setRememberPassword(m_sshRememberPasswordButton->isChecked());
    model->setSshPort(*port);
    m_model = std::move(model);
    endSheetWithReturnCode(1);
}

void VTSSHTunnelWindowController::onCancel()
{
    endSheetWithReturnCode(0);
}
