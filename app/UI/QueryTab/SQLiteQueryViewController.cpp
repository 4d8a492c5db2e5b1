/*
 * Runs one query tab of a document: an editor and its toolbar above, the results below. Execute
 * takes a snapshot of the editor on the main thread and gives it to the runner, whose hook brings
 * the end back to finishExecution(), while the run display keeps buttons and messages in step. The
 * view is built on demand, so commands call view() first and callbacks check that their widgets
 * exist. m_isRunning decides whether Execute starts or cancels, and m_closed, set once by close(),
 * turns late work away. The connection's description is the key for both the cached text and the
 * history.
 */
#include "SQLiteQueryViewController.h"
#include "AppLog.h"

#include "AutocompleteHelper.h"
#include "CoderTheme.h"
#include "DatabaseConnectionDetails.h"
#include "QueryTabEditorText.h"
#include "QueryTabFavoritesMenu.h"
#include "QueryTabHistoryPopover.h"
#include "QueryTabResultsViewController.h"
#include "QueryTabRunner.h"
#include "SQLHighlighter.h"
#include "SQLiteClient.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDocument.h"
#include "VTAssert.h"
#include "VTDatabaseClient.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTDebounce.h"
#include "VTDispatch.h"
#include "VTFormat.h"
#include "VTNotificationCenter.h"
#include "VTPopover.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTQueryHistoryViewController.h"
#include "VTQuerySplitter.h"
#include "VTQueryStatusLine.h"
#include "VTTextView.h"
#include "VTTextViewCompletionDelegateHelper.h"
#include "VTUserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include <algorithm>

using AppLog::logInfo;


// The completion helper, the history popover and the runner are made here and not in loadView(),
// so that close() can use them even if the tab was never shown.
SQLiteQueryViewController::SQLiteQueryViewController(QObject* parent)
    : SQLiteDocumentViewController(parent)
    , m_completionHelper(std::make_unique<VTTextViewCompletionDelegateHelper>())
    , m_historyPopoverService(new QueryTabHistoryPopover(this))
{
    QueryTabRunner::Hooks hooks;
    hooks.addQueryToHistory = [this](const QString& text) { addQueryToHistory(text); };
    hooks.finished = [this](const std::shared_ptr<QueryTabRunner::Run>& run, const VTError& error) {
        finishExecution(run, error);
    };
    // A cancelled run reports the same error as an interrupted connection, so both look alike to
    // finishExecution().
    hooks.cancelledError = [] { return SQLiteConnection::interruptedError(); };
    hooks.logName = QStringLiteral("SQLiteQueryViewController");
    m_runner = std::make_unique<QueryTabRunner>(std::move(hooks));
    // Registered under this object as owner; close() removes the observer by the same owner.
    VTNotificationCenter::defaultCenter().addObserver(
        VTPreferencesDelegateHelper::notificationName(), [this](const VTNotification&) { applicationPreferencesChanged(); },
        nullptr, this);
}

SQLiteQueryViewController::~SQLiteQueryViewController()
{
    // The hooks and the posted work point at this object, so the run must be over before the
    // members go. After an earlier close() this returns at once.
    close();
    logInfo(QStringLiteral("QueryTabViewController dealloc"));
}

// ---------------------------------------------------------------------------------
// The view

