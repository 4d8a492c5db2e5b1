#pragma once

#include "VTTableCellView.h"

// A column row in the database tree: the column's name (the main text field) and its
// details.
class ColumnDetailsTableCellView : public VTTableCellView
{
    Q_OBJECT
public:
    explicit ColumnDetailsTableCellView(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* columnNameTextField() const { return m_columnNameTextField; }
    [[nodiscard]] QLabel* columnDetailsTextField() const { return m_columnDetailsTextField; }

private:
    QLabel* m_columnNameTextField;
    QLabel* m_columnDetailsTextField;
};
