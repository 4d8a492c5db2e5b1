#pragma once

#include <QString>

class TabModel;

// What a tab's content tells the tab area that shows it: busy and warning marks.
class TabProtocol
{
public:
    virtual ~TabProtocol() = default;

    virtual void tabStartedProcess(TabModel* tab) = 0;
    virtual void tabFinishedProcess(TabModel* tab) = 0;
    virtual void tabSetWarning(TabModel* tab, const QString& errorMessage) = 0;
    virtual void tabClearWarning(TabModel* tab) = 0;
};