QWidget* SQLiteQueryViewController::loadView()
{
    // The order of construction matters below: the favourites menu needs the editor, the results'
    // minimum height needs the results controller, and the run display needs nearly every widget.
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_mainSplitView = new QSplitter(Qt::Vertical, view);
    // A drag can then shrink a pane only to its minimum height and not to nothing, which keeps the
    // results' bar within reach.
    m_mainSplitView->setChildrenCollapsible(false);
    m_mainSplitView->setHandleWidth(4);
    layout->addWidget(m_mainSplitView);

    auto* editorPane = new QWidget(m_mainSplitView);
    auto* editorLayout = new QVBoxLayout(editorPane);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    m_queryTextView = new VTTextView(editorPane);
    m_queryTextView->setObjectName(QStringLiteral("queryTextView"));
    editorLayout->addWidget(m_queryTextView, 1);

    auto* bar = new QWidget(editorPane);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 3, 6, 3);
    barLayout->setSpacing(6);
    // The connection button has nothing to offer in a window of one database file: it
    // stays out of sight.
    m_serverAndDatabasePopupButton = new QToolButton(bar);
    m_serverAndDatabasePopupButton->hide();
    m_historyButton = new QToolButton(bar);
    m_historyButton->setObjectName(QStringLiteral("historyButton"));
    m_historyButton->setText(tr("History"));
    m_historyButton->setToolTip(tr("Queries run on this database"));
    connect(m_historyButton, &QToolButton::clicked, this, &SQLiteQueryViewController::onHistoryButton);
    m_favoriteButton = new QToolButton(bar);
    m_favoriteButton->setObjectName(QStringLiteral("favoriteButton"));
    m_favoriteButton->setText(tr("Favorites"));
    m_favoriteButton->setPopupMode(QToolButton::InstantPopup);
    // The menu gets functions instead of values, so connection and text are looked up when they
    // are needed. Both may change after the menu is made.
    m_favoritesMenu = new QueryTabFavoritesMenu(
        m_queryTextView, [this] { return databaseConnectionDetails(); },
        [this] { return QueryTabFavoritesMenu::favoriteTextForQueries(currentQuery(), getQueriesToExecute()); },
        m_favoriteButton, this);
    m_favoriteButton->setMenu(m_favoritesMenu->favoriteQueryMenu());
    m_recordCountTextField = new VTQueryStatusLine(bar);
    m_executeButton = new QPushButton(tr("Execute all"), bar);
    m_executeButton->setObjectName(QStringLiteral("executeButton"));
    // Neither default nor auto-default: in a dialog, Return could otherwise press the button and
    // start a run.
    m_executeButton->setDefault(false);
    m_executeButton->setAutoDefault(false);
    connect(m_executeButton, &QPushButton::clicked, this, [this] { onExecute(); });
    barLayout->addWidget(m_historyButton);
    barLayout->addWidget(m_favoriteButton);
    barLayout->addWidget(m_recordCountTextField, 1);
    barLayout->addWidget(m_serverAndDatabasePopupButton);
    barLayout->addWidget(m_executeButton);
    editorLayout->addWidget(bar);

    m_resultsView = new QWidget(m_mainSplitView);
    auto* resultsLayout = new QVBoxLayout(m_resultsView);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_queryTabResultsViewController = new QueryTabResultsViewController(m_resultsView);
    m_queryTabResultsViewController->setDelegate(this);
    // A result grid that changed its table changed the document.
    connect(m_queryTabResultsViewController, &QueryTabResultsViewController::resultsEdited, this, [this] {
        if (SQLiteDocument* owner = document())
            owner->updateChangeCountForced(VTDocument::ChangeDone);
    });
    resultsLayout->addWidget(m_queryTabResultsViewController);
    // collapsedResultsHeight() measures the bar inside the results controller, so this has to come
    // after the controller is made.
    m_resultsView->setMinimumHeight(collapsedResultsHeight());
    m_resultsView->installEventFilter(this);

    // The layout may need more than the constant, for instance with a tall toolbar font; the
    // larger of the two holds.
    editorPane->setMinimumHeight(std::max(editorPane->minimumSizeHint().height(), MinimumEditorHeight));
    // The editor has to be pane 0 and the results pane 1: setResultsPaneHeight() and the stretch
    // factors go by that order.
    m_mainSplitView->addWidget(editorPane);
    m_mainSplitView->addWidget(m_resultsView);
    // When the window grows or shrinks, the editor takes the difference and the results keep their
    // height.
    m_mainSplitView->setStretchFactor(0, 1);
    m_mainSplitView->setStretchFactor(1, 0);
    connect(m_mainSplitView, &QSplitter::splitterMoved, this, &SQLiteQueryViewController::splitterMoved);

    // The editor, set up as every query view sets up its editor: the completion source,
    // the shared switches, then (with the document) the highlighter, its words and the
    // theme.
    if (const CoderTheme::Pointer theme = CoderTheme::currentTheme(); theme && theme->font())
        m_queryTextView->setFont(*theme->font());
    // The editor gets a plain pointer to a helper this object owns; close() takes it back before
    // the helper is destroyed.
    m_queryTextView->setCompletionDelegate(m_completionHelper.get());
    m_queryTextView->setPreferencesDelegate(&VTPreferencesDelegateHelper::sharedInstance());
    connect(m_queryTextView, &QPlainTextEdit::textChanged, this, &SQLiteQueryViewController::textDidChange);
    connect(m_queryTextView, &QPlainTextEdit::selectionChanged, this,
            &SQLiteQueryViewController::updateExecuteButtonTitle);
    // The statement at the caret follows the caret; the Execute title follows both.
    m_editorText = new QueryTabEditorText(m_queryTextView, [this] { return databaseConnectionDetails(); }, this);
    m_editorText->setEntireQuerySelectionDelay(EntireQuerySelectionDelay);
    connect(m_editorText, &QueryTabEditorText::selectionDidChange, this,
            &SQLiteQueryViewController::updateExecuteButtonTitle);
    bar->installEventFilter(this);

    // Both lists are positional, so a widget or title added or moved here must match the order the
    // display expects. It comes last because the widgets it is given must exist by now.
    m_runDisplay = new QueryRunDisplay({m_queryTextView, m_executeButton, m_serverAndDatabasePopupButton,
                                        m_historyButton, m_favoriteButton, m_favoritesMenu->favoriteAddCurrentMenuItem(),
                                        m_recordCountTextField, m_queryTabResultsViewController},
                                       {tr("Execute all"), tr("Execute current"), tr("Execute selected"), tr("Cancel")},
                                       [this] { updateResults(); }, this);
    applicationPreferencesChanged();
    return view;
}

