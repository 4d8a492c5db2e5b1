/*
 * Drives the widgets of a query tab through a run. The owner asks requestRun what a press means,
 * takes editorSnapshot for the run, then calls begin, which starts the clock and the timer. The
 * timer calls the owner's callback, and tick redraws progress and results for the run it is given;
 * finish writes the outcome. The record helper taken in begin tells late row notices of one run
 * from those of the next, and a one-permit semaphore keeps refreshes from overlapping.
 */
#include "QueryRunDisplay.h"

#include "NSAlertBlocks.h"
#include "NSStringVeltrano.h"
#include "QueryTabResultsViewController.h"
#include "VTAssert.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTDispatch.h"
#include "VTError.h"
#include "VTLogHelper.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTQueryStatusLine.h"
#include "VTTextView.h"

#include <QTimer>

#include <algorithm>

QueryRunDisplay::QueryRunDisplay(Parts parts, Titles titles, std::function<void()> tick, QObject* parent)
    : QObject(parent)
    , m_parts{parts.editor,         parts.executeButton,
              parts.serverAndDatabasePopupButton, parts.historyButton,
              parts.favoriteButton, parts.favoriteAddCurrentMenuItem,
              parts.statusLine,     parts.results}
    , m_titles(std::move(titles))
{
    m_tick = std::move(tick);
    m_timer = new QTimer(this);
    m_timer->setInterval(UpdateResultsInterval);
    // The timer goes through the owner's callback rather than to tick() directly, because tick()
    // needs the current run and its running state, and neither is kept here.
    connect(m_timer, &QTimer::timeout, this, [this] { m_tick(); });
}

QueryRunDisplay::~QueryRunDisplay() = default;

double QueryRunDisplay::elapsedSeconds() const
{
    // Nanoseconds to seconds: 1,500,000,000 gives 1.5. The clock starts in begin, so the figure
    // means nothing before the first run.
    return double(m_startTime.nsecsElapsed()) / 1e9;
}

QueryRunDisplay::RunRequest QueryRunDisplay::requestRun(bool hasConnection, bool running)
{
    VT_ASSERT_MAIN_THREAD();
    m_parts.editor->invalidateAutocomplete();
    // The missing connection is tested before the button's state, so its alert appears even while
    // Run is disabled.
    if (!hasConnection) {
        Blocks::showSheetModalForWindow(m_parts.editor->window(), QStringLiteral("No connection selected"),
                                        QStringLiteral("In order to execute a query, you must first select a connection."),
                                        QMessageBox::Warning, QString(), {QStringLiteral("Ok")}, {}, {});
        return RunRequest::Refused;
    }
    // This holds for a cancel too: a press that arrives while the button is disabled is refused,
    // whether or not a run is going on.
    if (!m_parts.executeButton->isEnabled()) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("onExecute - !executeButton.enabled. Not doing anything."));
        return RunRequest::Refused;
    }
    return running ? RunRequest::Cancel : RunRequest::Start;
}

QueryStatementChoice::EditorSnapshot QueryRunDisplay::editorSnapshot() const
{
    // With the editor gone the text stays null, and the style is still filled in.
    QueryStatementChoice::EditorSnapshot snapshot;
    if (m_parts.editor) {
        snapshot.text = m_parts.editor->string();
        snapshot.selection = m_parts.editor->selectedRange();
    }
    snapshot.executionStyle = VTPreferencesDelegateHelper::sharedInstance().queryExecutionStyle();
    return snapshot;
}

void QueryRunDisplay::begin(const std::shared_ptr<QueryTabRunner::Run>& run)
{
    VT_ASSERT_MAIN_THREAD();
    // The execute button is left alone here because it serves as Cancel during the run.
    m_parts.serverAndDatabasePopupButton->setEnabled(false);
    m_parts.historyButton->setEnabled(false);
    m_parts.favoriteButton->setEnabled(false);
    m_parts.editor->removeTemporaryUnderline(VTRange(0, m_parts.editor->textLength()));
    m_parts.statusLine->clear();
    // Started before the timer, so each tick of this run measures from this run's start and not
    // the previous one's.
    m_startTime.start();
    m_parts.results->removeAllResultViews();
    m_parts.results->prepareForNewQuery();
    // Kept as the mark of the current run: the handler below compares its own helper with this
    // one.
    m_resultSetHelper = run->resultSetHelper;
    m_parts.results->setResultSetHelper(m_resultSetHelper);
    m_timer->start();
    // A grid's first screen shows as soon as its rows are read, not at the next tick.
    const QPointer<QueryRunDisplay> self(this);
    // The handler is stored in the helper itself, so holding the helper strongly here would make
    // it keep itself alive.
    const std::weak_ptr<VTDatabaseResultSetHelper> records = m_resultSetHelper;
    // The checks run on the main thread, when the posted call arrives and not when the rows were
    // read. By then the display may be gone, a later run may have put in its own helper, or the
    // timer may have stopped; in each case the notice is dropped.
    m_resultSetHelper->setRowsAvailableHandler([self, records] {
        VTDispatch::main([self, records] {
            const std::shared_ptr<VTDatabaseResultSetHelper> helper = records.lock();
            if (self && helper && self->m_resultSetHelper == helper && self->m_timer->isActive())
                self->m_tick();
        });
    });
}

void QueryRunDisplay::stop()
{
    m_timer->stop();
}

