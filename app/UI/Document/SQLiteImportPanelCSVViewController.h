#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;

// The CSV import's choices under the open panel: the text encoding (0 automatic,
// 1 ASCII, 2 UTF-8, 3 UTF-16 in the order its mark or zero bytes show, 4 UTF-16LE,
// 5 UTF-16BE), the separator ("<Auto>", "Tab", "Semicolon" or one typed
// character) and whether the first row holds the column names.
class SQLiteImportPanelCSVViewController : public QWidget
{
    Q_OBJECT
public:
    explicit SQLiteImportPanelCSVViewController(QWidget* parent = nullptr);

    [[nodiscard]] QComboBox* exportCSVEncodingComboBox() const { return m_exportCSVEncodingComboBox; }
    [[nodiscard]] QComboBox* csvSeperatorComboBox() const { return m_csvSeperatorComboBox; }
    [[nodiscard]] QCheckBox* csvFirstRowContainsColumnNames() const { return m_csvFirstRowContainsColumnNames; }

private:
    void loadView();

    QComboBox* m_exportCSVEncodingComboBox = nullptr;
    QComboBox* m_csvSeperatorComboBox = nullptr;
    QCheckBox* m_csvFirstRowContainsColumnNames = nullptr;
};
