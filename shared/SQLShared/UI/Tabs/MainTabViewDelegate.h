#pragma once

#include <QtGlobal>

class MainTabViewController;
class TabDocument;

// What the tab area of a workspace window tells the workspace document.
class MainTabViewDelegate
{
public:
    virtual ~MainTabViewDelegate() = default;

    // A tab became the selected one; `index` is its position in the bar.
    virtual void tabWasSelected(qsizetype index, TabDocument* document) = 0;
    // The tab bar's "New query tab" command.
    virtual void mainTabViewControllerWantsNewQueryDocument(MainTabViewController* controller) = 0;
    // A tab closed and its document with it (already closed, not yet freed); sent once a
    // close. `tabsRemain` tells whether any tab is left.
    virtual void tabDidClose(bool tabsRemain, TabDocument* closedDocument) = 0;
};