void QueryRunDisplay::tick(const std::shared_ptr<QueryTabRunner::Run>& run, bool running)
{
    VT_ASSERT_MAIN_THREAD();
    if (!run || !m_parts.results)
        return;
    // The permit is given back in the refresh callback below, not at the end of this method. A
    // tick that comes before then returns without touching the status line or the results.
    if (!m_uiUpdateSemaphore.tryAcquire())
        return; // the previous tick is still at work
    // Once the run has ended the status line is left as it is, so a last tick can refresh the
    // results without writing progress over the outcome.
    if (running) {
        m_parts.statusLine->showProgress(run->totalQueriesToExecute, run->currentQueryIndex,
                                         run->resultSetHelper->totalResultCount(),
                                         Veltrano::stringFromSeconds(elapsedSeconds(), false));
    }
    // The refresh may finish after this display is destroyed, so the callback must not rely on a
    // bare pointer.
    const QPointer<QueryRunDisplay> self(this);
    m_parts.results->refresh([self] {
        if (self)
            self->m_uiUpdateSemaphore.release();
    });
}

bool QueryRunDisplay::finish(const std::shared_ptr<QueryTabRunner::Run>& run, const VTError& error,
                             const std::function<bool()>& isCurrent)
{
    VT_ASSERT_MAIN_THREAD();
    const bool failed = error.isSet();
    // The timer is shared by successive runs. If a later run is already current, stopping it here
    // would end that run's progress.
    if (isCurrent())
        m_timer->stop();
    // The ranges refer to the text that ran; after an edit they would mark other characters.
    VTTextView* editor = m_parts.editor;
    if (failed && editor->string() == run->editor.text) {
        // Each range is checked against the text before marking: in a text of 20 characters, one
        // at 15 of length 5 ends at 20 and is marked, while one of length 6 is passed over.
        for (const VTRange range : QueryTabRunner::errorRanges(error)) {
            if (range.location != VTNotFound && range.location >= 0 && range.end() <= editor->textLength())
                editor->addTemporaryUnderline(range, ErrorUnderlineStyle);
        }
    }
    // A failed or cancelled run counts the statements up to the one it stopped at, not
    // those it never reached (a run that could not connect stopped at its first).
    const quint64 total = run->totalQueriesToExecute;
    // The lower bound is 1, or 0 when there are no statements, so that it never exceeds the upper
    // one as std::clamp requires. With 5 statements, a failure at index 3 counts 3 and a failure
    // at index 0 counts 1; with none the count is 0. A run without an error counts all 5.
    const quint64 begun = failed ? std::clamp<quint64>(run->currentQueryIndex, std::min<quint64>(total, 1), total) : total;
    const QString elapsed = Veltrano::stringFromSeconds(elapsedSeconds(), true);
    // The cancel flag alone is not enough: a run that was asked to cancel but ended without an
    // error is shown as finished.
    if (failed && run->cancelled)
        m_parts.statusLine->showCancelled(total, begun, run->resultSetHelper->totalResultCount(), elapsed);
    else
        m_parts.statusLine->showFinished(begun, run->resultSetHelper->totalResultCount(), elapsed, failed);
    // isCurrent is asked again after the delay because a new run may begin within that half
    // second, and its begin has turned history and favourites off.
    VTDispatch::after(ButtonsReenableDelay, [this, isCurrent] {
        if (!isCurrent())
            return; // a later run brings them back when it ends
        // Widgets that were destroyed during the delay read as null and are skipped. The
        // connection popup turned off by begin is not in this list.
        for (QAbstractButton* button : {m_parts.executeButton, m_parts.historyButton, m_parts.favoriteButton})
            if (button)
                button->setEnabled(true);
    }, this);
    return failed;
}

void QueryRunDisplay::selectResultsTab(const std::shared_ptr<QueryTabRunner::Run>& run)
{
    // Index 0 is the results tab and index 1 the messages tab.
    m_parts.results->selectTab(run->resultSetHelper->hasResults() ? 0 : 1);
}

void QueryRunDisplay::updateExecuteButtonTitle(bool running)
{
    if (!m_parts.executeButton || !m_parts.editor)
        return;
    // Running is tested first, so selecting text during a run cannot replace the Cancel title.
    if (running) {
        m_parts.executeButton->setText(m_titles.cancel);
        return;
    }
    // While the completion list shows, both the button and the favourite item keep their present
    // titles.
    if (m_parts.editor->selectedRange().length > 0) {
        if (m_parts.editor->isAutocompleteWindowVisible())
            return;
        m_parts.favoriteAddCurrentMenuItem->setText(QStringLiteral("Add selected query as favorite"));
        m_parts.executeButton->setText(m_titles.runSelected);
        return;
    }
    m_parts.favoriteAddCurrentMenuItem->setText(QStringLiteral("Add current query as favorite"));
    // Any style other than ExecuteAll gets the current-statement title.
    m_parts.executeButton->setText(VTPreferencesDelegateHelper::sharedInstance().queryExecutionStyle()
                                           != VTPreferencesDelegateHelper::ExecuteAll
                                       ? m_titles.runCurrent
                                       : m_titles.runAll);
}

bool QueryRunDisplay::highlightRange(VTRange range)
{
    VTTextView* editor = m_parts.editor;
    // A range may end exactly at the end of the text: with 10 characters, location 8 and length 2
    // is accepted, length 3 is refused, and the selection stays untouched.
    if (!editor || range.location == VTNotFound || range.location < 0 || range.end() > editor->textLength())
        return false;
    editor->setSelectedRange(range);
    editor->scrollRangeToVisible(range);
    editor->setFocus(Qt::OtherFocusReason);
    return true;
}
