/*
 * Ties one query tab's editor, button bar, results pane and runs together on the GUI thread. A run
 * begins in onExecute with a snapshot of the editor, goes through the runner's queue and comes
 * back in finishExecution, while the run display asks for progress through updateResults.
 * m_isRunning tells whether the tab counts as busy, and it turns false on a cancel before the
 * engine has let go. m_closed is set once by cleanup, and callbacks that may come late test it
 * first. Programmatic divider moves end in setResultsHeightForDivider, which keeps the results at
 * their collapsed height or more where the splitter has room.
 */
#include "QueryTabViewController.h"

#include "AutocompleteHelper.h"
#include "CoderTheme.h"
#include "DatabaseConnectionDetails.h"
#include "QueryTabEditorText.h"
#include "QueryTabFavoritesMenu.h"
#include "QueryTabHistoryPopover.h"
#include "QueryTabQueryLoading.h"
#include "QueryTabRecoveryFile.h"
#include "QueryTabResultsViewController.h"
#include "QueryTabServerPicker.h"
#include "QueryTabViewControllerDelegate.h"
#include "SQLHighlighter.h"
#include "SQLMetadataTokenizerOptions.h"
#include "TabModel.h"
#include "TabProtocol.h"
#include "VTAssert.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTDebounce.h"
#include "VTDispatch.h"
#include "VTLogHelper.h"
#include "VTNotificationCenter.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTQueryStatusLine.h"
#include "VTTextView.h"
#include "VTTextViewCompletionDelegateHelper.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The line is passed as an argument of a fixed format, so a percent sign inside it is printed and
// not taken as a placeholder.
void logMessage(const QString& line)
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("%@"), line);
}

constexpr int BarMargin = 6;
constexpr int BarSpacing = 6;

} // namespace

// The runner and the picker must exist before loadView, which already asks the picker to fill the
// server button. Their callbacks capture this without a check, which holds because both are
// children of this controller.
QueryTabViewController::QueryTabViewController(QWidget* parent)
    : TabViewController(parent)
    , m_completionHelper(std::make_unique<VTTextViewCompletionDelegateHelper>())
{
    // cancelledError is left empty, so a run cancelled before it gets a client ends with the
    // runner's own "Query cancelled." error.
    QueryTabRunner::Hooks hooks;
    hooks.addQueryToHistory = [this](const QString& text) { addQueryToHistory(text); };
    hooks.finished = [this](const std::shared_ptr<QueryTabRunner::Run>& run, const VTError& error) {
        finishExecution(run, error);
    };
    m_runner = new QueryTabRunner(std::move(hooks), this);

    QueryTabServerPicker::Hooks pickerHooks;
    // The picker's hooks look up m_serverDelegate at each call. The delegate may therefore be set
    // after construction, and once cleanup has cleared it the picker gets empty lists instead of a
    // stale pointer.
    pickerHooks.allRootConnections = [this] {
        return m_serverDelegate ? m_serverDelegate->allRootConnections() : QList<std::shared_ptr<DatabaseConnectionDetails>>();
    };
    pickerHooks.allAvailableHostsByDBCDescription = [this] {
        return m_serverDelegate ? m_serverDelegate->allAvailableHostsByDBCDescription()
                                : QHash<QString, std::shared_ptr<DatabaseConnectionDetails>>();
    };
    pickerHooks.allAvailableHosts = [this] {
        return m_serverDelegate ? m_serverDelegate->allAvailableHosts()
                                : QHash<QString, std::shared_ptr<DatabaseConnectionDetails>>();
    };
    pickerHooks.databasesForConnectionDetails = [this](const DatabaseConnectionDetails& details) {
        return m_serverDelegate ? m_serverDelegate->databasesForConnectionDetails(details.copy()) : QStringList();
    };
    pickerHooks.databaseConnectionDetails = [this] { return dbc(); };
    pickerHooks.setDatabaseConnectionDetails = [this](const std::shared_ptr<DatabaseConnectionDetails>& details) {
        setDatabaseConnectionDetails(details);
    };
    m_serverPicker = new QueryTabServerPicker(std::move(pickerHooks), this);

    loadView();
}

// cleanup does nothing the second time, so a tab that was closed earlier can be destroyed the same
// way as one that was not. It runs here while the members and child widgets it touches still
// exist.
QueryTabViewController::~QueryTabViewController()
{
    cleanup();
    logMessage(QStringLiteral("QueryTabViewController dealloc"));
}

// ---------------------------------------------------------------------------------
// The view

