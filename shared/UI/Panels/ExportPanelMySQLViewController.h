#pragma once

#include "ExportImportViewController.h"

class QCheckBox;

// The MySQL dump's accessory: the table list and which statements to write (all on at
// first).
class ExportPanelMySQLViewController : public ExportImportViewController
{
    Q_OBJECT
public:
    explicit ExportPanelMySQLViewController(QWidget* parent = nullptr);

    [[nodiscard]] QCheckBox* includeDropStatement() const { return m_includeDropStatement; }
    [[nodiscard]] QCheckBox* includeCreateStatement() const { return m_includeCreateStatement; }
    [[nodiscard]] QCheckBox* includeInsertStatement() const { return m_includeInsertStatement; }

private:
    QCheckBox* m_includeDropStatement = nullptr;
    QCheckBox* m_includeCreateStatement = nullptr;
    QCheckBox* m_includeInsertStatement = nullptr;
};
