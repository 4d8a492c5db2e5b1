#pragma once

#include "ExportImportViewController.h"

#include <QChar>

class QCheckBox;
class QComboBox;

// The CSV export's accessory: the table list, the header-line switch (on at first) and
// the separator box, which takes one typed character or an entry of its list.
class ExportPanelCSVViewController : public ExportImportViewController
{
    Q_OBJECT
public:
    explicit ExportPanelCSVViewController(QWidget* parent = nullptr);

    [[nodiscard]] QCheckBox* exportCSVHeaders() const { return m_exportCSVHeaders; }
    [[nodiscard]] QComboBox* csvSeperatorComboBox() const { return m_csvSeperatorComboBox; }

    // What a separator text stands for in an export: one character is itself, "Tab" and
    // "Semicolon" (any case) are TAB and ';', anything else ','.
    [[nodiscard]] static QChar separatorForText(const QString& text);

private:
    QCheckBox* m_exportCSVHeaders = nullptr;
    QComboBox* m_csvSeperatorComboBox = nullptr;
};