void QueryTabViewController::loadView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_mainSplitView = new QSplitter(Qt::Vertical, this);
    m_mainSplitView->setObjectName(QStringLiteral("mainSplitView"));
    m_mainSplitView->setChildrenCollapsible(false);
    m_mainSplitView->setHandleWidth(1);
    layout->addWidget(m_mainSplitView);

    auto* editorPane = new QWidget(m_mainSplitView);
    auto* editorLayout = new QVBoxLayout(editorPane);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    m_queryTextView = new VTTextView(editorPane);
    m_queryTextView->setObjectName(QStringLiteral("queryTextView"));
    editorLayout->addWidget(m_queryTextView, 1);

    // The bar's buttons keep their natural widths and stand where the layout puts them
    // (history and favourites from the left, server and Run from the right), so that in a
    // narrow tab they overlap and updateButtonVisbility can hide the one underneath.
    m_bar = new QWidget(editorPane);
    m_bar->setObjectName(QStringLiteral("queryTabBar"));
    m_historyButton = new QToolButton(m_bar);
    m_historyButton->setObjectName(QStringLiteral("historyButton"));
    m_historyButton->setText(tr("History"));
    connect(m_historyButton, &QToolButton::clicked, this, &QueryTabViewController::showHistory);
    m_favoriteButton = new QToolButton(m_bar);
    m_favoriteButton->setObjectName(QStringLiteral("favoriteButton"));
    m_favoriteButton->setText(tr("Favorites"));
    m_favoriteButton->setPopupMode(QToolButton::InstantPopup);
    // The text for a new favourite is worked out when the menu asks for it, from the editor as it
    // is then. It goes through getQueriesToExecute and so needs m_runDisplay, which loadView makes
    // near its end: nothing may ask for it before.
    m_favoritesMenu = new QueryTabFavoritesMenu(
        m_queryTextView, [this] { return dbc(); },
        [this] { return QueryTabFavoritesMenu::favoriteTextForQueries(currentQuery(), getQueriesToExecute()); },
        m_favoriteButton, this);
    m_favoriteButton->setMenu(m_favoritesMenu->favoriteQueryMenu());
    m_recordCountTextField = new VTQueryStatusLine(m_bar);
    m_serverAndDatabasePopupButton = new QToolButton(m_bar);
    m_serverAndDatabasePopupButton->setObjectName(QStringLiteral("serverAndDatabasePopupButton"));
    connect(m_serverAndDatabasePopupButton, &QToolButton::clicked, this, &QueryTabViewController::showServerDatabaseSelector);
    m_executeButton = new QPushButton(tr("Run all"), m_bar);
    m_executeButton->setObjectName(QStringLiteral("executeButton"));
    m_executeButton->setAutoDefault(false);
    connect(m_executeButton, &QPushButton::clicked, this, [this] { onExecute(); });
    // The bar is 6 pixels higher than the tallest of these three widgets, which leaves 3 above and
    // 3 below it once layoutBar centres it. Hints of 24, 22 and 16 give a bar of 30.
    const int barHeight = std::max({m_executeButton->sizeHint().height(), m_historyButton->sizeHint().height(),
                                    m_recordCountTextField->sizeHint().height()})
                          + 6;
    m_bar->setFixedHeight(barHeight);
    // The bar has no layout object. Its resize events, caught in eventFilter, are what makes
    // layoutBar place the buttons again.
    m_bar->installEventFilter(this);
    editorLayout->addWidget(m_bar);
    m_serverPicker->updateServerDatabaseDisplay(m_serverAndDatabasePopupButton);

    m_resultsView = new QWidget(m_mainSplitView);
    m_resultsView->setObjectName(QStringLiteral("resultsView"));
    auto* resultsLayout = new QVBoxLayout(m_resultsView);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_queryTabResultsViewController = new QueryTabResultsViewController(m_resultsView);
    m_queryTabResultsViewController->setDelegate(this);
    resultsLayout->addWidget(m_queryTabResultsViewController);
    // The results may shrink to their collapsed height whatever their content asks for.
    m_resultsView->setMinimumHeight(CollapsedResultsHeight);
    m_resultsView->installEventFilter(this);

    // The divider decides how small the editor gets, not the editor's own wishes.
    editorPane->setMinimumHeight(1);
    // The order counts: the editor is widget 0 and the results are widget 1. dividerPosition reads
    // the first size as the editor's height, and setResultsHeightForDivider writes the two sizes
    // in this order.
    m_mainSplitView->addWidget(editorPane);
    m_mainSplitView->addWidget(m_resultsView);
    // Height gained or lost when the window is resized goes to the editor first, while the results
    // keep theirs.
    m_mainSplitView->setStretchFactor(0, 1);
    m_mainSplitView->setStretchFactor(1, 0);
    connect(m_mainSplitView, &QSplitter::splitterMoved, this, &QueryTabViewController::splitterMoved);

    if (const CoderTheme::Pointer theme = CoderTheme::currentTheme(); theme && theme->font())
        m_queryTextView->setFont(*theme->font());
    m_queryTextView->setCompletionDelegate(m_completionHelper.get());
    m_queryTextView->setPreferencesDelegate(&VTPreferencesDelegateHelper::sharedInstance());
    connect(m_queryTextView, &QPlainTextEdit::textChanged, this, &QueryTabViewController::textDidChange);
    connect(m_queryTextView, &QPlainTextEdit::selectionChanged, this, &QueryTabViewController::updateExecuteButtonTitle);
    // The statement at the caret follows the caret; the Run title follows both.
    m_editorText = new QueryTabEditorText(m_queryTextView, [this] { return dbc(); }, this);
    connect(m_editorText, &QueryTabEditorText::selectionDidChange, this,
            &QueryTabViewController::updateExecuteButtonTitle);
    m_historyPopover = new QueryTabHistoryPopover(this);
    m_recoveryFile = new QueryTabRecoveryFile([this] { return tabModel() ? tabModel()->title() : QString(); },
                                              [this] { return currentQuery(); }, this);
    m_loading = new QueryTabQueryLoading(
        m_queryTextView, [this](const QString& query) { doSetCurrentQuery(query); }, &m_history, this);
    connect(m_loading, &QueryTabQueryLoading::loadingStarted, this, [this](bool executeOnQueryLoaded) {
        if (delegate() && tabModel())
            delegate()->tabStartedProcess(tabModel().get());
        // A text that is only shown keeps the results closed.
        if (!executeOnQueryLoaded)
            VTDispatch::after(100, [this] { moveDivider(m_mainSplitView ? m_mainSplitView->height() : 0); }, this);
    });
    connect(m_loading, &QueryTabQueryLoading::loadingFinished, this, [this] {
        if (delegate() && tabModel())
            delegate()->tabFinishedProcess(tabModel().get());
    });
    // Asking for the full splitter height is more than the divider may take, so moveDivider brings
    // it down to the collapsed position. onExecute then finds the results closed, expands them and
    // remembers that this run opened them.
    connect(m_loading, &QueryTabQueryLoading::queryLoaded, this, [this](bool executeNow) {
        if (!executeNow)
            return;
        // From the collapsed results the run opens them.
        moveDivider(m_mainSplitView ? m_mainSplitView->height() : 0);
        onExecute();
    });
    connect(m_loading, &QueryTabQueryLoading::loadingFailed, this, [](const VTError& error) {
        if (error.isSet())
            VTLogHelper::sharedInstance().logMessage(QStringLiteral("Error loading query: %@"), error.localizedDescription());
        else
            VTLogHelper::sharedInstance().logMessage(QStringLiteral("Failed to load query."));
    });
    m_queryTextView->installEventFilter(this);

    VTNotificationCenter& center = VTNotificationCenter::defaultCenter();
    // Both observers are registered with this as their owner, which is how removeObservers drops
    // them in a single call.
    center.addObserver(
        AutocompleteHelper::AutoCompleteUpdatedNotificationName(),
        [this](const VTNotification& notification) {
            autoCompleteUpdated(notification.userInfo.value(QStringLiteral("description")).toString());
        },
        nullptr, this);
    center.addObserver(
        VTPreferencesDelegateHelper::notificationName(), [this](const VTNotification&) { applicationPreferencesChanged(); },
        nullptr, this);

    // The run display takes pointers to the finished widgets, so it is made after all of them.
    // Signals that arrive earlier, such as a selection change, find m_runDisplay null in
    // updateExecuteButtonTitle and are ignored.
    m_runDisplay = new QueryRunDisplay({m_queryTextView, m_executeButton, m_serverAndDatabasePopupButton,
                                        m_historyButton, m_favoriteButton, m_favoritesMenu->favoriteAddCurrentMenuItem(),
                                        m_recordCountTextField, m_queryTabResultsViewController},
                                       {tr("Run all"), tr("Run current"), tr("Run selected"), tr("Cancel")},
                                       [this] { updateResults(); }, this);

    // Gives the new editor its first switches, colours and button title. It has to follow the run
    // display, or the title would not be set.
    applicationPreferencesChanged();
    layoutBar();
}

