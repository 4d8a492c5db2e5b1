/*
 * Builds the form that accompanies the CSV file panel and answers the panel's callbacks. The
 * constructor makes the fields, a changed selection fills in the table name, and the check on
 * confirming refuses an empty one. The encoding and separator are left in their boxes for other
 * code to read.
 */
#include "NewCSVVirtualTableViewController.h"

#include "MaxLengthFieldFormatter.h"
#include "NSAlertBlocks.h"
#include "VTFilePanel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>

NewCSVVirtualTableViewController::NewCSVVirtualTableViewController(QWidget* parent)
    : QWidget(parent)
{
    loadView();
}

void NewCSVVirtualTableViewController::loadView()
{
    m_tableNameTextField = new QLineEdit(this);
    m_exportCSVEncodingComboBox = new QComboBox(this);
    // The order must match the Encoding enum, whose values are positions in this list.
    m_exportCSVEncodingComboBox->addItems({tr("Auto Detect"), QStringLiteral("ASCII"), QStringLiteral("UTF-8"),
                                           QStringLiteral("UTF-16")});
    m_csvSeperatorComboBox = new QComboBox(this);
    m_csvSeperatorComboBox->setEditable(true);
    // Typed separators stay in the edit field and are not added to the list.
    m_csvSeperatorComboBox->setInsertPolicy(QComboBox::NoInsert);
    m_csvSeperatorComboBox->addItems({QStringLiteral("<Auto>"), QStringLiteral("Tab"), QStringLiteral("Semicolon"),
                                      QStringLiteral("Comma")});

    // One typed character at most; choosing a listed item still works, since only
    // typing and pasting are checked.
    auto* formatter = new MaxLengthFieldFormatter(m_csvSeperatorComboBox);
    formatter->setMaximumLength(1);
    m_csvSeperatorComboBox->lineEdit()->setValidator(formatter);

    auto* form = new QFormLayout(this);
    form->addRow(tr("Table name:"), m_tableNameTextField);
    form->addRow(tr("Encoding:"), m_exportCSVEncodingComboBox);
    form->addRow(tr("Separator:"), m_csvSeperatorComboBox);
}

void NewCSVVirtualTableViewController::panelSelectionDidChange(VTFilePanel* panel)
{
    // With no file chosen, the name already in the field is kept.
    if (!panel || panel->currentFile().isEmpty())
        return;
    // Only the last suffix is dropped, so "data.2020.csv" proposes "data.2020". A file named
    // ".csv" has an empty base name and leaves the field alone.
    const QString name = QFileInfo(panel->currentFile()).completeBaseName();
    if (!name.isEmpty())
        m_tableNameTextField->setText(name);
}

bool NewCSVVirtualTableViewController::panelIsValidFilename(VTFilePanel* panel, const QString& fileName)
{
    Q_UNUSED(fileName)
    if (!m_tableNameTextField->text().isEmpty())
        return true;
    // The alert needs no answer, so no callbacks are passed; the refusal is returned straight
    // away.
    Blocks::showSheetModalForWindow(panel, QStringLiteral("You must enter a table name."), QString(),
                                    QMessageBox::Warning, QString(), {QStringLiteral("OK")}, nullptr, nullptr);
    return false;
}
