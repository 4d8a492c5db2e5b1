/*
 * Shows a query run on two pages: result grids stacked in a scrolling splitter, and a text log of
 * messages. While the timer runs, refresh() compares the helper's row and message counts with the
 * last ones seen, updates grids on the main thread and has message text built through
 * VTDispatch::global, which comes back through appendMessages(). The message log is held by shared
 * pointer with its own mutex, so a build can outlive the widget. prepareForNewQuery() opens a run
 * by retiring the old grids and raising the generation; updateQueryResultMessagesWithCompleted()
 * closes it and starts the key searches held back until then.
 */
#include "QueryTabResultsViewController.h"

#include "NSAttributedStringZQTrim.h"
#include "QueryTabResultsViewControllerDelegate.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTFormat.h"
#include "VTHorizontalResizer.h"
#include "VTLineNumberRuler.h"
#include "VTLogHelper.h"
#include "VTResourceLoader.h"
#include "ResultSetViewControllerHelper.h"
#include "DatabaseConnectionDetails.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Ties a result set to the view that shows it. The set is kept alive from here, the view is not:
// its Qt parent owns it, and the QPointer turns null once the view is deleted, so users of a Grid
// check the controller first.
struct QueryTabResultsViewController::Grid
{
    std::shared_ptr<VTDatabaseResultSet> resultSet;
    QPointer<VTResultSetViewController> controller;
};

// What message builds share across threads: the run's list, the identifiers already
// shown and the generation of the Messages text they write to.
struct QueryTabResultsViewController::MessageLog
{
    // Guards the three fields below, which are read and changed together.
    std::mutex mutex;
    // Weak, so the log does not keep a run's results alive; when lock() gives null there is
    // nothing left to build from.
    std::weak_ptr<VTDatabaseResultSetHelper> helper;
    // Kept in ascending order, because messagesText() finds identifiers by binary search.
    QList<quint64> processed;
    quint64 generation = 0;
};

namespace {

const QColor RulerBackground = QColor::fromRgbF(0.96484375f, 0.96484375f, 0.96484375f, 1.0f);

QTextCharFormat blackFormat()
{
    QTextCharFormat format;
    format.setForeground(QColor(Qt::black));
    return format;
}

// Stores the range in the link address itself, as scheme, colon, location, comma, length: location
// 12 and length 5 end in ":12,5". rangeFromLink() is the reverse, so the two must change together.
QTextCharFormat linkFormat(VTRange range)
{
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(QStringLiteral("%1:%2,%3")
                             .arg(QueryTabResultsViewController::RangeLinkScheme)
                             .arg(range.location)
                             .arg(range.length));
    format.setForeground(QColor(0x0B, 0x4F, 0xD0));
    format.setFontUnderline(true);
    return format;
}

// Accepts exactly two non-negative numbers after the scheme. "12,5" gives location 12 and length
// 5, while "12", "12,-1" and "12,5,7" give nothing, as does an address with another scheme.
std::optional<VTRange> rangeFromLink(const QString& href)
{
    const QString prefix = QueryTabResultsViewController::RangeLinkScheme + QLatin1Char(':');
    if (!href.startsWith(prefix))
        return std::nullopt;
    const QStringList parts = href.mid(prefix.size()).split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool locationOk = false;
    bool lengthOk = false;
    const qlonglong location = parts[0].toLongLong(&locationOk);
    const qlonglong length = parts[1].toLongLong(&lengthOk);
    if (!locationOk || !lengthOk || location < 0 || length < 0)
        return std::nullopt;
    return VTRange(location, length);
}

// Wraps plain text as an attributed string without formats, so that it is trimmed by the same rule
// as the message text in appendMessages().
QString trimmed(const QString& text)
{
    return ZQTrim::attributedStringByTrimming(VTAttributedString{text, {}}, VTCharacterSet::whitespaceAndNewline())
        .string;
}

// The text view keeps paragraphs, not line-break characters.
QString paragraphText(QString text)
{
    // Pairs go first: were lone carriage returns replaced before them, "a\r\nb" would become
    // "a\n\nb" and show an extra blank line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Cuts off the fraction, so 105.9 becomes 105; sharedHeights() compares heights in this form.
int wholeNumber(double value)
{
    return int(std::trunc(value));
}

} // namespace

QueryTabResultsViewController::QueryTabResultsViewController(QWidget* parent)
    : QWidget(parent)
    , m_messageLog(std::make_shared<MessageLog>())
{
    loadView();
}

// Clearing the list drops the Grid records and their hold on the result sets. It deletes no view,
// since a Grid does not own its controller; views that still have a parent in this widget go with
// it.
QueryTabResultsViewController::~QueryTabResultsViewController()
{
    stopRefreshing();
    std::lock_guard lock(m_gridsLock);
    m_resultViewHolder.clear();
}

// Builds the bar, the two stacked pages and the timer. The pages must be added in the order of the
// tabs in initializeTabs(), because a tab's index is used as the page's index.
void QueryTabResultsViewController::loadView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    // No room above and below: a collapsed results pane is no taller than this bar.
    barLayout->setContentsMargins(4, 0, 4, 0);
    barLayout->setSpacing(6);
    m_resultsDisclosureButton = new QToolButton(bar);
    m_resultsDisclosureButton->setCheckable(true);
    m_resultsDisclosureButton->setAutoRaise(true);
    m_resultsDisclosureButton->setArrowType(Qt::DownArrow);
    m_resultsDisclosureButton->setToolTip(tr("Show or hide the results"));
    // clicked is not emitted by setChecked(), while toggled is. So setResultsDisclosureState()
    // turns the arrow without calling the delegate, and a click does both.
    connect(m_resultsDisclosureButton, &QToolButton::clicked, this, [this] { onToggleResults(m_resultsDisclosureButton); });
    connect(m_resultsDisclosureButton, &QToolButton::toggled, this, [this](bool collapsed) {
        m_resultsDisclosureButton->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    });
    m_tabBar = new QTabBar(bar);
    m_tabBar->setDrawBase(false);
    m_tabBar->setExpanding(false);
    m_tabBar->setIconSize(QSize(16, 16));
    m_resultsHorizontalResizer = new VTHorizontalResizer(bar);
    m_resultsHorizontalResizer->setPixmap(VTResourceLoader::icon(QStringLiteral("ResultsResizeGrip")).pixmap(QSize(16, 12)));
    m_resultsHorizontalResizer->setFixedSize(24, 16);
    m_resultsHorizontalResizer->setAlignment(Qt::AlignCenter);
    // A grip, not a menu: say so where a click would look for one.
    m_resultsHorizontalResizer->setToolTip(tr("Drag to resize the results"));
    barLayout->addWidget(m_resultsDisclosureButton);
    barLayout->addWidget(m_tabBar);
    barLayout->addStretch(1);
    barLayout->addWidget(m_resultsHorizontalResizer);
    layout->addWidget(bar);

