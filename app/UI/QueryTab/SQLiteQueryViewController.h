#pragma once

#include "QueryTabResultsViewController.h"
#include "QueryTabResultsViewControllerDelegate.h"
#include "SQLiteDocumentViewController.h"
#include "VTError.h"
#include "VTQueryDetails.h"
#include "VTQueryStatusLine.h"
#include "VTRange.h"
#include "VTTextView.h"

#include <QAction>
#include <QElapsedTimer>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSplitter>
#include <QString>
#include <QToolButton>

#include <atomic>
#include <memory>
#include <mutex>

class QTimer;
class VTDatabaseClient;
class VTDatabaseResultSetHelper;
class VTDispatchQueue;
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
class SQLiteQueryViewController : public SQLiteDocumentViewController, public QueryTabResultsViewControllerDelegate
{
    Q_OBJECT
public:
    static inline const QString QueryExecutionQueueLabel = QStringLiteral("com.veltrano.tabulo.queryexecution");
    // The progress tick of a run.
    static constexpr int UpdateResultsInterval = 1000;
    // Execute, history and favourites come back this long after a run ended.
    static constexpr int ButtonsReenableDelay = 500;
    // How high the results pane is at least when it shows only its bar.
    static constexpr int CollapsedResultsHeight = 29;
    // The editor's error marks.
    static constexpr int ErrorUnderlineStyle = 15;

    // What a run takes from the editor: its text, its selection and the execution
    // style in force.
    struct EditorSnapshot
    {
        QString text;
        VTRange selection;
        quint64 executionStyle = 0;
    };

    explicit SQLiteQueryViewController(QObject* parent = nullptr);
    ~SQLiteQueryViewController() override;

    void setDocument(SQLiteDocument* document) override;

    // -- Commands of the document ----------------------------------------------------
    // The editor takes the keyboard focus; the first time, the results pane closes.
    virtual void focusQuery();
    // Starts a run, or cancels the running one.
    virtual void onExecute();
    virtual void onCommentUncomment();
    virtual void onFormatQuery();
    // The query history comes with its own popover; until then the command does nothing.
    virtual void onHistory() {}
    // Only writes a log line: the results pane has its own disclosure button.
    virtual void onToggleResults();
    // Whether the editor has the keyboard focus.
    [[nodiscard]] virtual bool isQueryFirstResponder() const;

    // Interrupts the running statement; the run then ends as failed.
    void cancelExecution();

    // -- Choosing the statements -----------------------------------------------------
    // The statements a run would execute now.
    [[nodiscard]] QList<VTQueryDetails> getQueriesToExecute();
    [[nodiscard]] EditorSnapshot editorSnapshot() const;
    // The statements of `snapshot` a run executes: those of the selection when there is
    // one, else all of the text (style 0) or the one at the caret (style 1). Ranges and
    // line offsets refer to the whole text. Any thread.
    [[nodiscard]] static QList<VTQueryDetails> queriesToExecute(const EditorSnapshot& snapshot,
                                                                const DatabaseConnectionDetails& details);
    // The one statement of `queries` that the caret at `caret` of a text of `textLength`
    // characters stands for; -1 for none.
    [[nodiscard]] static qsizetype statementIndexAtCaret(const QList<VTQueryDetails>& queries, qsizetype caret,
                                                         qsizetype textLength);

    // -- Progress and state ----------------------------------------------------------
    // The progress tick; a tick still at work makes the next one skip.
    void updateResults();
    void updateExecuteButtonTitle();
    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    [[nodiscard]] bool isTickInProgress() const { return m_uiUpdateSemaphore.available() == 0; }
    // The records of the current (or last) run.
    [[nodiscard]] std::shared_ptr<VTDatabaseResultSetHelper> resultSetHelper() const { return m_resultSetHelper; }
    [[nodiscard]] quint64 totalQueriesToExecute() const { return m_totalQueriesToExecute.load(); }
    // The statement the run is at, counted from 1: the client reports each one as it
    // starts.
    [[nodiscard]] quint64 currentQueryIndex() const { return m_currentQueryIndex.load(); }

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

    // -- Parts, for the document and tests -------------------------------------------
    [[nodiscard]] VTTextView* queryTextView() const { return m_queryTextView; }
    [[nodiscard]] QPushButton* executeButton() const { return m_executeButton; }
    [[nodiscard]] QToolButton* historyButton() const { return m_historyButton; }
    [[nodiscard]] QToolButton* favoriteButton() const { return m_favoriteButton; }
    [[nodiscard]] QToolButton* serverAndDatabasePopupButton() const { return m_serverAndDatabasePopupButton; }
    [[nodiscard]] QAction* favoriteAddCurrentMenuItem() const { return m_favoriteAddCurrentMenuItem; }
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Run;

    // The body of a run, on the execution queue: the statements through the pool and
    // the client. Answers whether the run reported an error.
    bool beginExecute(const Run& run, VTError* error);
    void finishExecution(const std::shared_ptr<Run>& run, const VTError& error);
    // Interrupts the statement of the latest run, or keeps that run from starting.
    void interruptRun();
    void applicationPreferencesChanged();
    void updateQueryTextViewDetails();
    void textDidChange();
    void splitViewDidResizeSubviews();
    void setResultsPaneHeight(int editorHeight);
    [[nodiscard]] int collapsedResultsHeight() const;
    void showNoConnectionAlert();

    QPointer<VTTextView> m_queryTextView;
    QPointer<QSplitter> m_mainSplitView;
    QPointer<QWidget> m_resultsView;
    QPointer<QPushButton> m_executeButton;
    QPointer<QToolButton> m_historyButton;
    QPointer<QToolButton> m_favoriteButton;
    QPointer<QToolButton> m_serverAndDatabasePopupButton;
    QPointer<QMenu> m_favoriteQueryMenu;
    QPointer<QAction> m_favoriteAddCurrentMenuItem;
    QPointer<VTQueryStatusLine> m_recordCountTextField;
    QPointer<QueryTabResultsViewController> m_queryTabResultsViewController;

    bool m_isRunning = false;
    bool m_isFirstFocus = true;
    bool m_closed = false;
    QSemaphore m_uiUpdateSemaphore{1};
    QTimer* m_updateResultsTimer = nullptr;
    QElapsedTimer m_startTime;
    std::shared_ptr<VTDatabaseResultSetHelper> m_resultSetHelper;
    std::atomic<quint64> m_totalQueriesToExecute{0};
    std::atomic<quint64> m_currentQueryIndex{0};
    // The run going on, or the last one; its number tells a late step of an earlier
    // run from the current one.
    std::shared_ptr<Run> m_run;
    quint64 m_runGeneration = 0;

    // The client the pool handed the latest run, and whether that run was cancelled
    // (also before it had a client). Shared with the execution queue.
    std::mutex m_clientMutex;
    std::shared_ptr<VTDatabaseClient> m_currentClient;
    quint64 m_cancelledGeneration = 0;

    // The editor's completions and the highlighter's names.
    std::unique_ptr<VTTextViewCompletionDelegateHelper> m_completionHelper;
    QPointer<SQLiteDocument> m_completionDocument;
    // Declared last: destroyed first, so no run outlives the members it uses.
    std::unique_ptr<VTDispatchQueue> m_queryExecutionQueue;
};