// Places the bar's widgets by hand. With Run 80 and the server button 120 wide, a bar of 600 puts
// Run at 600 - 6 - 80 = 514 and the server button at 514 - 6 - 120 = 388. A bar of 150 puts Run at
// 64 and the server button at 0, over the history button that starts at 6, and
// updateButtonVisbility then settles which of them stay.
void QueryTabViewController::layoutBar()
{
    if (!m_bar)
        return;
    const int height = m_bar->height();
    const auto place = [height](QWidget* widget, int x) {
        const QSize size = widget->sizeHint();
        widget->setGeometry(x, (height - size.height()) / 2, size.width(), size.height());
        return widget->geometry();
    };
    const QRect history = place(m_historyButton, BarMargin);
    // QRect::right() is the last pixel inside the frame, hence the + 1. A history button 60 wide
    // at 6 ends at pixel 65, and the next button starts at 72.
    const QRect favorites = place(m_favoriteButton, history.right() + 1 + BarSpacing);
    // The right-hand buttons go no further left than the bar's edge: there they slide
    // over the buttons on the left, and Run over the server button.
    const QRect execute =
        place(m_executeButton, std::max(0, m_bar->width() - BarMargin - m_executeButton->sizeHint().width()));
    const QRect server = place(m_serverAndDatabasePopupButton,
                               std::max(0, execute.left() - BarSpacing - m_serverAndDatabasePopupButton->sizeHint().width()));
    const int statusLeft = favorites.right() + 1 + BarSpacing;
    // The status line gets whatever is left between the two groups of buttons, and a width of 0
    // instead of a negative one when they meet.
    m_recordCountTextField->setGeometry(statusLeft, 0, std::max(0, server.left() - BarSpacing - statusLeft), height);
    updateButtonVisbility();
}

// Only watches and never swallows an event: whatever happens here, the base class decides the
// result.
bool QueryTabViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == m_bar)
            layoutBar();
        else if (watched == m_resultsView)
            splitViewDidResizeSubviews();
    } else if (event->type() == QEvent::FocusOut && qobject_cast<VTTextView*>(watched)
               && watched == m_queryTextView) {
        // An editor on its way out loses its focus too, when it is an editor no more.
        textDidEndEditing();
    }
    return TabViewController::eventFilter(watched, event);
}

