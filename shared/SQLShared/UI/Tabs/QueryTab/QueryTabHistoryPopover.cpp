/*
 * Builds a history controller and a popover around its view at each opening, and takes both down
 * before the next opening or on destruction. The guarded pointers name only the current pair and
 * turn null by themselves when either is deleted elsewhere.
 */
#include "QueryTabHistoryPopover.h"

#include "DatabaseConnectionDetails.h"
#include "QueryTabHistory.h"
#include "SQLMetadataTokenizerOptions.h"
#include "VTAssert.h"
#include "VTPopover.h"
#include "VTQueryHistoryView.h"
#include "VTQueryHistoryViewController.h"

#include <QWidget>

QueryTabHistoryPopover::QueryTabHistoryPopover(QObject* parent) : QObject(parent) {}

QueryTabHistoryPopover::~QueryTabHistoryPopover()
{
    close();
}

void QueryTabHistoryPopover::close()
{
    // A closed popover deletes itself, and its content with it.
    if (m_historyPopover)
        m_historyPopover->close();
    m_historyPopover.clear();
    // The controller is a child of this object, so without this one would pile up per opening. The
    // deferred deletion lets a call still running in it finish.
    if (m_queryHistoryViewController)
        m_queryHistoryViewController->deleteLater();
    m_queryHistoryViewController.clear();
}

void QueryTabHistoryPopover::showHistory(QWidget* anchor, QueryHistoryDelegate* delegate, const QueryTabHistory& history,
                                         SQLHighligherDelegate* sqlDelegate,
                                         const std::shared_ptr<DatabaseConnectionDetails>& details, bool editorHasSelection)
{
    VT_ASSERT_MAIN_THREAD();
    // Must come before the members are set again, or the previous popover could no longer be
    // closed from here.
    close();
    auto* controller = new VTQueryHistoryViewController(this);
    m_queryHistoryViewController = controller;
    controller->setQueryHistoryDelegate(delegate);
    // The connection's names reach the highlighter through the completion source.
    controller->setHighlighterDelegate(nullptr);
    controller->setSqlDelegate(sqlDelegate);
    controller->setInsertReplaceMenuTitle(editorHasSelection ? QStringLiteral("Replace selected text")
                                                             : QStringLiteral("Insert at cursor"));
    if (details)
        controller->setKeywords(details->sqlKeywords(), details->sqlFunctions(), *details->createPreParserOptions());
    // The list is read from the defaults now, so the popover gets the history as it stands at
    // opening.
    controller->setQueryHistoryArray(history.history());

    auto* popover = new VTPopover(controller->view(), anchor);
    m_historyPopover = popover;
    popover->showRelativeToRect(anchor ? anchor->rect() : QRect(), anchor, Qt::TopEdge);
}
