#pragma once

#include "SheetController.h"

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress sheet shown while long work runs: a text over a bar that spins until
// the work reports a percentage.
class ProgressWindowController : public SheetController
{
    Q_OBJECT
public:
    explicit ProgressWindowController(QWidget* parent = nullptr);
    ~ProgressWindowController() override;

    // Main thread. A new step's text returns the bar to the spinning form unless
    // `resetProgress` is false. Text set before the widgets exist is shown when they do.
    void setLabelString(const QString& labelString);
    void setLabelString(const QString& labelString, bool resetProgress);
    [[nodiscard]] const QString& labelString() const { return m_labelString; }

    // Any thread: 0 to 100. Each call queues its own update to the main thread.
    void setProgress(double percentage);

    // Main thread. Work that can stop gives the sheet a Cancel button: pressing it, or
    // Escape, calls `cancel` once, disables the button and says that the work is being
    // cancelled. The sheet stays until the work's owner ends it. Without a handler Escape
    // ends the sheet as any sheet's.
    void setCancelHandler(std::function<void()> cancel);
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    void reject() override;

    // Null until the window is loaded.
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    [[nodiscard]] QProgressBar* progressIndicator() const { return m_progressIndicator; }
    [[nodiscard]] QLabel* label() const { return m_label; }

    // The bar's state as set here; the bar itself holds integers (see Steps).
    [[nodiscard]] bool isIndeterminate() const;
    [[nodiscard]] double progress() const;
    [[nodiscard]] double maxValue() const { return 100.0; }

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    void applyProgress(double percentage);
    void cancel();

    // The bar counts in hundredths of a percent so that fractions such as 37.5 survive.
    static constexpr int Steps = 100;

    QProgressBar* m_progressIndicator = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QString m_labelString;
    std::function<void()> m_cancel;
    bool m_cancelled = false;
};
