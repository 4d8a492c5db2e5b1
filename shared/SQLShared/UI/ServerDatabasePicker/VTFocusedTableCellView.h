#pragma once

#include "VTTableCellView.h"

// A server row of the picker: the server's icon, its name and a second line of details.
class VTFocusedTableCellView : public VTTableCellView
{
    Q_OBJECT
public:
    explicit VTFocusedTableCellView(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* detailsTextField() const { return m_detailsTextField; }

private:
    QLabel* m_detailsTextField;
};