void QueryTabViewController::removeObservers()
{
    VTNotificationCenter::defaultCenter().removeObservers(this);
    if (m_bar)
        m_bar->removeEventFilter(this);
    if (m_resultsView)
        m_resultsView->removeEventFilter(this);
    if (m_queryTextView)
        m_queryTextView->removeEventFilter(this);
}

// ---------------------------------------------------------------------------------
// Connection and appearance

void QueryTabViewController::setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    // Stores the connection and refits the editor, completion, history and server button to it. It
    // also runs at the end of a query, when the tab takes on the run's copy, so it must cope with
    // being given an equal connection again.
    VT_ASSERT_MAIN_THREAD();
    const std::shared_ptr<DatabaseConnectionDetails> stored = dbc();
    // The comparison comes before the base class call, which replaces the stored connection. Two
    // connections are compared by content. If either is null the pointers are compared, so only
    // null against null counts as the same.
    const bool same = details && stored ? details->isEqualToDatabaseConnectionDetails(*stored) : details == stored;
    TabViewController::setDatabaseConnectionDetails(details);
    // A closed tab still stores the connection, but its editor and helpers have been taken down
    // and are left alone.
    if (m_closed)
        return;

    const std::shared_ptr<DatabaseConnectionDetails> current = dbc();
    if (current) {
        // A new highlighter for the dialect of the connection, also for the same one: its
        // names may have changed meanwhile.
        auto* highlighter = new SQLHighlighter(m_queryTextView.data());
        highlighter->setSqlPreParsingOptions(*current->createPreParserOptions());
        highlighter->setDelegate(this);
        highlighter->setSqlDelegate(m_completionHelper.get());
        highlighter->setEnabled(VTPreferencesDelegateHelper::sharedInstance().enableSyntaxHighlighting());
        m_queryTextView->setSyntaxHighlighter(highlighter);
    }
    // Must follow setSyntaxHighlighter: this call gives the new highlighter its theme and keywords
    // and then colours the text. Without a connection it refreshes whatever highlighter the editor
    // already has.
    updateQueryTextViewDetails();
    m_completionHelper->setDatabaseConnectionDetails(current);
    m_history.setConnectionDescription(current ? current->description() : QString());
    m_serverPicker->updateServerDatabaseDisplay(m_serverAndDatabasePopupButton);
    // The server button's text may now be wider or narrower, and the button is placed from its
    // size hint, so the bar is laid out again.
    layoutBar();

    // Names are requested only when the connection really changed. Taking on an equal copy after a
    // run does not start another request.
    if (!same && details) {
        if (AutocompleteHelper* names = details->sharedAutocompleteHelper())
            names->requestEntriesForDatabaseConnectionDetails(details);
    }
}

void QueryTabViewController::applicationPreferencesChanged()
{
    if (!m_queryTextView || m_closed)
        return;
    const VTPreferencesDelegateHelper& switches = VTPreferencesDelegateHelper::sharedInstance();
    m_queryTextView->applyEditorSwitches(switches.showLineNumbers(), switches.enableSyntaxHighlighting());
    updateQueryTextViewDetails();
    updateExecuteButtonTitle();
}

// Before the first connection there is no highlighter, and only the text colour and font are
// applied. With one, theme and keywords are set before highlight(), so that the colouring uses the
// new values.
void QueryTabViewController::updateQueryTextViewDetails()
{
    if (!m_queryTextView)
        return;
    const CoderTheme::Pointer theme = CoderTheme::currentTheme();
    if (theme) {
        QPalette palette = m_queryTextView->palette();
        palette.setColor(QPalette::Text, theme->plainTextColor());
        m_queryTextView->setPalette(palette);
        if (theme->font())
            m_queryTextView->setFont(*theme->font());
    }
    VTSyntaxHighlighter* highlighter = m_queryTextView->syntaxHighlighter();
    if (!highlighter)
        return;
    if (theme)
        highlighter->setTheme(theme);
    if (const std::shared_ptr<DatabaseConnectionDetails> details = dbc())
        highlighter->updateKeywordCache(details->sqlKeywords(), details->sqlFunctions());
    m_queryTextView->highlight();
}

// The notification reaches every open query tab that observes it, whichever connection it is
// about. The description is the key: a tab whose connection has another description ignores it.
void QueryTabViewController::autoCompleteUpdated(const QString& description)
{
    VT_ASSERT(VTDispatch::isMainThread(), "autoCompleteUpdated must be fired in the main thread.");
    const std::shared_ptr<DatabaseConnectionDetails> details = dbc();
    if (m_closed || !details || details->description() != description || !m_queryTextView)
        return;
    if (VTSyntaxHighlighter* highlighter = m_queryTextView->syntaxHighlighter())
        highlighter->updateKeywordCache(details->sqlKeywords(), details->sqlFunctions());
    m_queryTextView->highlight();
}

void QueryTabViewController::updateExecuteButtonTitle()
{
    if (m_runDisplay)
        m_runDisplay->updateExecuteButtonTitle(m_isRunning);
}

// True when the frames share at least one pixel. Frames that merely touch do not overlap: one
// covering x from 0 to 79 and another starting at 80 leave both buttons visible.
bool QueryTabViewController::framesOverlap(const QRect& frame, const QRect& other)
{
    return frame.intersects(other);
}

