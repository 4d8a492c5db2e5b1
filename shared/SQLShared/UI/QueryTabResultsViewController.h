#pragma once

#include "VTDatabaseResultSetHelper.h"
#include "VTMutableAttributedString.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTableView;
class QTextBrowser;
class QTimer;
class QToolButton;
class QUrl;
class QueryTabResultsViewControllerDelegate;
class ResultSetViewControllerHelper;
class VTHorizontalResizer;
class VTLineNumberRuler;
class VTResultSetViewController;

// The panel under a query editor: the outcome of one run of statements, as one grid
// per result set with columns (Results tab) and a log of each finished statement's
// messages (Messages tab). It runs nothing itself: its owner starts a run, hands it the
// run's result-set list and lets it pick up what the engine adds once a second.
//
// Threads: the engine fills the records on its own queue. Every widget of the area is
// touched on the main thread only; `updateQueryResultMessage` may be called from any
// thread, builds the text as plain data and shows it through the main thread.
class QueryTabResultsViewController : public QWidget
{
    Q_OBJECT
public:
    // How the results scroll view shows its vertical scroller: as needed for a single
    // grid, always for a stack of grids.
    enum class ScrollerStyle { Overlay, Legacy };

    static constexpr double UnsizedGridHeight = 150;
    static constexpr int RefreshInterval = 1000;
    static inline const QString ExecutingQueryText = QStringLiteral("Executing query...");
    static inline const QString CommandCompletedText = QStringLiteral("Command completed successfully.");
    // The scheme of the Messages text's line links; the path is "location,length".
    static inline const QString RangeLinkScheme = QStringLiteral("vtrange");

    explicit QueryTabResultsViewController(QWidget* parent = nullptr);
    ~QueryTabResultsViewController() override;

    // Not owned; cleared by `close`.
    [[nodiscard]] QueryTabResultsViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(QueryTabResultsViewControllerDelegate* delegate);

    // The run's result-set list; the owner keeps it alive, the area only reads it.
    [[nodiscard]] std::shared_ptr<VTDatabaseResultSetHelper> resultSetHelper() const;
    void setResultSetHelper(const std::shared_ptr<VTDatabaseResultSetHelper>& helper);

    // Detaches the delegate, the tab bar and the result-set list. The owner sends
    // `removeAllResultViews` and `removeAllResultsViewHolder` first.
    void close();

    // The disclosure button's action. Without a sender the button's state flips first.
    void onToggleResults(QObject* sender);
    [[nodiscard]] bool areResultsVisible() const;
    // 0 shown, 1 collapsed; owners follow the size of their results pane with it.
    void setResultsDisclosureState(unsigned state);
    [[nodiscard]] unsigned resultsDisclosureState() const;

    // Readies the area for a run: no grids, "Executing query..." in the Messages tab.
    void prepareForNewQuery();
    void removeAllResultViews();
    void removeAllResultsViewHolder();

    // Picks up new and grown result sets; lays the grids out when one was added.
    void updateResultDataSet();
    // Reloads the grids of unfinished result sets that are scrolled to their last row.
    void updateResultSetLocationsIfNeeded();
    void fixTableScrollPositions();
    void autosizeResultSetViewControllers();

    // Appends the messages of newly finished result sets, in order, stopping at the
    // first unfinished one. Callable from any thread; the text changes on the main
    // thread, after this returns. `completed` ends the run: the grids' engines then
    // search their keys, which during the run would take the connection from under
    // the run's next statement.
    void updateQueryResultMessage(bool completed);
    void updateQueryResultMessagesWithCompleted();

    // 0 Results, 1 Messages.
    void selectTab(unsigned index);

    // A link of the Messages text was clicked: a range goes to the delegate (true);
    // anything else is not ours (false).
    bool textViewClickedOnLink(const QVariant& link);

    // The once-a-second pick-up of a running run: new rows rebuild the grids, otherwise
    // grids scrolled to their end reload; a changed message count updates the Messages
    // text. A tick whose message update is still under way makes the next one skip.
    // `finished` runs on the main thread once what the tick picked up is on screen (at
    // once for a tick that skips), so that an owner's own tick can wait for it.
    void startRefreshing();
    void stopRefreshing();
    [[nodiscard]] bool isRefreshing() const;
    void refresh(const std::function<void()>& finished = {});

    // The layout rule of the grids: `wanted` heights (the second and later already
    // include the divider) in a scroll view of height `available`. Entries of 150 (or
    // 150 plus the divider) share the spare height evenly, in whole points, when the
    // view is taller than their sum. Gives the heights and the document height.
    [[nodiscard]] static QList<double> sharedHeights(QList<double> wanted, double available, double dividerThickness,
                                                     double* documentHeight);

