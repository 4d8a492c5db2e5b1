#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;

// The CSV import's accessory: the text encoding (Automatic, ASCII, UTF-8, UTF-16, in the
// order CSVImportFile numbers them), whether the first row names the columns (on at
// first) and the separator box ("<Auto>" at first; one typed character or an entry of
// its list).
class ImportPanelCSVViewController : public QWidget
{
    Q_OBJECT
public:
    explicit ImportPanelCSVViewController(QWidget* parent = nullptr);

    [[nodiscard]] QComboBox* exportCSVEncodingComboBox() const { return m_exportCSVEncodingComboBox; }
    [[nodiscard]] QCheckBox* csvFirstRowContainsColumnNames() const { return m_csvFirstRowContainsColumnNames; }
    [[nodiscard]] QComboBox* csvSeperatorComboBox() const { return m_csvSeperatorComboBox; }

private:
    QComboBox* m_exportCSVEncodingComboBox = nullptr;
    QCheckBox* m_csvFirstRowContainsColumnNames = nullptr;
    QComboBox* m_csvSeperatorComboBox = nullptr;
};