bool SQLiteQueryViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == m_resultsView)
            splitViewDidResizeSubviews();
        // The toolbar's width follows the tab's.
        if (m_executeButton && watched == m_executeButton->parentWidget())
            updateButtonVisbility();
    }
    // The filter only watches. The event goes on, so the two widgets still handle their own
    // resize.
    return SQLiteDocumentViewController::eventFilter(watched, event);
}

// May be called again with the same document. The completion details and the highlighter are then
// renewed, but the completion entries are not requested again and the cached text is not restored,
// so what the user has typed stays.
void SQLiteQueryViewController::setDocument(SQLiteDocument* document)
{
    SQLiteDocumentViewController::setDocument(document);
    if (!document || m_closed)
        return;
    const std::shared_ptr<DatabaseConnectionDetails> details = databaseConnectionDetails();
    m_completionHelper->setDatabaseConnectionDetails(details);
    const bool newDocument = m_completionDocument != document;
    if (newDocument) {
        m_completionDocument = document;
        if (AutocompleteHelper* source = details->sharedAutocompleteHelper())
            source->requestEntriesForDatabaseConnectionDetails(details);
    }
    // The editor is set up when the tab is first shown (viewDidLoad).
    if (!isViewLoaded())
        return;
    setUpEditor(*document, details);
    // Restoring comes after the set-up, so that the text arrives in an editor that already has its
    // highlighter.
    if (newDocument)
        restoredFromVersions();
}

// Document and view may come in either order. When the document was there first, setDocument()
// stopped short of the editor, and the rest of its work is done here.
void SQLiteQueryViewController::viewDidLoad()
{
    SQLiteDocument* owner = document();
    if (!owner || m_closed)
        return;
    setUpEditor(*owner, databaseConnectionDetails());
    restoredFromVersions();
}

void SQLiteQueryViewController::setUpEditor(SQLiteDocument& document,
                                            const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // The document keeps hold of the editor until close() sets it back to null.
    document.setQueryEditor(m_queryTextView);
    // A new highlighter for each schema load, so that the new names are coloured.
    auto* highlighter = new SQLHighlighter(m_queryTextView.data());
    highlighter->setSqlPreParsingOptions(*details->createPreParserOptions());
    highlighter->setSqlDelegate(m_completionHelper.get());
    highlighter->setEnabled(VTPreferencesDelegateHelper::sharedInstance().enableSyntaxHighlighting());
    // The highlighter must be installed before the preferences are applied:
    // updateQueryTextViewDetails() asks the editor for it, and without one would leave out theme
    // and keywords.
    m_queryTextView->setSyntaxHighlighter(highlighter);
    applicationPreferencesChanged();
}

void SQLiteQueryViewController::restoredFromVersions()
{
    // An editor made later starts with the cached text (viewDidLoad).
    if (!document() || m_closed || !isViewLoaded())
        return;
    // This replaces the editor's whole text, which is why setDocument() asks for it only when the
    // document is a new one.
    doSetCurrentQuery(VTUserDefaults::standardUserDefaults().stringForKey(cachedQueryKey()));
}

void SQLiteQueryViewController::applicationPreferencesChanged()
{
    // The notification can arrive before the tab was ever shown. Nothing is lost by returning,
    // since the current switches are read again when the editor is set up.
    if (!isViewLoaded() || !m_queryTextView)
        return;
    const VTPreferencesDelegateHelper& switches = VTPreferencesDelegateHelper::sharedInstance();
    m_queryTextView->applyEditorSwitches(switches.showLineNumbers(), switches.enableSyntaxHighlighting());
    updateQueryTextViewDetails();
    updateExecuteButtonTitle();
}

void SQLiteQueryViewController::updateQueryTextViewDetails()
{
    VTSyntaxHighlighter* highlighter = m_queryTextView ? m_queryTextView->syntaxHighlighter() : nullptr;
    const CoderTheme::Pointer theme = CoderTheme::currentTheme();
    if (theme && theme->font())
        m_queryTextView->setFont(*theme->font());
    // The font above applies to plain text too; from here on everything needs a highlighter.
    if (!highlighter)
        return;
    // The word colours are taken from the theme in force when they are built.
    if (theme)
        highlighter->setTheme(theme);
    if (const std::shared_ptr<DatabaseConnectionDetails> details = databaseConnectionDetails())
        highlighter->updateKeywordCache(details->sqlKeywords(), details->sqlFunctions());
    // Theme and keywords only take effect on the text with this new pass, so it stays after both.
    m_queryTextView->highlight();
}

std::shared_ptr<DatabaseConnectionDetails> SQLiteQueryViewController::databaseConnectionDetails()
{
    SQLiteDocument* owner = document();
    if (!owner)
        return nullptr;
    return owner->databaseConnectionDetails();
}