void QueryTabViewController::updateButtonVisbility()
{
    if (!m_serverAndDatabasePopupButton || m_closed)
        return;
    // The decisions rest on frames, not on visibility. A hidden button keeps the geometry
    // layoutBar gave it, so it can come back when the bar widens. A hidden server button likewise
    // still counts against the two buttons on the left.
    const QRect server = m_serverAndDatabasePopupButton->geometry();
    const auto follow = [](QWidget* button, bool overlaps) {
        // Only a change of the answer changes the button.
        if (button->isHidden() != overlaps)
            button->setHidden(overlaps);
    };
    follow(m_favoriteButton, framesOverlap(m_favoriteButton->geometry(), server));
    follow(m_historyButton, framesOverlap(m_historyButton->geometry(), server));
    follow(m_serverAndDatabasePopupButton, framesOverlap(server, m_executeButton->geometry()));
}

// ---------------------------------------------------------------------------------
// Focus

void QueryTabViewController::focusQuery()
{
    // The focus is set after a delay, during which the tab may be closed or its editor deleted, so
    // both are checked again when the timer fires. Passing this as context drops the call if the
    // controller itself is gone.
    VTDispatch::after(FocusDelay, [this] {
        if (m_queryTextView && !m_closed)
            m_queryTextView->setFocus(Qt::OtherFocusReason);
    }, this);
}

// The menu title follows the tab in front. A tab that leaves puts back the Run title even while
// its query goes on, and hasReceivedFocus restores Cancel from m_isRunning when the user returns.
void QueryTabViewController::hasLostFocus()
{
    setMenuTitle(RunQueryMenuTitle);
}

void QueryTabViewController::hasReceivedFocus()
{
    setMenuTitle(m_isRunning ? CancelQueryMenuTitle : RunQueryMenuTitle);
    updateButtonVisbility();
}

bool QueryTabViewController::isQueryFirstResponder() const
{
    // The window's own focus widget is asked, not the application's, so the answer stays true
    // while another window is active.
    return m_queryTextView && m_queryTextView->window()
           && m_queryTextView->window()->focusWidget() == m_queryTextView.data();
}

void QueryTabViewController::setMenuTitle(const QString& title)
{
    if (m_serverDelegate)
        m_serverDelegate->queryTabViewControllerModifyExecuteMenuString(this, title);
}

// ---------------------------------------------------------------------------------
// The results area and the divider

bool QueryTabViewController::areResultsVisible() const
{
    return m_queryTabResultsViewController && m_queryTabResultsViewController->areResultsVisible();
}

int QueryTabViewController::splitViewConstrainMinCoordinate(int proposedMinimum, int dividerIndex) const
{
    return dividerIndex == 0 ? MinimumDividerPosition : proposedMinimum;
}

// Leaves room for the collapsed results but does not count the handle's thickness.
// setResultsHeightForDivider takes that off afterwards.
int QueryTabViewController::splitViewConstrainMaxCoordinate(int proposedMaximum, int dividerIndex) const
{
    if (dividerIndex != 0 || !m_mainSplitView)
        return proposedMaximum;
    return m_mainSplitView->height() - CollapsedResultsHeight;
}

int QueryTabViewController::dividerPosition() const
{
    return m_mainSplitView && m_mainSplitView->count() > 1 ? m_mainSplitView->sizes().constFirst() : 0;
}

// Sets the divider without the editor's minimum, which moveDivider and splitterMoved apply before
// they call it. As an example with a handle of 1 and a collapsed height of 30, a splitter 601 high
// has 600 to share. A request for 571 is cut to 570, and the results get exactly 30.
void QueryTabViewController::setResultsHeightForDivider(int position)
{
    if (!m_mainSplitView || m_mainSplitView->count() < 2)
        return;
    // The divider's own thickness comes out of the results, so that a divider at the
    // lowest position leaves them exactly their collapsed height.
    const int total = m_mainSplitView->height() - m_mainSplitView->handleWidth();
    // The inner maximum keeps the upper bound from falling below 0 in a very short splitter, since
    // std::clamp requires that its bounds are in order.
    const int editor = std::clamp(position, 0, std::max(0, total - CollapsedResultsHeight));
    m_mainSplitView->setSizes({editor, total - editor});
    // setSizes does not emit splitterMoved, so the disclosure state is brought up to date
    // directly.
    splitViewDidResizeSubviews();
}

// Limits the position before setting it. If the splitter is too short for both limits, the
// editor's minimum wins here, but setResultsHeightForDivider clamps once more and the collapsed
// height of the results prevails.
void QueryTabViewController::moveDivider(int position)
{
    const int lowest = splitViewConstrainMinCoordinate(position, 0);
    const int highest = splitViewConstrainMaxCoordinate(position, 0);
    setResultsHeightForDivider(std::max(lowest, std::min(position, highest)));
}

void QueryTabViewController::splitterMoved(int position, int index)
{
    // QSplitter counts handles from 1; the divider between editor and results is 0 here.
    const int divider = index - 1;
    const int allowed = std::max(splitViewConstrainMinCoordinate(position, divider),
                                 std::min(position, splitViewConstrainMaxCoordinate(position, divider)));
    // The user dragged the divider past a limit, so it is put back. This cannot loop, because
    // setting the sizes from code does not emit splitterMoved.
    if (divider == 0 && allowed != position) {
        setResultsHeightForDivider(allowed);
        return;
    }
    splitViewDidResizeSubviews();
}

