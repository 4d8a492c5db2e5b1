#pragma once

#include "QueryHistoryDelegate.h"
#include "QueryRunDisplay.h"
#include "QueryStatementChoice.h"
#include "QueryTabEditorText.h"
#include "QueryTabFavoritesMenu.h"
#include "QueryTabHistory.h"
#include "QueryTabHistoryPopover.h"
#include "QueryTabResultsViewController.h"
#include "QueryTabResultsViewControllerDelegate.h"
#include "QueryTabRunner.h"
#include "SQLiteDocumentViewController.h"
#include "VTError.h"
#include "VTPopover.h"
#include "VTQueryDetails.h"
#include "VTQueryFavoriteDesignerWindowController.h"
#include "VTQueryHistoryViewController.h"
#include "VTQueryStatusLine.h"
#include "VTRange.h"
#include "VTTextView.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QString>
#include <QToolButton>

#include <memory>

class VTDatabaseResultSetHelper;
class VTQuerySplitter;
class VTTextViewCompletionDelegateHelper;

// The Query tab: the SQL editor above the results of its last run, with the Execute
// button and the status line between them.
//
// A run executes every statement of the selection, or with nothing selected every
// statement of the editor text or, by the execution-style preference, the one at the
// caret. The editor's text and selection are copied on the main thread when the run
// starts; the statements are chosen from that copy and run one after another on the
// tab's own serial queue, through the connection pool and the SQLite client, while the
// display is kept awake. Once a second
// the status line shows the progress and the results area picks up the new records. At
// the end the status line tells the outcome, the positions an error names are
// underlined in the editor and, when a statement may have changed data or the schema,
// the document counts as edited and reads its schema again. Execute turns into Cancel
// while a run goes on; a cancelled run interrupts the statement that is running.
//
// Threads: the queue never touches a widget. The end of a run is queued to the main
// thread, where the widgets change.
//
// The editor side: the typed text is kept per database file in the user defaults (under
// the connection's description, two seconds behind the typing, up to 49,999
// characters) and comes back when the file is opened again; with the "current
// statement" execution style the statement at the caret is marked, re-splitting only
// around the latest edit; every run is recorded at the front of the file's query
// history (at most 100 entries), which the history popover browses; the favourites menu
// inserts favourite queries and opens the favourites sheet; the split between the
// editor and the results keeps the editor at least 100 points high.
class SQLiteQueryViewController : public SQLiteDocumentViewController,
                                  public QueryTabResultsViewControllerDelegate,
                                  public QueryHistoryDelegate
{
    Q_OBJECT
public:
    static inline const QString QueryExecutionQueueLabel = QueryTabRunner::QueryExecutionQueueLabel;
    // How high the results pane is at least when it shows only its bar.
    static constexpr int CollapsedResultsHeight = 29;
    // The editor text is cached up to this length, this long after the last edit.
    static constexpr qsizetype CachedQueryLengthLimit = 49'999;
    static constexpr int CachedQueryDelay = 2000;
    // After an edit, the whole text is split again this long after the last selection
    // change.
    static constexpr int EntireQuerySelectionDelay = 100;
    // The editor is highlighted again this long after the divider stopped moving.
    static constexpr int SplitViewResizeDelay = 200;
    // How far the divider may be dragged: this far from the top at least, and this far
    // above the bottom of the tab at most.
    static constexpr int MinimumEditorHeight = 100;
    static constexpr int MinimumResultsDragHeight = 61;

    // What a run takes from the editor: its text, its selection and the execution
    // style in force.
    using EditorSnapshot = QueryStatementChoice::EditorSnapshot;

    explicit SQLiteQueryViewController(QObject* parent = nullptr);
    ~SQLiteQueryViewController() override;

    // Asks for the document's names for completion at once; the editor is set up for the
    // document once the view is made.
    void setDocument(SQLiteDocument* document) override;
    // Puts the cached text of the document's file into the editor (the empty text when
    // there is none).
    void restoredFromVersions() override;

    // -- Commands of the document ----------------------------------------------------
    // The editor takes the keyboard focus; the first time, the results pane closes.
    virtual void focusQuery();
    // Starts a run, or cancels the running one.
    virtual void onExecute();
    virtual void onCommentUncomment();
    virtual void onFormatQuery();
    // The selected text of the editor in capitals, or in small letters.
    virtual void onUppercaseText();
    virtual void onLowercaseText();
    // The go-to-line sheet of the editor.
    virtual void onGoToLine();
    virtual void onHistory() { onHistoryButton(); }
    // Hides the results when they show, shows them when hidden.
    virtual void onToggleResults();
    // Whether the editor has the keyboard focus.
    [[nodiscard]] virtual bool isQueryFirstResponder() const;

    // Interrupts the running statement; the run then ends as failed.
    void cancelExecution();
    void hasReceivedFocus() { updateButtonVisbility(); }
    void hasLostFocus() {}

    // -- The editor text -------------------------------------------------------------
    [[nodiscard]] QString currentQuery() const;
    [[nodiscard]] QString currentSQL() const { return currentQuery(); }
    // Replaces the editor text on the main thread, later; callable from any thread.
    void setCurrentQuery(const QString& text);
    // Replaces the whole text, or `range` of it, as one undoable change where the editor
    // allows it (a null text counts as empty), then marks the statement at the caret
    // afresh.
    void doSetCurrentQuery(const QString& text);
    void doSetCurrentQuery(const QString& text, VTRange range);
    void setQueryAndSelectAll(const QString& text);
    // Stores `text` as the cached editor text of the connection, when it is short enough.
    void updateCachedQuery(const QString& text);
    // The key of the cached text: the connection's description; empty without a document.
    [[nodiscard]] QString cachedQueryKey();

    // -- Current statement -----------------------------------------------------------
    void textViewDidChangeSelection();
    // Splits the text again (around `editedRange` when a previous split is known) and
    // marks the statement the caret at `startIndex` stands for. Style 1 only.
    void queryForSelectionRange(VTRange editedRange, qsizetype startIndex);
    // Forgets the previous split and splits the whole text.
    void updateEntireQuerySelectionRange();
    [[nodiscard]] const QList<VTQueryDetails>& currentQueryMetadata() const;

    // -- History ---------------------------------------------------------------------
    // "HistoryQueries-" and the connection's description; empty without a document.
    [[nodiscard]] QString historyKeyForCurrentConnection();
    // Records a run text at the front of the history: trimmed, earlier entries of the
    // same text (ignoring case) dropped, at most 100 entries kept.
    void addQueryToHistory(const QString& text);
    // Opens the history popover under the history button (a new one each time).
    void onHistoryButton();
    void showHistory();
    void queryHistoryViewControllerRestoreQuery(VTQueryHistoryViewController* controller, const QString& query) override;
    void queryHistoryViewControllerRestoreAndExecuteQuery(VTQueryHistoryViewController* controller,
                                                          const QString& query) override;
    void queryHistoryViewControllerInsertOrReplace(VTQueryHistoryViewController* controller,
                                                   const QString& query) override;
    void queryHistoryViewControllerClosePopover(VTQueryHistoryViewController* controller) override;
    [[nodiscard]] VTPopover* historyPopover() const { return m_historyPopoverService->historyPopover(); }
    [[nodiscard]] VTQueryHistoryViewController* queryHistoryViewController() const
    {
        return m_historyPopoverService->queryHistoryViewController();
    }

    // -- Favourites ------------------------------------------------------------------
    // The four fixed items, then one item per stored favourite; run as the menu opens and
    // after the favourites sheet stored a list.
    void updateFavoritesMenu();
    // Replaces the editor text with the favourite's SQL (one undoable change).
    void onFavoriteItem(QAction* item);
    // The favourites sheet with the statements a run would execute now as a new
    // favourite; nothing when there is no statement.
    void onAddCurrentAsFavorites();
    void onEditFavorites();
    [[nodiscard]] VTQueryFavoriteDesignerWindowController* favoriteDesignerWindowController() const
    {
        return m_favoritesMenu ? m_favoritesMenu->favoriteDesignerWindowController() : nullptr;
    }

    // -- Choosing the statements -----------------------------------------------------
    // The statements a run would execute now.
    [[nodiscard]] QList<VTQueryDetails> getQueriesToExecute();
    [[nodiscard]] EditorSnapshot editorSnapshot() const;
    // The statements of `snapshot` a run executes: those of the selection when there is
    // one, else all of the text (style 0) or the one at the caret (style 1). Ranges and
    // line offsets refer to the whole text. Any thread.
    [[nodiscard]] static QList<VTQueryDetails> queriesToExecute(const EditorSnapshot& snapshot,
                                                                const DatabaseConnectionDetails& details)
    {
        return QueryStatementChoice::queriesToExecute(snapshot, details);
    }
    // The one statement of `queries` that the caret at `caret` of a text of `textLength`
    // characters stands for; -1 for none.
    [[nodiscard]] static qsizetype statementIndexAtCaret(const QList<VTQueryDetails>& queries, qsizetype caret,
                                                         qsizetype textLength)
    {
        return QueryStatementChoice::statementIndexAtCaret(queries, caret, textLength);
    }

    // -- Progress and state ----------------------------------------------------------
    // The progress tick; a tick still at work makes the next one skip.
    void updateResults();
    void updateExecuteButtonTitle();
    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    [[nodiscard]] bool isTickInProgress() const { return m_runDisplay && m_runDisplay->isTickInProgress(); }
    // The records of the current (or last) run.
    [[nodiscard]] std::shared_ptr<VTDatabaseResultSetHelper> resultSetHelper() const
    {
        return m_runDisplay ? m_runDisplay->resultSetHelper() : nullptr;
    }
    [[nodiscard]] quint64 totalQueriesToExecute() const
    {
        return m_runner->currentRun() ? m_runner->currentRun()->totalQueriesToExecute.load() : 0;
    }
    // The statement the run is at, counted from 1: the client reports each one as it
    // starts.
    [[nodiscard]] quint64 currentQueryIndex() const
    {
        return m_runner->currentRun() ? m_runner->currentRun()->currentQueryIndex.load() : 0;
    }

    // A new connection-details object of the document each time; none without a
    // document.
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetails() override;
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> dbc() { return databaseConnectionDetails(); }

    // Cancels a run that goes on and waits for it to stop, then lets go of the editor,
    // the results and the observers. The document calls it before it closes its
    // database.
    void close();

    // -- The results area's delegate -------------------------------------------------
    void collapseResults() override;
    void expandResults() override;
    [[nodiscard]] bool areResultsVisible() const;
    void queryTabResultsViewControllerRequrestsHighlightRange(QueryTabResultsViewController* controller,
                                                               VTRange range) override;
    void horizontalRuler(VTHorizontalResizer* resizer, QPointF point) override;
    // The limits of a drag of the divider: the editor keeps 100 points, the results 61
    // points of the tab's height.
    [[nodiscard]] int splitViewConstrainMinCoordinate(int proposedMinimum, int dividerIndex) const;
    [[nodiscard]] int splitViewConstrainMaxCoordinate(int proposedMaximum, int dividerIndex) const;
    // Hides a toolbar button that its right-hand neighbour would overlap, and shows it
    // again once there is room.
    void updateButtonVisbility();

    // -- Parts, for the document and tests -------------------------------------------
    [[nodiscard]] VTTextView* queryTextView() const { return m_queryTextView; }
    [[nodiscard]] QPushButton* executeButton() const { return m_executeButton; }
    [[nodiscard]] QToolButton* historyButton() const { return m_historyButton; }
    [[nodiscard]] QToolButton* favoriteButton() const { return m_favoriteButton; }
    [[nodiscard]] QToolButton* serverAndDatabasePopupButton() const { return m_serverAndDatabasePopupButton; }
    [[nodiscard]] QAction* favoriteAddCurrentMenuItem() const
    {
        return m_favoritesMenu ? m_favoritesMenu->favoriteAddCurrentMenuItem() : nullptr;
    }
    [[nodiscard]] QAction* favoriteEditMenuItem() const
    {
        return m_favoritesMenu ? m_favoritesMenu->favoriteEditMenuItem() : nullptr;
    }
    [[nodiscard]] QAction* favoriteSeperatorMenuItem() const
    {
        return m_favoritesMenu ? m_favoritesMenu->favoriteSeperatorMenuItem() : nullptr;
    }
    [[nodiscard]] QMenu* favoriteQueryMenu() const { return m_favoritesMenu ? m_favoritesMenu->favoriteQueryMenu() : nullptr; }
    [[nodiscard]] VTQueryStatusLine* recordCountTextField() const { return m_recordCountTextField; }
    [[nodiscard]] QueryTabResultsViewController* queryTabResultsViewController() const
    {
        return m_queryTabResultsViewController;
    }
    [[nodiscard]] QSplitter* mainSplitView() const { return m_mainSplitView; }
    [[nodiscard]] VTTextViewCompletionDelegateHelper* completionHelper() const { return m_completionHelper.get(); }

signals:
    // A run has ended: its status line, error marks and schema reload are in place.
    void executionFinished(bool failed);

protected:
    QWidget* loadView() override;
    // Sets the editor up for the document and puts the cached text in it.
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The alert sound of a link that leads nowhere.
    virtual void beep();

private:
    void finishExecution(const std::shared_ptr<QueryTabRunner::Run>& run, const VTError& error);
    // The editor marks itself as the document's and colours the document's names.
    void setUpEditor(SQLiteDocument& document, const std::shared_ptr<DatabaseConnectionDetails>& details);
    void applicationPreferencesChanged();
    void updateQueryTextViewDetails();
    void textDidChange();
    void splitViewDidResizeSubviews();
    void splitViewFinishedResizing();
    void splitterMoved(int position, int index);
    // The favourites sheet on `favorites`, with `added` as a new favourite when given.
    void beginFavoritesSheet(const QString& added);
    void closeHistoryPopover();
    void setResultsPaneHeight(int editorHeight);
    [[nodiscard]] int collapsedResultsHeight() const;

    QPointer<VTTextView> m_queryTextView;
    QPointer<QSplitter> m_mainSplitView;
    QPointer<QWidget> m_resultsView;
    QPointer<QPushButton> m_executeButton;
    QPointer<QToolButton> m_historyButton;
    QPointer<QToolButton> m_favoriteButton;
    QPointer<QToolButton> m_serverAndDatabasePopupButton;
    QPointer<QueryTabFavoritesMenu> m_favoritesMenu;
    QPointer<VTQueryStatusLine> m_recordCountTextField;
    QPointer<QueryTabResultsViewController> m_queryTabResultsViewController;

    bool m_isRunning = false;
    bool m_isFirstFocus = true;
    // The editor text and the statement at the caret; the connection's query history.
    QPointer<QueryTabEditorText> m_editorText;
    QueryTabHistory m_history;
    bool m_closed = false;
    // What a run shows in the tab's widgets; made with the view.
    QPointer<QueryRunDisplay> m_runDisplay;

    // The editor's completions and the highlighter's names.
    std::unique_ptr<VTTextViewCompletionDelegateHelper> m_completionHelper;
    // Made with the tab, after the completion helper its popovers use.
    QueryTabHistoryPopover* m_historyPopoverService = nullptr;
    QPointer<SQLiteDocument> m_completionDocument;
    // The runs on the tab's own queue; the current run tells a late step of an earlier run
    // from the current one. Declared last: destroyed first, so no hook outlives the
    // members it uses.
    std::unique_ptr<QueryTabRunner> m_runner;
};