void SQLiteQueryViewController::textDidChange()
{
    // Setting text from code also ends up here, so a restored or inserted query is cached just
    // like a typed one.
    if (!m_queryTextView || m_closed)
        return;
    // An edit ends the error marks of the last run.
    m_queryTextView->removeTemporaryUnderline(VTRange(0, m_queryTextView->textLength()));
    // The text is taken when the wait is over: it is the text of the last edit then, and
    // no keystroke pays for a copy of it.
    VTDebounce::perform(this, QStringLiteral("updateCachedQuery"), CachedQueryDelay, [this] {
        if (m_queryTextView && !m_closed)
            updateCachedQuery(m_queryTextView->string());
    });
}

// The key is empty while there is no document, and updateCachedQuery() then stores nothing. Two
// tabs whose connections have the same description share one cached text.
QString SQLiteQueryViewController::cachedQueryKey()
{
    const std::shared_ptr<DatabaseConnectionDetails> details = databaseConnectionDetails();
    return details ? details->description() : QString();
}

void SQLiteQueryViewController::updateCachedQuery(const QString& text)
{
    const QString key = cachedQueryKey();
    // A longer text would weigh on every start; the earlier one stays.
    if (key.isEmpty() || text.size() > CachedQueryLengthLimit)
        return;
    // An empty text is stored as well, so a cleared editor does not bring the old query back at
    // the next start. A text of exactly the limit still fits.
    VTUserDefaults::standardUserDefaults().setString(text, key);
}

// ---------------------------------------------------------------------------------
// The editor text

QString SQLiteQueryViewController::currentQuery() const
{
    return m_queryTextView ? m_queryTextView->string() : QString();
}

// Takes effect later, from the main thread's loop, with its own copy of the text. Code already on
// the main thread that reads the editor right afterwards needs doSetCurrentQuery() instead.
void SQLiteQueryViewController::setCurrentQuery(const QString& text)
{
    VTDispatch::main([this, text] { doSetCurrentQuery(text); }, this);
}

void SQLiteQueryViewController::doSetCurrentQuery(const QString& text)
{
    // Called for its side effect: it builds the view if need be, and m_editorText is null until
    // loadView() has run.
    view();
    m_editorText->doSetCurrentQuery(text);
}

void SQLiteQueryViewController::doSetCurrentQuery(const QString& text, VTRange range)
{
    view();
    m_editorText->doSetCurrentQuery(text, range);
}

void SQLiteQueryViewController::setQueryAndSelectAll(const QString& text)
{
    view();
    m_editorText->setQueryAndSelectAll(text);
}

// ---------------------------------------------------------------------------------
// The statement at the caret

void SQLiteQueryViewController::textViewDidChangeSelection()
{
    if (m_editorText && !m_closed)
        m_editorText->textViewDidChangeSelection();
}

void SQLiteQueryViewController::queryForSelectionRange(VTRange editedRange, qsizetype startIndex)
{
    if (m_editorText)
        m_editorText->queryForSelectionRange(editedRange, startIndex);
}

void SQLiteQueryViewController::updateEntireQuerySelectionRange()
{
    if (m_editorText)
        m_editorText->updateEntireQuerySelectionRange();
}

const QList<VTQueryDetails>& SQLiteQueryViewController::currentQueryMetadata() const
{
    // The method returns a reference, so the empty answer has to outlive the call.
    static const QList<VTQueryDetails> none;
    return m_editorText ? m_editorText->currentQueryMetadata() : none;
}

// ---------------------------------------------------------------------------------
// History

QString SQLiteQueryViewController::historyKeyForCurrentConnection()
{
    // The description is set anew before each use of the history, because the tab can get its
    // document, or another one, at any time. A stale description would file queries under the
    // wrong connection.
    m_history.setConnectionDescription(cachedQueryKey());
    return m_history.historyKeyForCurrentConnection();
}

void SQLiteQueryViewController::addQueryToHistory(const QString& text)
{
    m_history.setConnectionDescription(cachedQueryKey());
    m_history.addQueryToHistory(text);
}

void SQLiteQueryViewController::closeHistoryPopover()
{
    m_historyPopoverService->close();
}

void SQLiteQueryViewController::onHistoryButton()
{
    VT_ASSERT_MAIN_THREAD();
    view();
    if (m_closed)
        return;
    m_history.setConnectionDescription(cachedQueryKey());
    // This object is passed along to receive the user's choice, which comes back through the
    // queryHistoryViewController methods below.
    m_historyPopoverService->showHistory(m_historyButton, this, m_history, m_completionHelper.get(),
                                         databaseConnectionDetails(), m_queryTextView->selectedRange().length > 0);
}

