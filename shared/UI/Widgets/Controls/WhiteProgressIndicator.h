#pragma once

#include <QProgressBar>

// A progress bar drawn on a white wash, for dark surroundings.
class WhiteProgressIndicator : public QProgressBar
{
    Q_OBJECT
public:
    explicit WhiteProgressIndicator(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