    // The Messages text of the finished result sets in `resultSets` not yet in
    // `processed` (ascending identifiers, updated), stopping at the first unfinished one.
    [[nodiscard]] static VTMutableAttributedString messagesText(const VTDatabaseResultSetHelper::ResultSets& resultSets,
                                                                QList<quint64>& processed);
    // The link value of the characters at `index` of a Messages text, or an invalid
    // value where there is none.
    [[nodiscard]] static QVariant linkAt(const VTMutableAttributedString& text, qsizetype index);

    // Parts, for owners and tests.
    [[nodiscard]] QToolButton* resultsDisclosureButton() const { return m_resultsDisclosureButton; }
    [[nodiscard]] QTabBar* tabBar() const { return m_tabBar; }
    [[nodiscard]] QStackedWidget* resultsTabView() const { return m_resultsTabView; }
    [[nodiscard]] QScrollArea* resultsTableScrollView() const { return m_resultsTableScrollView; }
    [[nodiscard]] QSplitter* resultsSplitView() const { return m_resultsSplitView; }
    [[nodiscard]] QTextBrowser* resultsMessageTextView() const { return m_resultsMessageTextView; }
    [[nodiscard]] VTLineNumberRuler* resultMessageLineNumberView() const { return m_resultMessageLineNumberView; }
    [[nodiscard]] VTHorizontalResizer* resultsHorizontalResizer() const { return m_resultsHorizontalResizer; }
    [[nodiscard]] ScrollerStyle scrollerStyle() const { return m_scrollerStyle; }
    // The grids' tables, in the order of their result sets.
    [[nodiscard]] QList<QTableView*> resultTableViews() const;
    // The grids, in the order of their result sets.
    [[nodiscard]] QList<VTResultSetViewController*> resultSetViewControllers() const;
    [[nodiscard]] QList<quint64> processedResultLogHolder() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A grid changed its table (a cell, a row edited, inserted or deleted).
    void resultsEdited();

private:
    struct Grid;
    struct MessageLog;

    void loadView();
    void initializeTabs();
    void resetMessageFont();
    void setScrollerStyle(ScrollerStyle style);
    void onMessageLinkClicked(const QUrl& url);

    // One grid's reload; `finished` latches it, after which it no longer reloads.
    void updateResults(Grid& grid, bool finished);
    [[nodiscard]] double defaultHeight(const Grid& grid) const;

    // Builds the text off or on the main thread and posts it to `target`.
    static void postMessages(const std::shared_ptr<MessageLog>& log, bool completed,
                             const QPointer<QueryTabResultsViewController>& target);
    void appendMessages(const VTMutableAttributedString& text, quint64 generation, bool completed);
    void appendToMessages(const VTMutableAttributedString& text);
    void beginLoadingPrimaryKeysWhenRunEnds(const std::shared_ptr<ResultSetViewControllerHelper>& engine);
    void runEnded();
    // Takes every grid out of the list, each told to let its engine side go.
    QList<QPointer<VTResultSetViewController>> takeGrids();
    void retireGrids();
    void deleteRetiredGrids();

    QueryTabResultsViewControllerDelegate* m_delegate = nullptr;

    QToolButton* m_resultsDisclosureButton = nullptr;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_resultsTabView = nullptr;
    QScrollArea* m_resultsTableScrollView = nullptr;
    QSplitter* m_resultsSplitView = nullptr;
    QTextBrowser* m_resultsMessageTextView = nullptr;
    VTLineNumberRuler* m_resultMessageLineNumberView = nullptr;
    VTHorizontalResizer* m_resultsHorizontalResizer = nullptr;
    ScrollerStyle m_scrollerStyle = ScrollerStyle::Legacy;

    // The grid list; all its users run on the main thread, the lock keeps the design's
    // rule that it is never held together with the result-set list's.
    mutable std::mutex m_gridsLock;
    QList<std::shared_ptr<Grid>> m_resultViewHolder;
    // The previous run's grids, out of sight, deleted once the new run's first grid has
    // shown (or the run has ended): deleting a grid of millions of rows holds the main
    // thread for milliseconds, just when the new run's first rows arrive.
    QList<QPointer<VTResultSetViewController>> m_retiredGrids;
    static constexpr int RetiredGridsDelayMs = 200;

    // Shared with message builds that run on other threads.
    const std::shared_ptr<MessageLog> m_messageLog;
    quint64 m_messageGeneration = 0;

    // Between prepareForNewQuery and the completed message update.
    bool m_runInProgress = false;
    QList<std::weak_ptr<ResultSetViewControllerHelper>> m_pendingKeySearches;

    QTimer* m_refreshTimer = nullptr;
    bool m_tickInProgress = false;
    quint64 m_lastResultSetCount = 0;
    quint64 m_lastMessagesCount = 0;
};