    m_resultsTabView = new QStackedWidget(this);
    layout->addWidget(m_resultsTabView, 1);

    auto* resultsPage = new QWidget(m_resultsTabView);
    auto* resultsLayout = new QVBoxLayout(resultsPage);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsTableScrollView = new QScrollArea(resultsPage);
    m_resultsTableScrollView->setFrameShape(QFrame::NoFrame);
    // The splitter keeps the size that autosizeResultSetViewControllers() gives it, which may be
    // taller than the visible area; a resizable widget would be fitted to the viewport instead.
    m_resultsTableScrollView->setWidgetResizable(false);
    m_resultsSplitView = new QSplitter(Qt::Vertical);
    m_resultsSplitView->setChildrenCollapsible(false);
    m_resultsTableScrollView->setWidget(m_resultsSplitView);
    // The split view is as wide as the visible area; its height is set by the layout.
    m_resultsTableScrollView->viewport()->installEventFilter(this);
    resultsLayout->addWidget(m_resultsTableScrollView);
    m_resultsTabView->addWidget(resultsPage);

    auto* messagesPage = new QFrame(m_resultsTabView);
    messagesPage->setFrameShape(QFrame::StyledPanel);
    auto* messagesLayout = new QHBoxLayout(messagesPage);
    messagesLayout->setContentsMargins(1, 1, 1, 1);
    messagesLayout->setSpacing(0);
    m_resultsMessageTextView = new QTextBrowser(messagesPage);
    m_resultsMessageTextView->setFrameShape(QFrame::NoFrame);
    // With links left to the browser, a click would make it load the address in place of the log.
    // This way the click arrives as anchorClicked.
    m_resultsMessageTextView->setOpenLinks(false);
    m_resultsMessageTextView->setOpenExternalLinks(false);
    // The log is written by code in many small insertions, which would otherwise pile up as undo
    // steps.
    m_resultsMessageTextView->setUndoRedoEnabled(false);
    connect(m_resultsMessageTextView, &QTextBrowser::anchorClicked, this,
            &QueryTabResultsViewController::onMessageLinkClicked);
    m_resultMessageLineNumberView = new VTLineNumberRuler(m_resultsMessageTextView, messagesPage);
    m_resultMessageLineNumberView->setBackgroundColor(RulerBackground);
    messagesLayout->addWidget(m_resultMessageLineNumberView);
    messagesLayout->addWidget(m_resultsMessageTextView, 1);
    m_resultsTabView->addWidget(messagesPage);

    removeAllResultViews();
    setScrollerStyle(ScrollerStyle::Legacy);
    m_resultsTableScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Stays hidden until prepareForNewQuery() shows it for the first run.
    m_resultsTableScrollView->hide();
    resetMessageFont();
    initializeTabs();

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(RefreshInterval);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { refresh(); });
}

