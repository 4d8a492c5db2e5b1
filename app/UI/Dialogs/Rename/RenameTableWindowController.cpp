/*
 * Asks for one line of text, passing it through m_textValue in both directions. The setters only
 * fill members, which windowDidLoad() copies into the widgets, so they have to be called before
 * the window loads.
 */
#include "RenameTableWindowController.h"

#include "SheetButtonBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

RenameTableWindowController::RenameTableWindowController(QWidget* parent)
    : SheetController(parent)
{
    setObjectName(QStringLiteral("RenameTableWindowController"));
    setWindowTitle(QStringLiteral("Rename"));
}

RenameTableWindowController::~RenameTableWindowController() = default;

void RenameTableWindowController::buildWindow()
{
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    m_displayTextField = new QLabel(this);
    m_displayTextField->setObjectName(QStringLiteral("displayTextField"));
    m_inputTextField = new QLineEdit(this);
    m_inputTextField->setObjectName(QStringLiteral("inputTextField"));
    layout->addWidget(m_displayTextField);
    layout->addWidget(m_inputTextField);

    // The field's Return is the accepting key; the buttons take no default of their own.
    SheetButtonBox::add(layout, this, QStringLiteral("OK"), [this] { onAccept(); }, [this] { onCancel(); }, false);
    connect(m_inputTextField, &QLineEdit::returnPressed, this, &RenameTableWindowController::onAction);
}

void RenameTableWindowController::windowDidLoad()
{
    m_displayTextField->setText(m_displayText);
    m_inputTextField->setText(m_textValue);
    // With the whole name selected, the first key typed replaces it.
    m_inputTextField->selectAll();
    m_inputTextField->setFocus();
}

void RenameTableWindowController::onAccept()
{
    // Stored before the sheet ends, so that textValue() already holds the new text when the caller
    // handles code 1.
    m_textValue = m_inputTextField->text();
    endSheetWithReturnCode(1);
}

void RenameTableWindowController::onCancel()
{
    // The typed text is dropped: textValue() still returns what the caller set.
    endSheetWithReturnCode(0);
}

void RenameTableWindowController::onAction()
{
    onAccept();
}
