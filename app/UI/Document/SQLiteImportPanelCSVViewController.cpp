/*
 * Builds the controls for a CSV import (encoding, separator, header row) once, in the constructor,
 * and lays them out as a form. Nothing is stored or checked here: whoever runs the import reads
 * the choices straight from the controls.
 */
#include "SQLiteImportPanelCSVViewController.h"

#include "MaxLengthFieldFormatter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

SQLiteImportPanelCSVViewController::SQLiteImportPanelCSVViewController(QWidget* parent)
    : QWidget(parent)
{
    loadView();
}

void SQLiteImportPanelCSVViewController::loadView()
{
    m_exportCSVEncodingComboBox = new QComboBox(this);
    m_exportCSVEncodingComboBox->setObjectName(QStringLiteral("exportCSVEncodingComboBox"));
    // An entry's position is what identifies the encoding, and only the first text is translated.
    // Inserting or reordering entries would change the meaning of every index after them.
    m_exportCSVEncodingComboBox->addItems({tr("Auto Detect"), QStringLiteral("ASCII"), QStringLiteral("UTF-8"),
                                           QStringLiteral("UTF-16"), QStringLiteral("UTF-16LE"),
                                           QStringLiteral("UTF-16BE")});
    m_csvSeperatorComboBox = new QComboBox(this);
    m_csvSeperatorComboBox->setObjectName(QStringLiteral("csvSeperatorComboBox"));
    m_csvSeperatorComboBox->setEditable(true);
    // Return in an editable combo box would otherwise add the typed separator to the list.
    m_csvSeperatorComboBox->setInsertPolicy(QComboBox::NoInsert);
    m_csvSeperatorComboBox->addItems({QStringLiteral("<Auto>"), QStringLiteral(","), QStringLiteral("Tab"),
                                      QStringLiteral("Semicolon")});
    auto* formatter = new MaxLengthFieldFormatter(m_csvSeperatorComboBox);
    // The limit is for typing. The longer entries such as "Semicolon" are put in by the list, and
    // text set that way is not held back by a validator.
    formatter->setMaximumLength(1);
    m_csvSeperatorComboBox->lineEdit()->setValidator(formatter);
    m_csvFirstRowContainsColumnNames = new QCheckBox(tr("First row contains column names"), this);
    m_csvFirstRowContainsColumnNames->setObjectName(QStringLiteral("csvFirstRowContainsColumnNames"));
    m_csvFirstRowContainsColumnNames->setChecked(true);

    auto* form = new QFormLayout(this);
    form->addRow(tr("Encoding:"), m_exportCSVEncodingComboBox);
    form->addRow(tr("Separator:"), m_csvSeperatorComboBox);
    form->addRow(QString(), m_csvFirstRowContainsColumnNames);
}
