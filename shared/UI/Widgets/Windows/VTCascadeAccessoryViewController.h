#pragma once

#include <QWidget>

class QVBoxLayout;

// An empty accessory view with no behaviour of its own: a panel or window places the
// controls it wants in its layout, which has no margins.
class VTCascadeAccessoryViewController : public QWidget
{
    Q_OBJECT
public:
    explicit VTCascadeAccessoryViewController(QWidget* parent = nullptr);
    ~VTCascadeAccessoryViewController() override;

    [[nodiscard]] QVBoxLayout* contentLayout() const { return m_contentLayout; }

private:
    QVBoxLayout* m_contentLayout = nullptr;
};
