#pragma once

#include "HighligherDelegate.h"
#include "QueryHistoryDelegate.h"
#include "QueryRunDisplay.h"
#include "QueryStatementChoice.h"
#include "QueryTabEditorText.h"
#include "QueryTabFavoritesMenu.h"
#include "QueryTabHistory.h"
#include "QueryTabQueryLoading.h"
#include "QueryTabResultsViewControllerDelegate.h"
#include "QueryTabRunner.h"
#include "TabViewController.h"
#include "VTError.h"
#include "VTQueryStatusLine.h"
#include "VTTextView.h"
#include "QueryTabResultsViewController.h"
#include "VTQueryDetails.h"
#include "VTRange.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSplitter>
#include <QString>
#include <QToolButton>
#include <QVariant>

#include <memory>

class QueryTabHistoryPopover;
class QueryTabRecoveryFile;
class QueryTabServerPicker;
class VTPopover;
class VTQueryLoader;
class QueryTabViewControllerDelegate;
class VTDatabaseResultSetHelper;
class VTTextViewCompletionDelegateHelper;

// One query tab of the workspace window: an SQL editor above the results of its last run,
// a bar with the execute, server and database, history and favourites buttons, and the
// status line.
//
// A run executes the statements of the selection, or of the whole text, or (by the
// execution-style preference) the one at the caret, chosen from a copy of the editor taken
// when Run is pressed. The statements go through the connection pool on the tab's own
// serial queue; once a second the status line and the results pick up the progress. At the
// end the status line tells the outcome, the ranges the engine's error names are underlined
// and the tab area gets the tab's busy and warning marks. Run turns into Cancel while a run
// goes on. The server and database picker stays disabled until the run's end step, so the
// connection the run adopts at its end never overwrites a newer choice.
//
// Main thread only; the run itself never touches a widget.
class QueryTabViewController : public TabViewController,
                              public QueryTabResultsViewControllerDelegate,
                              public HighligherDelegate,
                              public QueryHistoryDelegate
{
    Q_OBJECT
public:
    // A run that opened the results waits this long for the opening before the last refresh.
    static constexpr int ExpandWaitDelay = 300;
    // The divider between editor and results stays this far from the top, and this far
    // above the bottom; results this high or lower count as collapsed.
    static constexpr int MinimumDividerPosition = 100;
    static constexpr int CollapsedResultsHeight = 30;
    // The editor is highlighted again this long after the divider stopped moving.
    static constexpr int SplitViewResizeDelay = 200;
    // The editor takes the focus this long after focusQuery.
    static constexpr int FocusDelay = 250;
    static inline const QString RunQueryMenuTitle = QStringLiteral("Run query");
    static inline const QString CancelQueryMenuTitle = QStringLiteral("Cancel query");

    explicit QueryTabViewController(QWidget* parent = nullptr);
    ~QueryTabViewController() override;

    // -- Connection ----------------------------------------------------------------------
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> dbc() const { return TabViewController::databaseConnectionDetails(); }
    // Stores a copy, builds a new highlighter for its dialect, refreshes the server and
    // database button and, for a connection other than the one stored, asks for its names.
    void setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details) override;
    using TabViewController::databaseConnectionDetails;
    // The results area's question: the tab's connection.
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetails() override { return dbc(); }

    // Not owned: the workspace window, which clears it before going away.
    [[nodiscard]] QueryTabViewControllerDelegate* serverDelegate() const { return m_serverDelegate; }
    void setServerDelegate(QueryTabViewControllerDelegate* delegate) { m_serverDelegate = delegate; }

    // -- Appearance ----------------------------------------------------------------------
    void applicationPreferencesChanged();
    void updateQueryTextViewDetails();
    // The names of the connection described by `description` changed.
    void autoCompleteUpdated(const QString& description);
    // "Cancel" while running; "Run selected" with a selection (unchanged while the
    // completion list shows); else "Run current" or "Run all" by the execution style.
    void updateExecuteButtonTitle();
    // Hides the history and favourites buttons while the server and database button
    // overlaps them, and that button while it overlaps the execute button.
    void updateButtonVisbility();
    // Whether two button frames overlap; an overlap at x = 0 counts.
    [[nodiscard]] static bool framesOverlap(const QRect& frame, const QRect& other);

    // -- Focus ---------------------------------------------------------------------------
    void focusQuery() override;
    void hasLostFocus() override;
    void hasReceivedFocus() override;
    [[nodiscard]] bool isQueryFirstResponder() const;

    // -- Results area --------------------------------------------------------------------
    [[nodiscard]] bool areResultsVisible() const;
    void collapseResults() override;
    void expandResults() override;
    void toggleResults();
    void queryTabResultsViewControllerRequrestsHighlightRange(QueryTabResultsViewController* controller,
                                                               VTRange range) override;
    void horizontalRuler(VTHorizontalResizer* resizer, QPointF point) override;
    // A link of the editor: a range value is selected (true), anything else is not ours.
    bool textViewClickedOnLink(const QVariant& link);
    // The divider's limits: 100 from the top, 30 above the bottom.
    [[nodiscard]] int splitViewConstrainMinCoordinate(int proposedMinimum, int dividerIndex) const;
    [[nodiscard]] int splitViewConstrainMaxCoordinate(int proposedMaximum, int dividerIndex) const;
    // Puts the divider at `position` within its limits, as a drag does.
    void moveDivider(int position);
    [[nodiscard]] int dividerPosition() const;

    // -- Editor --------------------------------------------------------------------------
    [[nodiscard]] QString currentQuery() const;
    [[nodiscard]] QString currentSQL() const { return currentQuery(); }
    // Replaces the editor text on the main thread, later.
    void setCurrentQuery(const QString& text) override;
    // Replaces the whole text (or `range` of it) as one undoable change where the editor
    // allows it, else sets it outright (a read-only editor).
    void doSetCurrentQuery(const QString& text);
    void doSetCurrentQuery(const QString& text, VTRange range);
    void setQueryAndSelectAll(const QString& text);
    // Fills the editor through `loader`; with `executeOnQueryLoaded` the text runs at once
    // (and that run is not recorded in the history). A failed load gives the editor back
    // and ends the tab's busy mark.
    void setQueryLoader(const std::shared_ptr<VTQueryLoader>& loader, bool executeOnQueryLoaded) override;
    void onCommentUncomment() override;
    void onFormatQuery() override;
    void onUppercaseText() override;
    void onLowercaseText() override;
    void textDidEndEditing();

    // -- Server and database picker ------------------------------------------------------
    void showServerDatabaseSelector();
    [[nodiscard]] QueryTabServerPicker* serverPicker() const { return m_serverPicker; }

    // -- Run -----------------------------------------------------------------------------
    // Starts a run, or cancels the running one.
    void onExecute() override;
    void cancelExecution();
    // The statements a run would execute now.
    [[nodiscard]] QList<VTQueryDetails> getQueriesToExecute() const;
    [[nodiscard]] QueryStatementChoice::EditorSnapshot editorSnapshot() const;
    // The progress tick; a tick still at work makes the next one skip.
    void updateResults();
    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    [[nodiscard]] bool isTickInProgress() const { return m_runDisplay->isTickInProgress(); }
    [[nodiscard]] std::shared_ptr<VTDatabaseResultSetHelper> resultSetHelper() const { return m_runDisplay->resultSetHelper(); }
    [[nodiscard]] QueryTabRunner* runner() const { return m_runner; }

    // -- Editor services -----------------------------------------------------------------
    // Records a run text in the connection's history.
    void addQueryToHistory(const QString& text);
    [[nodiscard]] const QueryTabHistory& history() const { return m_history; }
    // Opens the history popover under the history button.
    void showHistory();
    [[nodiscard]] VTPopover* historyPopover() const;
    void queryHistoryViewControllerRestoreQuery(VTQueryHistoryViewController* controller, const QString& query) override;
    void queryHistoryViewControllerRestoreAndExecuteQuery(VTQueryHistoryViewController* controller,
                                                          const QString& query) override;
    void queryHistoryViewControllerInsertOrReplace(VTQueryHistoryViewController* controller,
                                                   const QString& query) override;
    void queryHistoryViewControllerClosePopover(VTQueryHistoryViewController* controller) override;
    [[nodiscard]] bool respondsToRestoreQueryInNewTab() const override { return true; }
    void queryHistoryViewControllerRestoreQueryInNewTab(VTQueryHistoryViewController* controller,
                                                        const QString& query) override;
    [[nodiscard]] QueryTabRecoveryFile* recoveryFile() const { return m_recoveryFile; }
    [[nodiscard]] QueryTabQueryLoading* queryLoading() const { return m_loading; }
    // The text changed: the recovery file follows a moment later.
    void scheduleRecoverySave();
    // Deletes the tab's recovery file, when it has one.
    void removeRecoveryFile();

    // The document closes: cancels a running query without waiting for it, removes the
    // recovery file and lets go of the editor, the results and the observers.
    void cleanup() override;
    [[nodiscard]] bool isCleanedUp() const { return m_closed; }

    // -- Parts, for the workspace and tests ----------------------------------------------
    [[nodiscard]] VTTextView* queryTextView() const { return m_queryTextView; }
    [[nodiscard]] QSplitter* mainSplitView() const { return m_mainSplitView; }
    [[nodiscard]] QWidget* resultsView() const { return m_resultsView; }
    [[nodiscard]] QPushButton* executeButton() const { return m_executeButton; }
    [[nodiscard]] QToolButton* serverAndDatabasePopupButton() const { return m_serverAndDatabasePopupButton; }
    [[nodiscard]] QToolButton* historyButton() const { return m_historyButton; }
    [[nodiscard]] QToolButton* favoriteButton() const { return m_favoriteButton; }
    [[nodiscard]] QMenu* favoriteQueryMenu() const;
    [[nodiscard]] QAction* favoriteAddCurrentMenuItem() const;
    [[nodiscard]] QAction* favoriteSeperatorMenuItem() const;
    [[nodiscard]] QueryTabFavoritesMenu* favoritesMenu() const { return m_favoritesMenu; }
    [[nodiscard]] VTQueryStatusLine* recordCountTextField() const { return m_recordCountTextField; }
    [[nodiscard]] QueryTabResultsViewController* queryTabResultsViewController() const
    {
        return m_queryTabResultsViewController;
    }
    [[nodiscard]] VTTextViewCompletionDelegateHelper* completionHelper() const { return m_completionHelper.get(); }

