/*
 * Lets the user edit one saved connection as a form. setRecentConnection() fills the fields from a
 * copy of the given record, onSSH() edits the tunnel settings held beside the fields, and onSave()
 * writes both into the record, stores it and makes the connection details from it. Those details
 * are null until a save, so the caller reads them after the sheet has ended with 1.
 */
#include "TestEngineConnectionWindowController.h"

#include "DatabaseConnectionDetails.h"
#include "TestEngine.h"
#include "TestEngineRecentConnection.h"
#include "TestEngineRecentConnectionClass.h"
#include "VTSSHTunnelModel.h"
#include "VTSSHTunnelWindowController.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TestEngineConnectionWindowController::TestEngineConnectionWindowController(const TestEngineRecentConnectionClass* kind,
                                                                           QWidget* parent)
    : ConnectionWindowController(parent)
    , m_kind(kind ? kind : TestEngine::recentConnectionKind().get())
{
    setWindowTitle(QStringLiteral("TestEngine Connection"));
    // Called here and not left to the base constructor, because during that one virtual calls such
    // as buildWindow() don't yet reach this class.
    loadWindow();
}

void TestEngineConnectionWindowController::buildWindow()
{
    auto* form = new QFormLayout(this);
    // Adds one labelled row and returns its field. The dialog is the parent and deletes the field;
    // the object name lets a test find it.
    const auto field = [&](const char* name, const QString& label) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        form->addRow(label, edit);
        return edit;
    };
    m_alias = field("alias", QStringLiteral("Alias"));
    m_host = field("host", QStringLiteral("Host"));
    m_port = field("port", QStringLiteral("Port"));
    m_user = field("user", QStringLiteral("User"));
    m_password = field("password", QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_database = field("database", QStringLiteral("Database"));
    m_sshButton = new QPushButton(QStringLiteral("SSH…"), this);
    QObject::connect(m_sshButton, &QPushButton::clicked, this, [this] { onSSH(); });
    form->addRow(QString(), m_sshButton);
    auto* buttons = new QDialogButtonBox(this);
    m_cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    m_saveButton = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    form->addRow(buttons);
    QObject::connect(m_saveButton, &QPushButton::clicked, this, [this] { onSave(); });
    QObject::connect(m_cancelButton, &QPushButton::clicked, this, [this] { endSheetWithReturnCode(0); });
}

std::shared_ptr<DatabaseConnectionDetails> TestEngineConnectionWindowController::databaseConnectionDetails() const
{
    return m_details;
}

void TestEngineConnectionWindowController::setRecentConnection(const std::shared_ptr<SQLRecentConnection>& recentConnection)
{
    // The form works on a copy, so the caller's record stays unchanged whatever is typed or saved.
    m_recentConnection = recentConnection ? recentConnection->copy() : nullptr;
    const auto* record = dynamic_cast<const TestEngineRecentConnection*>(m_recentConnection.get());
    // Null or a record of another class leaves the fields and tunnel settings as they are.
    if (!record)
        return;
    m_alias->setText(record->alias());
    m_host->setText(record->serverHost());
    // Port 0 is shown as an empty field, and onSave() turns empty text back into 0, so an unset
    // port survives a round trip.
    m_port->setText(record->serverPort() ? QString::number(record->serverPort()) : QString());
    m_user->setText(record->username());
    m_password->setText(record->password());
    m_database->setText(record->database());
    m_sshTunnelModel = record->sshTunnelDetails();
}

void TestEngineConnectionWindowController::onSSH()
{
    // The sheet has no parent, so the callback disposes of it, with deleteLater() since the sheet
    // may still be running its own code at that point.
    auto* sheet = new VTSSHTunnelWindowController;
    sheet->setSshTunnelModel(m_sshTunnelModel);
    sheet->beginSheetModalForWindow(this, [this, sheet](qint64 returnCode) {
        // Other return codes keep the previous settings. With 1 the sheet's model is taken as it
        // is, and null means no tunnel.
        if (returnCode == 1)
            m_sshTunnelModel = sheet->sshTunnelModel();
        sheet->deleteLater();
    });
}

void TestEngineConnectionWindowController::onSave()
{
    // A record given earlier is updated in place on the dialog's copy; otherwise the kind supplies
    // a new one.
    auto record = std::dynamic_pointer_cast<TestEngineRecentConnection>(m_recentConnection);
    if (!record)
        record = m_kind->newConnection();
    record->setAlias(m_alias->text());
    record->setServerHost(m_host->text());
    // Text that isn't a number gives 0, the same as an empty field.
    record->setServerPort(m_port->text().toULongLong());
    record->setUsername(m_user->text());
    record->setPassword(m_password->text());
    // There is no separate checkbox: a password is remembered exactly when one was typed.
    record->setRememberPassword(!m_password->text().isEmpty());
    record->setDatabase(m_database->text());
    record->setSshTunnelDetails(m_sshTunnelModel);
    // The record's own kind stores it, not m_kind, as a record passed in may belong to a different
    // kind than the dialog's.
    record->recentConnectionClass().UpdateRecentConnection(*record);
    m_recentConnection = record;
    // Made before the sheet ends, so a caller told of code 1 can already fetch the details.
    m_details = record->createDatabaseConnectionDetails();
    endSheetWithReturnCode(1);
}