void QueryTabViewController::splitViewDidResizeSubviews()
{
    if (!m_queryTabResultsViewController || !m_resultsView || m_closed)
        return;
    // The disclosure state is 1 for collapsed and 0 for open. It follows the real height, so
    // dragging the divider to the bottom counts the same as collapsing by button.
    m_queryTabResultsViewController->setResultsDisclosureState(m_resultsView->height() <= CollapsedResultsHeight ? 1 : 0);
    // A drag calls this many times. The debounce under one key turns the burst into a single
    // highlight and menu update once it pauses, by which time the tab may be closed, hence the
    // second check.
    VTDebounce::perform(this, QStringLiteral("splitViewFinishedResizing"), SplitViewResizeDelay, [this] {
        if (!m_queryTextView || m_closed)
            return;
        m_queryTextView->highlight();
        if (m_serverDelegate)
            m_serverDelegate->requestMainMenuUpdate(m_queryTextView->window());
    });
}

void QueryTabViewController::collapseResults()
{
    logMessage(QStringLiteral("Collapsing"));
    if (m_mainSplitView)
        setResultsHeightForDivider(m_mainSplitView->height() - CollapsedResultsHeight);
    if (m_queryTabResultsViewController)
        m_queryTabResultsViewController->fixTableScrollPositions();
}

void QueryTabViewController::expandResults()
{
    logMessage(QStringLiteral("Opening"));
    // The editor gets a third of the height and the results the rest. In a splitter 900 high with
    // a handle of 1 that is 300 for the editor and 599 for the results.
    if (m_mainSplitView)
        setResultsHeightForDivider(m_mainSplitView->height() / 3);
    if (m_queryTabResultsViewController)
        m_queryTabResultsViewController->fixTableScrollPositions();
}

void QueryTabViewController::toggleResults()
{
    if (areResultsVisible())
        collapseResults();
    else
        expandResults();
}

// The point comes in window coordinates. Mapped into the splitter, its y is the wanted editor
// height.
void QueryTabViewController::horizontalRuler(VTHorizontalResizer*, QPointF point)
{
    if (!m_mainSplitView)
        return;
    setResultsHeightForDivider(m_mainSplitView->mapFrom(m_mainSplitView->window(), point.toPoint()).y());
}

void QueryTabViewController::queryTabResultsViewControllerRequrestsHighlightRange(QueryTabResultsViewController*,
                                                                                   VTRange range)
{
    if (!m_runDisplay->highlightRange(range))
        beep();
}

// Handles only links that carry a text range and returns false for others, which tells the caller
// that the link was not dealt with here.
bool QueryTabViewController::textViewClickedOnLink(const QVariant& link)
{
    if (link.typeId() != qMetaTypeId<VTRange>())
        return false;
    queryTabResultsViewControllerRequrestsHighlightRange(m_queryTabResultsViewController, link.value<VTRange>());
    return true;
}

void QueryTabViewController::beep()
{
    QApplication::beep();
}

// ---------------------------------------------------------------------------------
// The editor

QString QueryTabViewController::currentQuery() const
{
    return m_queryTextView ? m_queryTextView->string() : QString();
}

void QueryTabViewController::setCurrentQuery(const QString& text)
{
    if (m_editorText)
        m_editorText->setCurrentQuery(text);
}

void QueryTabViewController::doSetCurrentQuery(const QString& text)
{
    if (m_queryTextView)
        doSetCurrentQuery(text, VTRange(0, m_queryTextView->textLength()));
}

// Replaces just the given range. The whole-text overload, loaded queries and the history's insert
// all end here, so the check for a closed tab covers them together.
void QueryTabViewController::doSetCurrentQuery(const QString& text, VTRange range)
{
    VT_ASSERT_MAIN_THREAD();
    if (!m_editorText || m_closed)
        return;
    m_editorText->doSetCurrentQuery(text, range);
    m_queryTextView->highlight();
}

void QueryTabViewController::setQueryAndSelectAll(const QString& text)
{
    // The text goes in first, because selecting before the replacement would mark the old text.
    doSetCurrentQuery(text);
    if (m_queryTextView)
        m_queryTextView->selectAll();
}

void QueryTabViewController::setQueryLoader(const std::shared_ptr<VTQueryLoader>& loader, bool executeOnQueryLoaded)
{
    if (m_loading && !m_closed)
        m_loading->setQueryLoader(loader, executeOnQueryLoaded, dbc());
}

void QueryTabViewController::textDidChange()
{
    // The closed check also protects the recovery file: cleanup has removed it, and a late change
    // of the text must not schedule a save that brings it back.
    if (!m_queryTextView || m_closed)
        return;
    // An edit ends the error marks of the last run.
    m_queryTextView->removeTemporaryUnderline(VTRange(0, m_queryTextView->textLength()));
    scheduleRecoverySave();
}

void QueryTabViewController::onCommentUncomment()
{
    m_queryTextView->commentUncomment();
}

void QueryTabViewController::onFormatQuery()
{
    m_queryTextView->onFormatQuery();
}

void QueryTabViewController::onUppercaseText()
{
    m_queryTextView->uppercaseSelectedText();
}

void QueryTabViewController::onLowercaseText()
{
    m_queryTextView->lowercaseSelectedText();
}