// Index 0 is Results and index 1 is Messages, in the bar, in the stack and for selectTab(). The
// tabs show only icons, so the title goes into the tool tip and the accessible name.
void QueryTabResultsViewController::initializeTabs()
{
    const QList<QPair<QString, QString>> items = {
        {QStringLiteral("queryresults"), QStringLiteral("Results")},
        {QStringLiteral("logfiles"), QStringLiteral("Messages")},
    };
    for (int index = 0; index < items.size(); ++index) {
        const auto& [image, title] = items[index];
        m_tabBar->addTab(VTResourceLoader::icon(image), QString());
        m_tabBar->setTabToolTip(index, title);
        m_tabBar->setAccessibleTabName(index, title);
        // The digit keys have consecutive codes, so adding the index gives Ctrl+0 for Results and
        // Ctrl+1 for Messages; this holds for at most ten tabs.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + index)), this);
        // Works only while the focus is in this widget or a child of it, so several such views in
        // one window do not compete for the same keys.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, index] { selectTab(unsigned(index)); });
    }
    // The link runs one way, from bar to stack; selectTab() therefore sets both itself.
    connect(m_tabBar, &QTabBar::currentChanged, m_resultsTabView, &QStackedWidget::setCurrentIndex);
}

// Combines the system's fixed-width family with the application's text size. Called again whenever
// the log is emptied, so that new text starts from the same font.
void QueryTabResultsViewController::resetMessageFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont system = QApplication::font();
    // The point size is -1 for a font whose size was set in pixels; the fixed font then keeps its
    // own size.
    if (system.pointSizeF() > 0)
        font.setPointSizeF(system.pointSizeF());
    m_resultsMessageTextView->setFont(font);
    m_resultsMessageTextView->document()->setDefaultFont(font);
}

void QueryTabResultsViewController::setScrollerStyle(ScrollerStyle style)
{
    m_scrollerStyle = style;
    m_resultsTableScrollView->setVerticalScrollBarPolicy(style == ScrollerStyle::Overlay ? Qt::ScrollBarAsNeeded
                                                                                         : Qt::ScrollBarAlwaysOn);
}

void QueryTabResultsViewController::setDelegate(QueryTabResultsViewControllerDelegate* delegate)
{
    m_delegate = delegate;
    // The resizer holds the delegate too, so close() has to clear it in both places.
    m_resultsHorizontalResizer->setDragDelegate(delegate);
}

// The caller gets a strong reference and can go on using the helper after the lock is released.
// Null means that no run is set or that its helper is gone.
std::shared_ptr<VTDatabaseResultSetHelper> QueryTabResultsViewController::resultSetHelper() const
{
    std::lock_guard lock(m_messageLog->mutex);
    return m_messageLog->helper.lock();
}

void QueryTabResultsViewController::setResultSetHelper(const std::shared_ptr<VTDatabaseResultSetHelper>& helper)
{
    std::lock_guard lock(m_messageLog->mutex);
    m_messageLog->helper = helper;
}

// Cuts the view off from its run and its delegate, but leaves the grids and the log text in place;
// removeAllResultsViewHolder() is what deletes grids.
void QueryTabResultsViewController::close()
{
    VT_ASSERT_MAIN_THREAD();
    stopRefreshing();
    m_resultsHorizontalResizer->setDragDelegate(nullptr);
    // Removing tabs changes the current one, and the bar would report it: with Messages showing,
    // removing its tab would switch the stack to Results. Disconnecting first keeps the visible
    // page.
    disconnect(m_tabBar, nullptr, m_resultsTabView, nullptr);
    while (m_tabBar->count() > 0)
        m_tabBar->removeTab(m_tabBar->count() - 1);
    m_tabBar->hide();
    // Without a helper refresh() returns early, and postMessages() acts only for a completed run.
    setResultSetHelper(nullptr);
    m_delegate = nullptr;
}

// The button's state is read after the change: checked means collapsed. A click has already
// flipped the button before this runs, whereas a call with a null sender comes from code, so the
// flip is made here.
void QueryTabResultsViewController::onToggleResults(QObject* sender)
{
    if (!sender)
        m_resultsDisclosureButton->setChecked(!m_resultsDisclosureButton->isChecked());
    if (!m_delegate)
        return;
    if (resultsDisclosureState() == 1)
        m_delegate->collapseResults();
    else
        m_delegate->expandResults();
}

bool QueryTabResultsViewController::areResultsVisible() const
{
    return resultsDisclosureState() == 0;
}

// Zero means shown and any other value collapsed; the getter returns just 0 or 1. The delegate is
// not told.
void QueryTabResultsViewController::setResultsDisclosureState(unsigned state)
{
    m_resultsDisclosureButton->setChecked(state != 0);
}

unsigned QueryTabResultsViewController::resultsDisclosureState() const
{
    return m_resultsDisclosureButton->isChecked() ? 1 : 0;
}

void QueryTabResultsViewController::prepareForNewQuery()
{
    VT_ASSERT_MAIN_THREAD();
    // Must come before retireGrids(), or the grids retired there would be deleted at once instead
    // of lasting until the new ones have painted.
    deleteRetiredGrids();
    retireGrids();
    m_resultsTableScrollView->show();
    {
        std::lock_guard lock(m_messageLog->mutex);
        m_messageLog->processed.clear();
        // Messages still on their way from the previous run are dropped on arrival.
        m_messageGeneration = ++m_messageLog->generation;
    }
    // The keys of the grids of this run are searched once it has ended.
    m_runInProgress = true;
    m_pendingKeySearches.clear();
    m_resultsMessageTextView->clear();
    resetMessageFont();
    QTextCursor cursor(m_resultsMessageTextView->document());
    cursor.insertText(ExecutingQueryText, blackFormat());
    // With the counts at zero, the first tick that finds rows or messages sees a difference, even
    // when the new run has as many as the last one.
    m_lastResultSetCount = 0;
    m_lastMessagesCount = 0;
}