void SQLiteQueryViewController::showHistory()
{
    view();
    // Goes through the button, so the menu command and the click share onHistoryButton(). A
    // disabled button ignores the click, and no history appears then.
    m_historyButton->click();
}

void SQLiteQueryViewController::queryHistoryViewControllerRestoreQuery(VTQueryHistoryViewController*,
                                                                       const QString& query)
{
    setQueryAndSelectAll(query);
}

void SQLiteQueryViewController::queryHistoryViewControllerRestoreAndExecuteQuery(VTQueryHistoryViewController*,
                                                                                 const QString& query)
{
    // The text has to be in the editor before onExecute(), which takes its statements from there.
    // With all of it selected, the whole restored query is what the run sees.
    setQueryAndSelectAll(query);
    onExecute();
}

void SQLiteQueryViewController::queryHistoryViewControllerInsertOrReplace(VTQueryHistoryViewController*,
                                                                          const QString& query)
{
    // The selected range says what is replaced: with a selection its text gives way to the query,
    // and with a length of 0 the query goes in at the caret. The range is read before the text
    // changes.
    doSetCurrentQuery(query, m_queryTextView->selectedRange());
    m_queryTextView->selectAll();
}

void SQLiteQueryViewController::queryHistoryViewControllerClosePopover(VTQueryHistoryViewController*)
{
    if (VTPopover* popover = m_historyPopoverService->historyPopover())
        popover->close();
}

// ---------------------------------------------------------------------------------
// Favourites

void SQLiteQueryViewController::updateFavoritesMenu()
{
    // Without a view there is no menu to bring up to date.
    if (m_favoritesMenu)
        m_favoritesMenu->updateFavoritesMenu();
}

void SQLiteQueryViewController::onFavoriteItem(QAction* item)
{
    if (m_favoritesMenu)
        m_favoritesMenu->onFavoriteItem(item);
}

void SQLiteQueryViewController::onAddCurrentAsFavorites()
{
    view();
    m_favoritesMenu->onAddCurrentAsFavorites();
}

void SQLiteQueryViewController::onEditFavorites()
{
    view();
    m_favoritesMenu->onEditFavorites();
}

// ---------------------------------------------------------------------------------
// Commands

void SQLiteQueryViewController::focusQuery()
{
    view();
    // Only the first focus closes the results pane; later ones leave the height the user or a run
    // has given it. The splitter's height is read after the wait, since a view built just now may
    // not have been laid out yet.
    if (m_isFirstFocus) {
        m_isFirstFocus = false;
        // The results stay closed until the first run opens them.
        VTDispatch::after(100, [this] {
            if (m_mainSplitView)
                setResultsPaneHeight(m_mainSplitView->height());
        }, this);
    }
    if (m_queryTextView)
        m_queryTextView->setFocus(Qt::OtherFocusReason);
}

void SQLiteQueryViewController::onCommentUncomment()
{
    // Builds the editor if the tab was not shown yet, so the pointer below is set. The other text
    // commands rely on the same call.
    view();
    m_queryTextView->commentUncomment();
}

void SQLiteQueryViewController::onFormatQuery()
{
    view();
    m_queryTextView->onFormatQuery();
}

void SQLiteQueryViewController::onUppercaseText()
{
    view();
    m_queryTextView->uppercaseSelectedText();
}

void SQLiteQueryViewController::onLowercaseText()
{
    view();
    m_queryTextView->lowercaseSelectedText();
}

void SQLiteQueryViewController::onGoToLine()
{
    view();
    m_queryTextView->onGoToLine();
}

void SQLiteQueryViewController::onToggleResults()
{
    logInfo(QStringLiteral("onToggleResults"));
    view();
    // The disclosure button turns, and the pane follows it.
    if (m_queryTabResultsViewController)
        m_queryTabResultsViewController->onToggleResults(nullptr);
}

bool SQLiteQueryViewController::isQueryFirstResponder() const
{
    return m_queryTextView && m_queryTextView->hasFocus();
}

// One command both starts and stops. The display is told whether there is a connection and whether
// a run is under way, and its answer decides: do nothing, cancel the run, or go on and start one.
void SQLiteQueryViewController::onExecute()
{
    VT_ASSERT_MAIN_THREAD();
    view();
    if (m_closed)
        return;
    const std::shared_ptr<DatabaseConnectionDetails> details = databaseConnectionDetails();
    switch (m_runDisplay->requestRun(details != nullptr, m_isRunning)) {
    case QueryRunDisplay::RunRequest::Refused:
        return;
    case QueryRunDisplay::RunRequest::Cancel:
        cancelExecution();
        return;
    case QueryRunDisplay::RunRequest::Start:
        break;
    }

    // Set before the title is updated, because the title is chosen from it, and before the start,
    // so that another press counts as a cancel.
    m_isRunning = true;
    updateExecuteButtonTitle();
    // What to run is taken now, on the main thread: the queue never reads the editor.
    m_runDisplay->begin(m_runner->start(editorSnapshot(), *details));
    // Opened only when closed: a pane already open keeps the height the user chose.
    if (!m_queryTabResultsViewController->areResultsVisible())
        expandResults();
}

