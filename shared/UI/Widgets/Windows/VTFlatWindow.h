#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;

// A borderless, see-through window with rounded corners that is moved by dragging its
// background and draws its own window buttons (see VTMouseOverButton).
class VTFlatWindow : public QWidget
{
    Q_OBJECT
public:
    explicit VTFlatWindow(QWidget* parent = nullptr);

    // The content fills the window and is clipped to corners of radius 10.
    void setContentView(QWidget* contentView);
    [[nodiscard]] QWidget* contentView() const { return m_contentView; }

    // The window's own close button; clicking it closes the window as the title bar would.
    void setCloseButton(QAbstractButton* closeButton);
    [[nodiscard]] QAbstractButton* closeButton() const { return m_closeButton; }

    // Asked before closing; answering false keeps the window open. Unset: it closes.
    void setWindowShouldClose(std::function<bool(VTFlatWindow*)> question) { m_windowShouldClose = std::move(question); }

    static constexpr int CornerRadius = 10;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMask();

    QPointer<QWidget> m_contentView;
    QPointer<QAbstractButton> m_closeButton;
    std::function<bool(VTFlatWindow*)> m_windowShouldClose;
};