// Takes the views out of the splitter without deleting them; the Grid records also stay in the
// list.
void QueryTabResultsViewController::removeAllResultViews()
{
    VT_ASSERT_MAIN_THREAD();
    while (m_resultsSplitView->count() > 0) {
        QWidget* view = m_resultsSplitView->widget(m_resultsSplitView->count() - 1);
        view->hide();
        // Losing its parent is what removes the view from the splitter and lowers count(); the
        // loop ends because of it.
        view->setParent(nullptr);
    }
}

// Deletes the current and the retired grids right away, unlike retireGrids(), which puts the
// deletion off.
void QueryTabResultsViewController::removeAllResultsViewHolder()
{
    VT_ASSERT_MAIN_THREAD();
    for (const QPointer<VTResultSetViewController>& controller : takeGrids())
        delete controller.data();
    deleteRetiredGrids();
}

// Empties the list and detaches each grid from its engine, then hands the views to the caller,
// which either deletes them or keeps them for a while.
QList<QPointer<VTResultSetViewController>> QueryTabResultsViewController::takeGrids()
{
    QList<std::shared_ptr<Grid>> grids;
    {
        std::lock_guard lock(m_gridsLock);
        // The swap is all that happens under the lock, so cleanup() runs with m_gridsLock free and
        // readers of the list see it either full or empty.
        grids.swap(m_resultViewHolder);
    }
    QList<QPointer<VTResultSetViewController>> controllers;
    for (const std::shared_ptr<Grid>& grid : grids) {
        // The grid's clean-up: it lets its engine side go; its view goes when the caller says.
        if (grid->controller) {
            grid->controller->cleanup();
            controllers.append(grid->controller);
        }
        // Let go after cleanup(), because the engine was given a bare pointer to this set.
        grid->resultSet.reset();
    }
    return controllers;
}

void QueryTabResultsViewController::retireGrids()
{
    for (const QPointer<VTResultSetViewController>& controller : takeGrids()) {
        if (!controller)
            continue;
        controller->hide();
        // Moves the view out of the splitter, so the new run's layout counts only its own grids,
        // and gives it an owner until it is deleted.
        controller->setParent(this);
        m_retiredGrids.append(controller);
    }
}

void QueryTabResultsViewController::deleteRetiredGrids()
{
    VT_ASSERT_MAIN_THREAD();
    // The list is emptied before anything is deleted. Several paths lead here for the same grids,
    // and the later ones find an empty list; a view that has gone already is a null QPointer, for
    // which delete does nothing.
    for (const QPointer<VTResultSetViewController>& controller : std::exchange(m_retiredGrids, {}))
        delete controller.data();
}

// A grid without a view gives a null entry rather than none, so positions match those of
// resultSetViewControllers(). Callers must check for null.
QList<QTableView*> QueryTabResultsViewController::resultTableViews() const
{
    std::lock_guard lock(m_gridsLock);
    QList<QTableView*> views;
    for (const auto& grid : m_resultViewHolder)
        views.append(grid->controller ? grid->controller->resultsTableView() : nullptr);
    return views;
}

QList<VTResultSetViewController*> QueryTabResultsViewController::resultSetViewControllers() const
{
    std::lock_guard lock(m_gridsLock);
    QList<VTResultSetViewController*> grids;
    for (const auto& grid : m_resultViewHolder)
        grids.append(grid->controller.data());
    return grids;
}

QList<quint64> QueryTabResultsViewController::processedResultLogHolder() const
{
    std::lock_guard lock(m_messageLog->mutex);
    return m_messageLog->processed;
}

