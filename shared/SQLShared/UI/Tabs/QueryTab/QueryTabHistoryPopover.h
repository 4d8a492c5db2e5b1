#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class DatabaseConnectionDetails;
class QWidget;
class QueryHistoryDelegate;
class QueryTabHistory;
class SQLHighligherDelegate;
class VTPopover;
class VTQueryHistoryViewController;

// The history popover of a query tab: a new one at every opening (closing the one still
// open), showing the connection's history under the history button; its commands go to
// the tab as the popover's delegate. Main thread.
class QueryTabHistoryPopover : public QObject
{
    Q_OBJECT
public:
    explicit QueryTabHistoryPopover(QObject* parent = nullptr);
    ~QueryTabHistoryPopover() override;

    // Opens the popover under `anchor`. `sqlDelegate` gives the highlighter the
    // connection's names; `details` its keywords, functions and tokenizer options (none:
    // the defaults). The insert command replaces the selection when the editor has one.
    void showHistory(QWidget* anchor, QueryHistoryDelegate* delegate, const QueryTabHistory& history,
                     SQLHighligherDelegate* sqlDelegate, const std::shared_ptr<DatabaseConnectionDetails>& details,
                     bool editorHasSelection);
    // Closes the popover and lets go of its content.
    void close();

    [[nodiscard]] VTPopover* historyPopover() const { return m_historyPopover; }
    [[nodiscard]] VTQueryHistoryViewController* queryHistoryViewController() const { return m_queryHistoryViewController; }

private:
    QPointer<VTQueryHistoryViewController> m_queryHistoryViewController;
    QPointer<VTPopover> m_historyPopover;
};
