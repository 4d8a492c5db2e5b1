#pragma once

#include <QString>

// Told by the theme editor pane which theme is now in force.
class AppearanceViewControllerDelegate
{
public:
    virtual ~AppearanceViewControllerDelegate() = default;

    virtual void themeHasChanged(const QString& themeName) = 0;
};