void QueryTabViewController::textDidEndEditing()
{
    if (m_queryTextView)
        m_queryTextView->invalidateAutocomplete();
}

// ---------------------------------------------------------------------------------
// The server and database picker

void QueryTabViewController::showServerDatabaseSelector()
{
    // A disabled button sends no clicks, but this method can also be called directly. The check
    // keeps the connection from being changed while a run has the button disabled.
    if (m_closed || !m_serverAndDatabasePopupButton->isEnabled())
        return;
    m_serverPicker->showServerDatabaseSelector(m_serverAndDatabasePopupButton);
}

// ---------------------------------------------------------------------------------
// Editor services

void QueryTabViewController::addQueryToHistory(const QString& text)
{
    m_history.addQueryToHistory(text);
}

void QueryTabViewController::showHistory()
{
    if (m_closed || !m_historyButton->isEnabled())
        return;
    m_historyPopover->showHistory(m_historyButton, this, m_history, m_completionHelper.get(), dbc(),
                                  m_queryTextView->selectedRange().length > 0);
}

VTPopover* QueryTabViewController::historyPopover() const
{
    return m_historyPopover->historyPopover();
}

void QueryTabViewController::queryHistoryViewControllerRestoreQuery(VTQueryHistoryViewController*, const QString& query)
{
    setQueryAndSelectAll(query);
}

void QueryTabViewController::queryHistoryViewControllerRestoreAndExecuteQuery(VTQueryHistoryViewController*,
                                                                              const QString& query)
{
    setQueryAndSelectAll(query);
    onExecute();
}

void QueryTabViewController::queryHistoryViewControllerInsertOrReplace(VTQueryHistoryViewController*,
                                                                       const QString& query)
{
    // Replaces the selected text with the query, then selects the editor's whole text, not only
    // the part just inserted.
    doSetCurrentQuery(query, m_queryTextView->selectedRange());
    m_queryTextView->selectAll();
}

void QueryTabViewController::queryHistoryViewControllerClosePopover(VTQueryHistoryViewController*)
{
    m_historyPopover->close();
}

void QueryTabViewController::queryHistoryViewControllerRestoreQueryInNewTab(VTQueryHistoryViewController*,
                                                                            const QString& query)
{
    if (m_serverDelegate)
        m_serverDelegate->openQueryInNewTab(query, dbc());
}

void QueryTabViewController::scheduleRecoverySave()
{
    m_recoveryFile->textDidChange();
}

void QueryTabViewController::removeRecoveryFile()
{
    m_recoveryFile->removeRecoveryFile();
}

QMenu* QueryTabViewController::favoriteQueryMenu() const
{
    return m_favoritesMenu ? m_favoritesMenu->favoriteQueryMenu() : nullptr;
}

QAction* QueryTabViewController::favoriteAddCurrentMenuItem() const
{
    return m_favoritesMenu ? m_favoritesMenu->favoriteAddCurrentMenuItem() : nullptr;
}

QAction* QueryTabViewController::favoriteSeperatorMenuItem() const
{
    return m_favoritesMenu ? m_favoritesMenu->favoriteSeperatorMenuItem() : nullptr;
}

// ---------------------------------------------------------------------------------
// Running

QueryStatementChoice::EditorSnapshot QueryTabViewController::editorSnapshot() const
{
    return m_runDisplay->editorSnapshot();
}

// Uses the same choice function as the runner does on its queue, so the answer matches what a run
// started now would execute. Without a connection the list is empty, because the choice depends on
// the connection.
QList<VTQueryDetails> QueryTabViewController::getQueriesToExecute() const
{
    VT_ASSERT_MAIN_THREAD();
    const std::shared_ptr<DatabaseConnectionDetails> details = dbc();
    return details ? QueryStatementChoice::queriesToExecute(editorSnapshot(), *details) : QList<VTQueryDetails>();
}

// Serves as both Run and Cancel, depending on the answer of requestRun. After a cancel m_isRunning
// is already false although the engine may still be working. A run started then waits its turn,
// since the runner has one serial queue per tab.
void QueryTabViewController::onExecute()
{
    VT_ASSERT_MAIN_THREAD();
    if (m_closed)
        return;
    const std::shared_ptr<DatabaseConnectionDetails> details = dbc();
    // The code after the switch dereferences the connection, so Start must not be answered when
    // the first argument is false.
    switch (m_runDisplay->requestRun(details != nullptr, m_isRunning)) {
    case QueryRunDisplay::RunRequest::Refused:
        return;
    case QueryRunDisplay::RunRequest::Cancel:
        cancelExecution();
        return;
    case QueryRunDisplay::RunRequest::Start:
        break;
    }

    // Set before the title is updated, because updateExecuteButtonTitle reads it.
    m_isRunning = true;
    setMenuTitle(CancelQueryMenuTitle);
    updateExecuteButtonTitle();
    if (delegate() && tabModel())
        delegate()->tabStartedProcess(tabModel().get());

    // The statements, the text and the selection are taken now, on this thread: the
    // queue never reads the editor.
    m_detailsAtRunStart = details;
    // The run's end is posted back to this thread, so finishExecution cannot come before begin()
    // and the note about the opened results below are done.
    const std::shared_ptr<QueryTabRunner::Run> run = m_runner->start(editorSnapshot(), *details);
    m_runDisplay->begin(run);
    // Remembers the run that had to open the results itself. finishExecution compares against it
    // and gives the pane time to expand before filling it.
    m_runThatOpenedResults.reset();
    if (!areResultsVisible()) {
        expandResults();
        m_runThatOpenedResults = run;
    }
}

