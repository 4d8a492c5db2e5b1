#pragma once

#include "VTTableCellView.h"

// A connection's root row in the database tree: the host line (the main text field) and
// the details line.
class ServerDetailsTableCellView : public VTTableCellView
{
    Q_OBJECT
public:
    explicit ServerDetailsTableCellView(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* serverHostTextField() const { return m_serverHostTextField; }
    [[nodiscard]] QLabel* serverVersionTextField() const { return m_serverVersionTextField; }

private:
    QLabel* m_serverHostTextField;
    QLabel* m_serverVersionTextField;
};
