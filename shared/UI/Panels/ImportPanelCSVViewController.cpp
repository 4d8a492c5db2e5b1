/*
 * Builds a form with the text encoding, the separator and the first-row switch of a CSV import. It
 * is a plain widget without a table list, and it interprets nothing: whoever shows it reads the
 * three controls through their accessors.
 */
#include "ImportPanelCSVViewController.h"

#include "MaxLengthFieldFormatter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

ImportPanelCSVViewController::ImportPanelCSVViewController(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QFormLayout(this);
    m_exportCSVEncodingComboBox = new QComboBox(this);
    m_exportCSVEncodingComboBox->setObjectName(QStringLiteral("exportCSVEncodingComboBox"));
    // The first entry is translated and the others are not, so the index identifies a choice in
    // any language and the text does not.
    m_exportCSVEncodingComboBox->addItems(
        {tr("Automatic"), QStringLiteral("ASCII"), QStringLiteral("UTF-8"), QStringLiteral("UTF-16")});
    layout->addRow(tr("Encoding:"), m_exportCSVEncodingComboBox);

    m_csvSeperatorComboBox = new QComboBox(this);
    m_csvSeperatorComboBox->setObjectName(QStringLiteral("csvSeperatorComboBox"));
    m_csvSeperatorComboBox->setEditable(true);
    // Typed text stays out of the list, which keeps the entries and their indexes fixed. The first
    // item added to an empty box becomes current, so "<Auto>" is the starting choice.
    m_csvSeperatorComboBox->setInsertPolicy(QComboBox::NoInsert);
    m_csvSeperatorComboBox->addItems(
        {QStringLiteral("<Auto>"), QStringLiteral(","), QStringLiteral("Tab"), QStringLiteral("Semicolon")});
    auto* limit = new MaxLengthFieldFormatter(m_csvSeperatorComboBox);
    limit->setMaximumLength(1);
    m_csvSeperatorComboBox->setValidator(limit);
    layout->addRow(tr("Separator:"), m_csvSeperatorComboBox);

    m_csvFirstRowContainsColumnNames = new QCheckBox(tr("First row contains column names"), this);
    m_csvFirstRowContainsColumnNames->setObjectName(QStringLiteral("csvFirstRowContainsColumnNames"));
    m_csvFirstRowContainsColumnNames->setChecked(true);
    layout->addRow(m_csvFirstRowContainsColumnNames);
}