// Works in two steps: under the helper's lock it sorts the sets into those that have a grid and
// those that need one, then it does the widget work unlocked. With grids for sets 1 and 2 and a
// list of 1, 2 and 3, the first two are reloaded and 3 gets a new grid.
void QueryTabResultsViewController::updateResultDataSet()
{
    VT_ASSERT_MAIN_THREAD();
    const std::shared_ptr<VTDatabaseResultSetHelper> helper = resultSetHelper();
    QList<std::shared_ptr<VTDatabaseResultSet>> added;
    QList<QPair<std::shared_ptr<Grid>, bool>> grown;
    if (helper) {
        std::lock_guard lock(helper->monitor());
        if (const auto sets = helper->resultSets()) {
            for (const std::shared_ptr<VTDatabaseResultSet>& set : *sets) {
                const std::optional<QStringList> names = set->columnNames();
                if (!names || names->isEmpty())
                    continue; // messages only, never a grid
                // The list is changed by methods that run on the main thread, this one included,
                // so it is read here without m_gridsLock.
                const auto existing = std::find_if(m_resultViewHolder.cbegin(), m_resultViewHolder.cend(),
                                                   [&](const std::shared_ptr<Grid>& grid) {
                                                       return grid->resultSet->resultSetId() == set->resultSetId();
                                                   });
                if (existing != m_resultViewHolder.cend())
                    grown.append({*existing, set->isFinished()});
                else
                    added.append(set);
            }
        }
    }

    // Widgets are made and reloaded after the list's lock is released, so the engine's
    // own users of that lock never wait for the interface.
    for (auto& [grid, finished] : grown)
        updateResults(*grid, finished);
    if (!added.isEmpty()) {
        QList<std::shared_ptr<Grid>> grids;
        for (const std::shared_ptr<VTDatabaseResultSet>& set : added) {
            auto grid = std::make_shared<Grid>();
            grid->resultSet = set;
            auto* controller = new VTResultSetViewController();
            grid->controller = controller;
            connect(controller, &VTResultSetViewController::rowsEdited, this,
                    &QueryTabResultsViewController::resultsEdited);
            controller->setResultSet(set);
            // With no delegate or no connection the grid still shows its rows, but gets no engine
            // and so no key search.
            const std::shared_ptr<DatabaseConnectionDetails> details =
                m_delegate ? m_delegate->databaseConnectionDetails() : nullptr;
            controller->setDatabaseConnectionDetails(details);
            if (details) {
                if (std::shared_ptr<ResultSetViewControllerHelper> engine = details->createResultSetViewControllerHelper()) {
                    controller->setResultSetQueryDetails(engine);
                    engine->setExecutedQuery(set->executedQuery());
                    // A bare pointer: the Grid's shared pointer keeps the set alive, and
                    // takeGrids() calls cleanup() before letting it go.
                    engine->setResultSet(set.get());
                    engine->setDelegate(controller);
                    beginLoadingPrimaryKeysWhenRunEnds(engine);
                }
            }
            controller->loadView();
            updateResults(*grid, set->isFinished());
            grids.append(grid);
        }
        // Grids join the list only once built and filled, so a reader that holds the lock does not
        // meet a half-made one.
        std::lock_guard lock(m_gridsLock);
        for (const auto& grid : grids) {
            m_resultViewHolder.append(grid);
            m_resultsSplitView->addWidget(grid->controller);
        }
    }
    if (!added.isEmpty() && m_resultsSplitView->count() > 0) {
        // A single grid gets a vertical bar only when needed; with two or more the bar is always
        // there.
        setScrollerStyle(m_resultsSplitView->count() == 1 ? ScrollerStyle::Overlay : ScrollerStyle::Legacy);
        autosizeResultSetViewControllers();
    }
    // The new grid paints first; the old ones go a moment later.
    if (!added.isEmpty() && !m_retiredGrids.isEmpty())
        QTimer::singleShot(RetiredGridsDelayMs, this, &QueryTabResultsViewController::deleteRetiredGrids);
}

void QueryTabResultsViewController::updateResults(Grid& grid, bool finished)
{
    VT_ASSERT_MAIN_THREAD();
    if (grid.controller)
        grid.controller->updateResults(finished);
}

// A view that is gone counts as 0, which the layout treats as having no height of its own yet.
double QueryTabResultsViewController::defaultHeight(const Grid& grid) const
{
    return grid.controller ? grid.controller->defaultHeight() : 0;
}

// The cheap part of a tick, used by refresh() when the row count has not changed.
void QueryTabResultsViewController::updateResultSetLocationsIfNeeded()
{
    VT_ASSERT_MAIN_THREAD();
    // Loops over a copy, which keeps the Grid records alive and the loop valid even if the list
    // changes during a call.
    const QList<std::shared_ptr<Grid>> grids = m_resultViewHolder;
    for (const auto& grid : grids) {
        if (grid->controller)
            grid->controller->updateResultsIfScrolledToEnd();
    }
}

void QueryTabResultsViewController::fixTableScrollPositions()
{
    std::lock_guard lock(m_gridsLock);
    for (const auto& grid : m_resultViewHolder) {
        if (grid->controller)
            grid->controller->fixTableScrollPosition();
    }
}

// Stretches grids without a height of their own to fill the visible area. Suppose the unsized
// height is 100 and the divider 5: wanted heights 100 and 205 in an area of 600 total 305, the
// first is stretchable, 600 - 205 leaves 395, and the result is 395 and 205. If the total is as
// large as the area or larger, the heights stay as they are and the document scrolls.
QList<double> QueryTabResultsViewController::sharedHeights(QList<double> wanted, double available,
                                                           double dividerThickness, double* documentHeight)
{
    double total = 0;
    for (double height : wanted)
        total += height;
    double document = 0;
    if (wanted.isEmpty()) {
        document = 0;
    } else if (available > total) {
        document = available;
        // Every grid but the first arrives with the divider added, so an unsized one can have
        // either of two heights.
        const int sharedWithDivider = wholeNumber(UnsizedGridHeight + dividerThickness);
        double left = total;
        int count = 0;
        QList<qsizetype> shareable;
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            const int whole = wholeNumber(wanted[i]);
            // Unsized grids are recognised by height alone. Their share is taken out of the total,
            // so that left ends up as the space the other grids need.
            if (whole == int(UnsizedGridHeight) || whole == sharedWithDivider) {
                left -= whole;
                ++count;
                shareable.append(i);
            }
        }
        if (count > 0) {
            const qint64 spare = std::max<qint64>(0, qint64(std::trunc(available - left)));
            // Whole-number division: 601 shared by two gives 300 each, and the layout gives the
            // odd pixel to the last grid.
            for (qsizetype i : shareable)
                wanted[i] = double(spare / count);
        }
    } else {
        document = std::max(0.0, total);
    }
    if (documentHeight)
        *documentHeight = document;
    return wanted;
}