signals:
    // A run has ended and its end step is done.
    void executionFinished(bool failed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The alert sound of a range that leads nowhere.
    virtual void beep();

private:
    void loadView();
    void layoutBar();
    void removeObservers();
    void textDidChange();
    void splitterMoved(int position, int index);
    void splitViewDidResizeSubviews();
    void setResultsHeightForDivider(int position);
    void setMenuTitle(const QString& title);
    void finishExecution(const std::shared_ptr<QueryTabRunner::Run>& run, const VTError& error);
    [[nodiscard]] VTTextView* editor() const { return m_queryTextView; }

    QPointer<VTTextView> m_queryTextView;
    QPointer<QSplitter> m_mainSplitView;
    QPointer<QWidget> m_resultsView;
    QPointer<QWidget> m_bar;
    QPointer<QPushButton> m_executeButton;
    QPointer<QToolButton> m_serverAndDatabasePopupButton;
    QPointer<QToolButton> m_historyButton;
    QPointer<QToolButton> m_favoriteButton;
    QPointer<QueryTabFavoritesMenu> m_favoritesMenu;
    QPointer<QueryTabEditorText> m_editorText;
    QueryTabHistory m_history;
    QueryTabHistoryPopover* m_historyPopover = nullptr;
    QPointer<QueryTabQueryLoading> m_loading;
    QueryTabRecoveryFile* m_recoveryFile = nullptr;
    QPointer<VTQueryStatusLine> m_recordCountTextField;
    QPointer<QueryTabResultsViewController> m_queryTabResultsViewController;
    QueryTabViewControllerDelegate* m_serverDelegate = nullptr;
    QueryTabServerPicker* m_serverPicker = nullptr;
    std::unique_ptr<VTTextViewCompletionDelegateHelper> m_completionHelper;

    // Run state, main thread only.
    bool m_isRunning = false;
    bool m_closed = false;
    QueryRunDisplay* m_runDisplay = nullptr;
    // The run that opened the results area; its end waits for the opening.
    std::shared_ptr<QueryTabRunner::Run> m_runThatOpenedResults;
    // The tab's connection when the latest run started: the run's copy is adopted at its
    // end only while the tab still has it.
    std::shared_ptr<DatabaseConnectionDetails> m_detailsAtRunStart;
    QueryTabRunner* m_runner = nullptr;
};
