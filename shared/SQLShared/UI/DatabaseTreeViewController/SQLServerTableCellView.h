#pragma once

#include "VTTableCellView.h"

// A server row: its host (the main text field), its version and whether it is federated.
class SQLServerTableCellView : public VTTableCellView
{
    Q_OBJECT
public:
    explicit SQLServerTableCellView(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* serverHostTextField() const { return m_serverHostTextField; }
    [[nodiscard]] QLabel* serverVersionTextField() const { return m_serverVersionTextField; }
    [[nodiscard]] QLabel* federatedTextField() const { return m_federatedTextField; }

private:
    QLabel* m_serverHostTextField;
    QLabel* m_serverVersionTextField;
    QLabel* m_federatedTextField;
};
