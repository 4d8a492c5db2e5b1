#pragma once

#include <QString>

class VTSearchTableViewController;

// What a find bar asks of the grid it searches.
class VTSearchTableViewControllerDelegate
{
public:
    virtual ~VTSearchTableViewControllerDelegate() = default;

    // The user closed the bar.
    virtual void searchTableViewControllerFinished(VTSearchTableViewController* controller) = 0;
    // Searches for `text` and selects the match; false when nothing matched.
    virtual bool searchForString(const QString& text, bool searchForward) = 0;
};
