#pragma once

#include "SheetController.h"

class QLabel;
class QProgressBar;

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

    // Null until the window is loaded.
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

    // The bar counts in hundredths of a percent so that fractions such as 37.5 survive.
    static constexpr int Steps = 100;

    QProgressBar* m_progressIndicator = nullptr;
    QLabel* m_label = nullptr;
    QString m_labelString;
};
