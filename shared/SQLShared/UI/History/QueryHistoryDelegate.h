#pragma once

#include <QString>

class VTQueryHistoryViewController;

// What the query history popover hands its query view: the statement text of the entry
// it shows (never its header line), and the request to close the popover. The
// new-tab restore is optional, and a view may also decline insert-or-replace: the
// popover drops the menu items of what its delegate does not offer.
class QueryHistoryDelegate
{
public:
    virtual ~QueryHistoryDelegate() = default;

    virtual void queryHistoryViewControllerRestoreQuery(VTQueryHistoryViewController* controller,
                                                        const QString& query) = 0;
    virtual void queryHistoryViewControllerRestoreAndExecuteQuery(VTQueryHistoryViewController* controller,
                                                                  const QString& query) = 0;
    virtual void queryHistoryViewControllerInsertOrReplace(VTQueryHistoryViewController* controller,
                                                           const QString& query) = 0;
    virtual void queryHistoryViewControllerClosePopover(VTQueryHistoryViewController* controller) = 0;

    // Optional: a view that can open a statement in a new tab answers true and takes it.
    [[nodiscard]] virtual bool respondsToRestoreQueryInNewTab() const { return false; }
    virtual void queryHistoryViewControllerRestoreQueryInNewTab(VTQueryHistoryViewController* controller,
                                                                const QString& query)
    {
        Q_UNUSED(controller)
        Q_UNUSED(query)
    }
    [[nodiscard]] virtual bool respondsToInsertOrReplace() const { return true; }
};