// The run that ends need not be the current one, since it may have been cancelled and followed by
// another. Shared things such as the grids, the button and m_isRunning are therefore touched only
// if `run` is still the runner's current one.
void SQLiteQueryViewController::finishExecution(const std::shared_ptr<QueryTabRunner::Run>& run, const VTError& error)
{
    VT_ASSERT_MAIN_THREAD();
    if (m_closed || !isViewLoaded())
        return;
    // The display gets a check it may ask after this tab has gone. The guarded pointer reads null
    // then, where a captured `this` would dangle.
    const QPointer<SQLiteQueryViewController> self(this);
    const bool failed = m_runDisplay->finish(run, error, [self, run] {
        return self && !self->m_closed && self->isViewLoaded() && self->m_runner->currentRun() == run;
    });

    // Statements that ran before a failing one have changed the database all the same.
    if (run->resultSetHelper->possibleStructureChange()) {
        if (SQLiteDocument* owner = document())
            owner->queryDidChangeDatabase();
    }

    // The last records, at once: a pane this run opened got its height when the run
    // started (the splitter sizes its panes as it is told), so the grids are laid out
    // in the pane as it now stands and nothing is left to wait for.
    if (m_runner->currentRun() == run) {
        m_queryTabResultsViewController->updateResultDataSet();
        m_queryTabResultsViewController->updateQueryResultMessage(true);
    }
    m_runDisplay->selectResultsTab(run);
    // An older run must leave these alone. If it cleared m_isRunning while a newer run was at
    // work, the next press would ask for a start instead of a cancel.
    if (m_runner->currentRun() == run) {
        m_isRunning = false;
        m_executeButton->setText(tr("Execute"));
        m_serverAndDatabasePopupButton->setEnabled(true);
    }
    // Comes last, so that listeners find buttons and results in their final state. It is sent for
    // a replaced run too, but not once the tab is closed.
    emit executionFinished(failed);
}

void SQLiteQueryViewController::cancelExecution()
{
    VT_ASSERT_MAIN_THREAD();
    m_executeButton->setEnabled(false);
    logInfo(QStringLiteral("Cancelling current query (started)."));
    m_runner->cancel();
    logInfo(QStringLiteral("Cancelling current query (finished)."));
    m_executeButton->setText(tr("Execute"));
    m_serverAndDatabasePopupButton->setEnabled(true);
    // Cleared without waiting for finishExecution(), so the user can start again at once. The
    // cancelled run may still report its end after that, which is why that method compares runs.
    m_isRunning = false;
}

// ---------------------------------------------------------------------------------
// Choosing the statements

SQLiteQueryViewController::EditorSnapshot SQLiteQueryViewController::editorSnapshot() const
{
    // Before the view is built there is no display, and the snapshot is an empty one.
    return m_runDisplay ? m_runDisplay->editorSnapshot() : EditorSnapshot();
}

// Works from the same kind of snapshot as onExecute(), and the favourites menu uses the result to
// decide what text to offer. Without a document the list is empty.
QList<VTQueryDetails> SQLiteQueryViewController::getQueriesToExecute()
{
    VT_ASSERT_MAIN_THREAD();
    const std::shared_ptr<DatabaseConnectionDetails> details = databaseConnectionDetails();
    return details ? queriesToExecute(editorSnapshot(), *details) : QList<VTQueryDetails>();
}

// ---------------------------------------------------------------------------------
// Progress

void SQLiteQueryViewController::updateResults()
{
    // The display calls this as its update function, and it goes straight back to the display with
    // what only this object can add: the current run and whether it is still at work.
    VT_ASSERT_MAIN_THREAD();
    if (isViewLoaded() && !m_closed)
        m_runDisplay->tick(m_runner->currentRun(), m_isRunning);
}

void SQLiteQueryViewController::updateExecuteButtonTitle()
{
    // The editor's signals are connected before loadView() makes the display, so an early one may
    // find none.
    if (m_runDisplay)
        m_runDisplay->updateExecuteButtonTitle(m_isRunning);
}

// ---------------------------------------------------------------------------------
// The results pane

bool SQLiteQueryViewController::areResultsVisible() const
{
    return m_queryTabResultsViewController && m_queryTabResultsViewController->areResultsVisible();
}

// Despite the name, the argument is the height of the editor, and the results get what is left. In
// a splitter 604 high with a handle of 4, a height of 400 leaves 200 for the results; 900 is cut
// to 600 and leaves 0, and the pane's minimum height then keeps its bar in sight.
void SQLiteQueryViewController::setResultsPaneHeight(int editorHeight)
{
    if (!m_mainSplitView || m_mainSplitView->count() < 2)
        return;
    const int total = m_mainSplitView->height() - m_mainSplitView->handleWidth();
    // The inner max keeps the bounds in order, which std::clamp requires: a splitter with no
    // height yet would give a total of -4.
    const int editor = std::clamp(editorHeight, 0, std::max(0, total));
    m_mainSplitView->setSizes({editor, total - editor});
    // QSplitter does not emit splitterMoved for sizes set from code, so the disclosure button is
    // brought into line here.
    splitViewDidResizeSubviews();
}