void QueryTabViewController::cancelExecution()
{
    VT_ASSERT_MAIN_THREAD();
    m_executeButton->setEnabled(false);
    logMessage(QStringLiteral("Cancelling current query (started)."));
    // Returns without waiting for the engine. The runner marks the run as cancelled and repeats
    // the interrupt every 100 milliseconds until the run has given up its client. The end still
    // arrives through finishExecution.
    m_runner->cancel();
    logMessage(QStringLiteral("Cancelling current query (finished)."));
    setMenuTitle(RunQueryMenuTitle);
    // The server and database button stays disabled until the run's end step: the
    // connection the run adopts there must not overwrite a choice made meanwhile.
    m_isRunning = false;
    updateExecuteButtonTitle();
}

void QueryTabViewController::updateResults()
{
    if (!m_closed)
        m_runDisplay->tick(m_runner->currentRun(), m_isRunning);
}

// Called once for each run that ends while the tab is open, whether it succeeded, failed or was
// cancelled.
void QueryTabViewController::finishExecution(const std::shared_ptr<QueryTabRunner::Run>& run, const VTError& error)
{
    VT_ASSERT_MAIN_THREAD();
    if (m_closed)
        return;
    // A cancelled run may end after a newer one has started. If run 1 reports its end while run 2
    // is current, the delegate still hears of it, but m_isRunning, the menu title and the server
    // button stay as run 2 needs them.
    const bool current = m_runner->currentRun() == run;

    // The engine may have changed the run's copy while connecting: the tab takes it on,
    // unless a newer connection was chosen meanwhile.
    if (current && m_detailsAtRunStart && dbc() == m_detailsAtRunStart)
        setDatabaseConnectionDetails(run->details);

    if (delegate() && tabModel()) {
        delegate()->tabFinishedProcess(tabModel().get());
        if (error.isSet())
            delegate()->tabSetWarning(tabModel().get(), error.localizedDescription());
    }
    // The lambda may outlive this controller, so it holds a guarded pointer and tests it before it
    // touches any member.
    const QPointer<QueryTabViewController> self(this);
    const bool failed = m_runDisplay->finish(run, error, [self, run] {
        return self && !self->m_closed && self->m_runner->currentRun() == run;
    });

    const bool opened = m_runThatOpenedResults == run;
    if (opened)
        logMessage(QStringLiteral("Wait for expand."));
    // Even with a delay of 0 the update goes through the event loop and not straight on. A newer
    // run may have begun by then, and its results must not be refreshed on behalf of this one.
    VTDispatch::after(opened ? ExpandWaitDelay : 0, [this, run] {
        if (m_closed || m_runner->currentRun() != run)
            return;
        m_queryTabResultsViewController->updateResultDataSet();
        m_queryTabResultsViewController->updateQueryResultMessage(true);
    }, this);

    m_runDisplay->selectResultsTab(run);
    if (current) {
        m_isRunning = false;
        updateExecuteButtonTitle();
        setMenuTitle(RunQueryMenuTitle);
        // Enabled only now, after the run's connection has been adopted above, so that a choice
        // the user makes from here on is not overwritten.
        m_serverAndDatabasePopupButton->setEnabled(true);
    }
    // Comes last, so that for the current run a connected slot already finds the tab idle.
    emit executionFinished(failed);
}

// ---------------------------------------------------------------------------------
// Closing

void QueryTabViewController::cleanup()
{
    if (m_closed)
        return;
    // A tab closed in the normal way leaves nothing to restore at the next start. This also
    // cancels a pending save, which would otherwise write the file again.
    removeRecoveryFile();
    // A running query is stopped without waiting for it here: the runner lets its queue
    // end the work off this thread.
    if (m_isRunning || m_runner->hasWork())
        m_runner->cancel();
    // Set before the rest is taken down, since the steps below can set off resize, focus and text
    // events whose handlers must find the tab closed.
    m_closed = true;
    m_runDisplay->stop();
    if (m_editorText)
        m_editorText->close();
    m_historyPopover->close();
    // The loader's answer, should it still come, finds no one.
    delete m_loading.data();
    // Cleared before the editor and results go, so nothing called from here on reaches the
    // delegate through the menu title or the picker's hooks.
    m_serverDelegate = nullptr;
    removeObservers();
    if (m_queryTextView) {
        // The completion helper is a member and is destroyed before the base class deletes the
        // child widgets. The editor outlives it for a moment and must not keep a pointer to it.
        m_queryTextView->setCompletionDelegate(nullptr);
        m_queryTextView->setPreferencesDelegate(nullptr);
        if (VTSyntaxHighlighter* highlighter = m_queryTextView->syntaxHighlighter())
            highlighter->setDelegate(nullptr);
        m_queryTextView->cleanup();
    }
    if (m_queryTabResultsViewController) {
        m_queryTabResultsViewController->removeAllResultViews();
        m_queryTabResultsViewController->removeAllResultsViewHolder();
        m_queryTabResultsViewController->close();
    }
}
