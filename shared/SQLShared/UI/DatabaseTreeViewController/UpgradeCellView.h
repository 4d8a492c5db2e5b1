#pragma once

#include "VTTableCellView.h"

// The row that offers a newer version: the version running (the main text field) and
// the one offered.
class UpgradeCellView : public VTTableCellView
{
    Q_OBJECT
public:
    explicit UpgradeCellView(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* currentVersionTextField() const { return m_currentVersionTextField; }
    [[nodiscard]] QLabel* updateVersionTextField() const { return m_updateVersionTextField; }

private:
    QLabel* m_currentVersionTextField;
    QLabel* m_updateVersionTextField;
};