// Runs whenever grids are added: it collects the wanted heights, lets sharedHeights() settle them,
// sizes the splitter and scrolls to the end.
void QueryTabResultsViewController::autosizeResultSetViewControllers()
{
    VT_ASSERT_MAIN_THREAD();
    const double divider = m_resultsSplitView->handleWidth();
    QList<double> wanted;
    {
        std::lock_guard lock(m_gridsLock);
        for (qsizetype i = 0; i < m_resultViewHolder.size(); ++i) {
            const Grid& grid = *m_resultViewHolder[i];
            const double natural = defaultHeight(grid);
            // A grid still receiving rows has no final height, so it takes the placeholder height
            // like one that reports 0.
            double height = !grid.resultSet->isFinished() || natural == 0 ? UnsizedGridHeight : natural;
            if (i > 0)
                height += divider;
            wanted.append(height);
        }
    }
    double documentHeight = 0;
    const QList<double> heights = sharedHeights(wanted, m_resultsTableScrollView->height(), divider, &documentHeight);

    QWidget* viewport = m_resultsTableScrollView->viewport();
    // Must precede setSizes(), which divides the splitter's present height and does not change it.
    m_resultsSplitView->resize(viewport->width(), int(std::lround(documentHeight)));
    // Each divider goes where the running sum of the heights puts it; the last grid
    // takes what is left of the document.
    const qsizetype count = std::min<qsizetype>(heights.size(), m_resultsSplitView->count());
    QList<int> sizes;
    double previousDivider = 0;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        sum += heights[i];
        // With heights 395 and 205, a divider of 5 and a document of 600, the first grid ends at
        // 395 and is 395 tall; the last ends at 600 and gets 600 - 395 - 5 = 200. Grids and
        // divider add up to 600 again.
        const double end = i + 1 < count ? sum : documentHeight;
        sizes.append(std::max(0, int(std::lround(end - previousDivider - (i > 0 ? divider : 0)))));
        previousDivider = end;
    }
    m_resultsSplitView->setSizes(sizes);

    // The view ends scrolled to the end of the stack, where the newest grid is.
    QScrollBar* scroller = m_resultsTableScrollView->verticalScrollBar();
    scroller->setValue(0);
    const int overflow = std::max(0, m_resultsSplitView->height() - viewport->height());
    // A scroll bar limits its value to its range, so the range has to be widened first. A document
    // of 900 in a viewport of 600 scrolls to 300.
    scroller->setRange(0, overflow);
    scroller->setValue(overflow);
}

// Builds the text of the finished sets not yet reported and records them in processed, which it
// changes in place. The caller must hold the locks on both arguments, as postMessages() does.
VTMutableAttributedString QueryTabResultsViewController::messagesText(
    const VTDatabaseResultSetHelper::ResultSets& resultSets, QList<quint64>& processed)
{
    VTMutableAttributedString text;
    const QString lineBreak = QStringLiteral("\r\n");
    for (const std::shared_ptr<VTDatabaseResultSet>& set : resultSets) {
        if (!set->isFinished())
            break; // later sets wait for a later call, in order
        const quint64 id = set->resultSetId();
        // The search gives either the entry itself or the place where it belongs: for 2 in {1, 3}
        // that is position 1, and inserting there gives {1, 2, 3}, still in order.
        const auto found = std::lower_bound(processed.cbegin(), processed.cend(), id);
        if (found != processed.cend() && *found == id)
            continue;
        // Recorded whether or not the set has anything to say, so it is never looked at twice in a
        // run.
        processed.insert(found - processed.cbegin(), id);

        QStringList serverLines;
        for (const QVariant& message : set->serverMessages())
            serverLines.append(trimmed(message.toString()));
        const QString serverText = serverLines.join(lineBreak);
        if (!serverText.isEmpty()) {
            text.append(serverText, blackFormat());
            text.append(lineBreak, blackFormat());
        }
        for (const VTAttributedString& message : set->messages()) {
            QTextCharFormat format;
            // Without a colour of its own the message gets an empty format and takes the view's
            // default colour.
            if (message.foregroundColor.isValid())
                format.setForeground(message.foregroundColor);
            text.append(message.string, format);
        }
        const qsizetype line = set->calculatedLineNumber();
        if (line != VTNotFound) {
            const QString link = vtFormat(" (Line %ld)", qint64(line) + 1);
            text.append(link.left(2));
            text.append(link.mid(2, link.size() - 3), linkFormat(set->queryTextRange()));
            text.append(link.right(1));
        }
        text.append(lineBreak, blackFormat());
    }
    return text;
}

