/*
 * Puts a header-line check box and an editable separator box into the options area that the base
 * class provides above its table list. The controls just hold the user's choices. separatorForText
 * reads neither of them: it is static, so the export passes in the box's text and gets back the
 * character to write.
 */
#include "ExportPanelCSVViewController.h"

#include "MaxLengthFieldFormatter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLayout>

ExportPanelCSVViewController::ExportPanelCSVViewController(QWidget* parent)
    : ExportImportViewController(parent)
{
    m_exportCSVHeaders = new QCheckBox(tr("Write a header line with the column names"), optionsArea());
    m_exportCSVHeaders->setObjectName(QStringLiteral("exportCSVHeaders"));
    m_exportCSVHeaders->setChecked(true);
    m_csvSeperatorComboBox = new QComboBox(optionsArea());
    m_csvSeperatorComboBox->setObjectName(QStringLiteral("csvSeperatorComboBox"));
    m_csvSeperatorComboBox->setEditable(true);
    m_csvSeperatorComboBox->setInsertPolicy(QComboBox::NoInsert);
    m_csvSeperatorComboBox->addItems({QStringLiteral(","), QStringLiteral("Tab"), QStringLiteral("Semicolon"),
                                      QStringLiteral("|")});
    auto* limit = new MaxLengthFieldFormatter(m_csvSeperatorComboBox);
    limit->setMaximumLength(1);
    m_csvSeperatorComboBox->setValidator(limit);
    auto* row = new QFormLayout;
    row->addRow(tr("Separator:"), m_csvSeperatorComboBox);
    optionsArea()->layout()->addWidget(m_exportCSVHeaders);
    // addLayout belongs to QBoxLayout, not QLayout, and the cast is unchecked, so the base class
    // has to give the options area a box layout.
    static_cast<QBoxLayout*>(optionsArea()->layout())->addLayout(row);
}

QChar ExportPanelCSVViewController::separatorForText(const QString& text)
{
    // Length is tested first, so a typed ";" or "|" is itself, while "Tab" with its three letters
    // goes on to the names below. Empty text matches nothing and ends as a comma.
    if (text.size() == 1)
        return text.front();
    if (text.compare(QLatin1String("Tab"), Qt::CaseInsensitive) == 0)
        return QLatin1Char('\t');
    if (text.compare(QLatin1String("Semicolon"), Qt::CaseInsensitive) == 0)
        return QLatin1Char(';');
    return QLatin1Char(',');
}
