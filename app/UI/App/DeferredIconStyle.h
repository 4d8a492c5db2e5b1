#pragma once

#include <QProxyStyle>

// The application's style with the icons of buttons that only show now and then made when
// first drawn: a toolbar's extension (the chevron of a toolbar too narrow for its items) and
// a search field's clear button (shown once something is typed). The base style reads them
// as images whose kind it guesses, and guessing loads every image reader the system has:
// four libraries loaded while the first window is built, for icons rarely seen. Every other
// icon and look is the base style's own.
class DeferredIconStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit DeferredIconStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // Puts this style over the application's style (the one named at the command line, the
    // platform's, or Fusion), keeping it as the base.
    static void install();
};