int SQLiteQueryViewController::collapsedResultsHeight() const
{
    // Never less than the results area's own bar, which stays in sight.
    const QWidget* bar = m_queryTabResultsViewController
                             ? m_queryTabResultsViewController->resultsDisclosureButton()->parentWidget()
                             : nullptr;
    // Without a results controller only the constant counts. The same value is the pane's minimum
    // height and the threshold for calling it collapsed, so the two cannot drift apart.
    return std::max(CollapsedResultsHeight, bar ? bar->sizeHint().height() : 0);
}

void SQLiteQueryViewController::collapseResults()
{
    logInfo(QStringLiteral("Collapsing"));
    // The handle takes its share from the results: at a height of 604 and a collapsed height of 30
    // the editor gets 574 of 600, leaving 26. The pane's minimum height lifts that to 30, which
    // still counts as collapsed.
    if (m_mainSplitView)
        setResultsPaneHeight(m_mainSplitView->height() - collapsedResultsHeight());
    // The grids' scroll positions are put right only after the pane has its new height.
    if (m_queryTabResultsViewController)
        m_queryTabResultsViewController->fixTableScrollPositions();
}

void SQLiteQueryViewController::expandResults()
{
    logInfo(QStringLiteral("Opening"));
    // A third goes to the editor and the rest to the results: a height of 600 gives 200 and, less
    // the handle of 4, 396.
    if (m_mainSplitView)
        setResultsPaneHeight(m_mainSplitView->height() / 3);
    if (m_queryTabResultsViewController)
        m_queryTabResultsViewController->fixTableScrollPositions();
}

void SQLiteQueryViewController::splitViewDidResizeSubviews()
{
    if (!m_queryTabResultsViewController)
        return;
    // The comparison includes equality, because a collapsed pane is held at exactly this height by
    // its minimum.
    const bool collapsed = !m_resultsView || m_resultsView->height() <= collapsedResultsHeight();
    m_queryTabResultsViewController->setResultsDisclosureState(collapsed ? 1 : 0);
    // A drag or window resize comes through here many times over. The disclosure button follows
    // each step, while the costlier highlighting is left until the resizing has paused.
    VTDebounce::perform(this, QStringLiteral("splitViewFinishedResizing"), SplitViewResizeDelay,
                        [this] { splitViewFinishedResizing(); });
}

void SQLiteQueryViewController::splitViewFinishedResizing()
{
    // Runs after a delay, so the tab may have been closed in the meantime.
    if (m_queryTextView && !m_closed)
        m_queryTextView->highlight();
}

int SQLiteQueryViewController::splitViewConstrainMinCoordinate(int proposedMinimum, int dividerIndex) const
{
    // The splitter has a single divider, number 0; for other numbers the proposal is returned
    // unchanged.
    return dividerIndex == 0 ? MinimumEditorHeight : proposedMinimum;
}

int SQLiteQueryViewController::splitViewConstrainMaxCoordinate(int proposedMaximum, int dividerIndex) const
{
    if (dividerIndex != 0 || !m_mainSplitView)
        return proposedMaximum;
    const QWidget* tab = m_mainSplitView->parentWidget();
    // Measured on the tab that holds the splitter if there is one, so the results keep at least
    // MinimumResultsDragHeight under the divider.
    return (tab ? tab->height() : m_mainSplitView->height()) - MinimumResultsDragHeight;
}

void SQLiteQueryViewController::splitterMoved(int position, int index)
{
    // QSplitter counts handles from 1; the divider between editor and results is 0 here.
    const int divider = index - 1;
    const int lowest = splitViewConstrainMinCoordinate(position, divider);
    const int highest = splitViewConstrainMaxCoordinate(position, divider);
    // The lower limit is applied last and so wins when the tab is too low for both. With limits of
    // 100 and 60 and a position of 80, min gives 60 and max then gives 100: the editor keeps its
    // minimum.
    const int allowed = std::max(lowest, std::min(position, highest));
    if (allowed != position) {
        // Sizes set from code send no splitterMoved, so this cannot call itself again. It also
        // updates the disclosure state, hence the return.
        setResultsPaneHeight(allowed);
        return;
    }
    splitViewDidResizeSubviews();
}