// Returns a VTRange for a link to query text, the address as a string for another link, and an
// invalid value for plain text or an index outside the text.
QVariant QueryTabResultsViewController::linkAt(const VTMutableAttributedString& text, qsizetype index)
{
    if (index < 0 || index >= text.length())
        return {};
    const QTextCharFormat format = text.attributesAtIndex(index);
    if (!format.isAnchor())
        return {};
    if (const auto range = rangeFromLink(format.anchorHref()))
        return QVariant::fromValue(*range);
    return format.anchorHref();
}

void QueryTabResultsViewController::updateQueryResultMessage(bool completed)
{
    postMessages(m_messageLog, completed, QPointer<QueryTabResultsViewController>(this));
}

// May run on any thread. It works on the log alone and reaches the view only through the QPointer,
// which is checked on the main thread, so the view may be deleted while text is being built.
void QueryTabResultsViewController::postMessages(const std::shared_ptr<MessageLog>& log, bool completed,
                                                 const QPointer<QueryTabResultsViewController>& target)
{
    std::lock_guard logLock(log->mutex);
    const std::shared_ptr<VTDatabaseResultSetHelper> helper = log->helper.lock();
    // Read under the same lock as the processed list; if a new run starts before the text arrives,
    // the numbers differ and appendMessages() drops it.
    const quint64 generation = log->generation;
    if (!helper) {
        // Nothing to show: a finished run still says that it completed.
        if (!completed)
            return;
        auto complete = [target] {
            if (target)
                target->updateQueryResultMessagesWithCompleted();
        };
        if (VTDispatch::isMainThread())
            complete();
        else
            VTDispatch::main(complete);
        return;
    }
    VTMutableAttributedString text;
    {
        // Lock order is the log first, then the helper's list. updateResultDataSet() keeps to it
        // by releasing the log before it takes the list's lock.
        std::lock_guard listLock(helper->monitor());
        if (const auto sets = helper->resultSets())
            text = messagesText(*sets, log->processed);
    }
    // Posted while the log is still locked, so that texts arrive in the order they
    // were built.
    VTDispatch::main([target, text, generation, completed] {
        if (target)
            target->appendMessages(text, generation, completed);
    });
}

// Adds one build's text to the log. Trimming drops the line break that messagesText() puts at the
// end, and a single break goes before the text if the log already has some.
void QueryTabResultsViewController::appendMessages(const VTMutableAttributedString& text, quint64 generation,
                                                   bool completed)
{
    VT_ASSERT_MAIN_THREAD();
    if (generation != m_messageGeneration)
        return; // built for an earlier run
    // A tick that found nothing new leaves the text alone: a line break of its own
    // would also keep "Executing query..." above the first messages.
    if (text.length() == 0 && !completed)
        return;
    QTextDocument* document = m_resultsMessageTextView->document();
    // The placeholder makes way for the first real messages only while it is the whole text;
    // anything else is added to.
    if (!document->isEmpty() && text.length() > 0 && document->toPlainText() == ExecutingQueryText) {
        document->clear();
        resetMessageFont();
    }
    if (!document->isEmpty()) {
        VTMutableAttributedString lineBreak;
        lineBreak.append(QStringLiteral("\r\n"), blackFormat());
        appendToMessages(lineBreak);
    }
    appendToMessages(ZQTrim::attributedStringByTrimming(text, VTCharacterSet::whitespaceAndNewline()));
    if (completed)
        updateQueryResultMessagesWithCompleted();
}

void QueryTabResultsViewController::appendToMessages(const VTMutableAttributedString& text)
{
    QTextCursor cursor(m_resultsMessageTextView->document());
    cursor.movePosition(QTextCursor::End);
    // Groups the insertions into one change of the document instead of one for each piece.
    cursor.beginEditBlock();
    qsizetype position = 0;
    auto insert = [&](qsizetype from, qsizetype to, const QTextCharFormat& format) {
        if (from < to)
            cursor.insertText(paragraphText(text.string().mid(from, to - from)), format);
    };
    for (const QTextLayout::FormatRange& run : text.formats()) {
        // The empty format is passed on purpose: without one, the text would take the format at
        // the cursor and continue the link before it.
        insert(position, run.start, QTextCharFormat());
        insert(run.start, qsizetype(run.start) + run.length, run.format);
        position = qsizetype(run.start) + run.length;
    }
    insert(position, text.length(), QTextCharFormat());
    cursor.endEditBlock();
}

void QueryTabResultsViewController::beginLoadingPrimaryKeysWhenRunEnds(
    const std::shared_ptr<ResultSetViewControllerHelper>& engine)
{
    if (m_runInProgress)
        m_pendingKeySearches.append(engine);
    else
        engine->beginLoadingPrimaryKeys();
}

