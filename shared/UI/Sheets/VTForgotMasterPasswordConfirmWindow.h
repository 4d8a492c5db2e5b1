#pragma once

#include "SheetController.h"

class QLabel;

// Asks whether to wipe the recent connections, the favourite queries and the master
// password because the password is forgotten. Ends with 1 to wipe, 0 to keep all.
class VTForgotMasterPasswordConfirmWindow : public SheetController
{
    Q_OBJECT
public:
    explicit VTForgotMasterPasswordConfirmWindow(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* appIconImageView() const { return m_appIconImageView; }

    void onCancel();
    void onAccept();

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    QLabel* m_appIconImageView = nullptr;
};