// Hides the left-hand buttons when the bar is too narrow and shows them again when there is room.
// The places are worked out from size hints and not read from the widgets, because a hidden button
// has no current place in the layout.
void SQLiteQueryViewController::updateButtonVisbility()
{
    if (!isViewLoaded() || !m_executeButton)
        return;
    // Where each button stands when every one keeps its natural width: history and
    // favourites from the left, the connection and Execute buttons from the right.
    const QWidget* bar = m_executeButton->parentWidget();
    const QMargins margins = bar->layout() ? bar->layout()->contentsMargins() : QMargins();
    const int spacing = bar->layout() ? bar->layout()->spacing() : 0;
    const auto widthOf = [](const QWidget* w) { return w->sizeHint().width(); };
    // Only the horizontal extent matters, so a height of 1 will do for all four rectangles.
    QRect history(QPoint(margins.left(), 0), QSize(widthOf(m_historyButton), 1));
    // QRect::right() is the last column inside the rectangle, hence the 1. With a margin and
    // spacing of 6 and a history button 50 wide, history covers 6 to 55 and favourites start at
    // 62.
    QRect favorites(QPoint(history.right() + 1 + spacing, 0), QSize(widthOf(m_favoriteButton), 1));
    const int right = bar->width() - margins.right();
    QRect execute(QPoint(right - widthOf(m_executeButton), 0), QSize(widthOf(m_executeButton), 1));
    // Laid out from the right edge inwards. In a bar 400 wide with margins and spacing of 6, an
    // Execute button 80 wide starts at 314, and a connection button 30 wide at 278.
    QRect server(QPoint(execute.left() - spacing - widthOf(m_serverAndDatabasePopupButton), 0),
                 QSize(widthOf(m_serverAndDatabasePopupButton), 1));
    const struct
    {
        QToolButton* button;
        QRect frame;
        QRect neighbour;
    } pairs[] = {
        {m_favoriteButton, favorites, server},
        {m_historyButton, history, server},
    };
    // Both buttons are held against the same neighbour. Favourites reach further right than
    // history, so they are the first to go and the last to come back.
    for (const auto& pair : pairs) {
        // In a narrow bar the right-hand buttons slide over (and past) the left-hand ones.
        const bool overlaps = pair.frame.right() >= pair.neighbour.left();
        // isHidden() tells whether the button itself was hidden. isVisible() would also be false
        // while the whole tab is out of sight, and would mix up the two cases.
        if (!pair.button->isHidden() && overlaps)
            pair.button->hide();
        else if (pair.button->isHidden() && !overlaps)
            pair.button->show();
    }
}

void SQLiteQueryViewController::horizontalRuler(VTHorizontalResizer*, QPointF point)
{
    if (!m_mainSplitView)
        return;
    // The point is taken as window coordinates. Its height within the splitter is the height the
    // editor is to have, so the divider follows the pointer.
    const QPoint inSplit = m_mainSplitView->mapFrom(m_mainSplitView->window(), point.toPoint());
    setResultsPaneHeight(inSplit.y());
}

void SQLiteQueryViewController::queryTabResultsViewControllerRequrestsHighlightRange(QueryTabResultsViewController*,
                                                                                     VTRange range)
{
    // A false answer means the range could not be highlighted, and the beep tells the user so.
    if (m_runDisplay && !m_runDisplay->highlightRange(range))
        beep();
}

void SQLiteQueryViewController::beep()
{
    QApplication::beep();
}

// ---------------------------------------------------------------------------------
// Closing

void SQLiteQueryViewController::close()
{
    // Reached from the owner as well as from the destructor, so a second call must do nothing.
    if (m_closed)
        return;
    // Set before anything is stopped: whatever arrives while the run is being waited for sees it
    // and returns.
    m_closed = true;
    // Completions being gathered read the document's names: they end first.
    m_completionHelper->finishBackgroundWork();
    // A run still at work is stopped, and the document's database is closed only once
    // no statement of this tab runs on it any more.
    m_runner->cancelAndWait();
    // From here on the view's parts exist only if the tab was shown, so each is checked. The
    // display stops after the run has ended, since the run feeds it.
    if (m_runDisplay)
        m_runDisplay->stop();
    if (m_editorText)
        m_editorText->close();
    closeHistoryPopover();
    VTNotificationCenter::defaultCenter().removeObservers(this);
    // The document must not keep a pointer to an editor that is about to be cleaned up.
    if (SQLiteDocument* owner = document())
        owner->setQueryEditor(nullptr);
    if (m_queryTextView) {
        // The editor widget may outlive this object and its completion helper, so it has to let go
        // of both delegates before its own cleanup.
        m_queryTextView->setCompletionDelegate(nullptr);
        m_queryTextView->setPreferencesDelegate(nullptr);
        m_queryTextView->cleanup();
    }
    if (m_queryTabResultsViewController) {
        // The result views go before their holder, and both before the controller itself is
        // closed.
        m_queryTabResultsViewController->removeAllResultViews();
        m_queryTabResultsViewController->removeAllResultsViewHolder();
        m_queryTabResultsViewController->close();
    }
}