void QueryTabResultsViewController::runEnded()
{
    VT_ASSERT_MAIN_THREAD();
    // Cleared first, so an engine that comes along from now on starts its search at once.
    m_runInProgress = false;
    deleteRetiredGrids();
    // Taken out of the member before any search starts, so a second call for the same run finds
    // nothing to start. Engines that have gone in the meantime are skipped.
    const QList<std::weak_ptr<ResultSetViewControllerHelper>> pending = std::exchange(m_pendingKeySearches, {});
    for (const std::weak_ptr<ResultSetViewControllerHelper>& waiting : pending) {
        if (const std::shared_ptr<ResultSetViewControllerHelper> engine = waiting.lock())
            engine->beginLoadingPrimaryKeys();
    }
}

void QueryTabResultsViewController::updateQueryResultMessagesWithCompleted()
{
    VT_ASSERT_MAIN_THREAD();
    // Comes before the early return, because the run has ended whether or not it left messages.
    runEnded();
    // Trimmed because, for a completed run without text, appendMessages() has already put a line
    // break after the placeholder. Only a log that still says nothing else gets the completed
    // text.
    if (trimmed(m_resultsMessageTextView->document()->toPlainText()) != ExecutingQueryText)
        return;
    VTMutableAttributedString completedText;
    completedText.append(CommandCompletedText);
    appendToMessages(completedText);
}

// Sets the stack itself instead of relying on the bar, so it still works after close() has removed
// the tabs. An index beyond the last page is ignored, as is a negative one, which turns into a
// large unsigned number.
void QueryTabResultsViewController::selectTab(unsigned index)
{
    VT_ASSERT_MAIN_THREAD();
    if (index >= unsigned(m_resultsTabView->count()))
        return;
    m_resultsTabView->setCurrentIndex(int(index));
    if (int(index) < m_tabBar->count())
        m_tabBar->setCurrentIndex(int(index));
}

// The result says whether the link was a query range, not whether anyone acted on it: it is true
// even without a delegate.
bool QueryTabResultsViewController::textViewClickedOnLink(const QVariant& link)
{
    if (link.metaType() != QMetaType::fromType<VTRange>())
        return false;
    if (m_delegate)
        m_delegate->queryTabResultsViewControllerRequrestsHighlightRange(this, link.value<VTRange>());
    return true;
}

void QueryTabResultsViewController::onMessageLinkClicked(const QUrl& url)
{
    const std::optional<VTRange> range = rangeFromLink(url.toString());
    // Links other than ours are left alone: the log shows the database's own text,
    // which is never opened as an address.
    textViewClickedOnLink(range ? QVariant::fromValue(*range) : QVariant(url));
}

bool QueryTabResultsViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_resultsTableScrollView->viewport())
        m_resultsSplitView->resize(m_resultsTableScrollView->viewport()->width(), m_resultsSplitView->height());
    return QWidget::eventFilter(watched, event);
}

void QueryTabResultsViewController::startRefreshing()
{
    VT_ASSERT_MAIN_THREAD();
    // Starting over from zero makes the first tick pick up rows and messages that arrived before
    // the timer started.
    m_lastResultSetCount = 0;
    m_lastMessagesCount = 0;
    m_refreshTimer->start();
}

void QueryTabResultsViewController::stopRefreshing()
{
    // The timer is created last in loadView(), hence the check.
    if (m_refreshTimer)
        m_refreshTimer->stop();
}

bool QueryTabResultsViewController::isRefreshing() const
{
    return m_refreshTimer->isActive();
}

// One tick. Say the row count goes from 0 to 50: the grids are updated, and the next tick, finding
// 50 again, only updates those scrolled to the end. The callback runs on every path, at once if
// there is nothing to build, otherwise after the text is posted.
void QueryTabResultsViewController::refresh(const std::function<void()>& finished)
{
    VT_ASSERT_MAIN_THREAD();
    const std::shared_ptr<VTDatabaseResultSetHelper> helper = resultSetHelper();
    // A tick that comes while messages are still being built is skipped, so builds do not pile up
    // behind a slow one.
    if (!helper || m_tickInProgress) {
        if (finished)
            finished();
        return;
    }
    m_tickInProgress = true;

    const quint64 rows = helper->totalResultCount();
    if (rows == m_lastResultSetCount) {
        updateResultSetLocationsIfNeeded();
    } else {
        m_lastResultSetCount = rows;
        updateResultDataSet();
    }

    const quint64 messages = helper->totalMessagesCount();
    if (messages == m_lastMessagesCount) {
        m_tickInProgress = false;
        if (finished)
            finished();
        return;
    }
    // Noted before the build. Messages that arrive in between change the count again and cause
    // another build, where the processed list keeps sets from being shown twice.
    m_lastMessagesCount = messages;
    const QPointer<QueryTabResultsViewController> self(this);
    // Captures the log by shared pointer and the view by QPointer, so neither the build nor the
    // callback needs the view to exist.
    VTDispatch::global([log = m_messageLog, self, finished] {
        postMessages(log, false, self);
        // After the text, so the next tick starts only once it is shown.
        VTDispatch::main([self, finished] {
            if (self)
                self->m_tickInProgress = false;
            if (finished)
                finished();
        });
    });
}
