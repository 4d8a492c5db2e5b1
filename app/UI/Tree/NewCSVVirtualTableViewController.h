#pragma once

#include "VTFilePanelDelegate.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

// The accessory of the "Pick a CSV file" panel: the name of the table to create over
// the file, the file's encoding and its field separator. Choosing a file proposes its
// base name as the table name; the panel cannot be confirmed without a name.
class NewCSVVirtualTableViewController : public QWidget, public VTFilePanelDelegate
{
    Q_OBJECT
public:
    // Positions of the encoding box's items.
    enum Encoding { AutoDetect = 0, ASCII = 1, UTF8 = 2, UTF16 = 3 };

    explicit NewCSVVirtualTableViewController(QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* tableNameTextField() const { return m_tableNameTextField; }
    void setTableNameTextField(QLineEdit* field) { m_tableNameTextField = field; }
    [[nodiscard]] QComboBox* exportCSVEncodingComboBox() const { return m_exportCSVEncodingComboBox; }
    void setExportCSVEncodingComboBox(QComboBox* box) { m_exportCSVEncodingComboBox = box; }
    // "<Auto>", "Tab", "Semicolon" or one typed character; any other text means a comma.
    [[nodiscard]] QComboBox* csvSeperatorComboBox() const { return m_csvSeperatorComboBox; }
    void setCsvSeperatorComboBox(QComboBox* box) { m_csvSeperatorComboBox = box; }

    void panelSelectionDidChange(VTFilePanel* panel) override;
    bool panelIsValidFilename(VTFilePanel* panel, const QString& fileName) override;

protected:
    void loadView();

private:
    QLineEdit* m_tableNameTextField = nullptr;
    QComboBox* m_exportCSVEncodingComboBox = nullptr;
    QComboBox* m_csvSeperatorComboBox = nullptr;
};
