/*
 * Shows one entry of a query history at a time, lets the user browse and search the list, and
 * hands the shown statement to a delegate. Browsing and searching set m_currentQueryIndex, which
 * counts within the list entriesForHistoryTable() returns, and then call updateDisplayedQuery() to
 * redraw the text, the position label and the buttons. Restoring goes from the same index through
 * queryForRestore() to the delegate, followed by a request to close the popover. The widgets are
 * built on the first call of view(), which reads the keywords, delegates and menu title as they
 * are then, so set these beforehand.
 */
#include "VTQueryHistoryViewController.h"

#include "CoderTheme.h"
#include "NSStringDiacriticInsensitive.h"
#include "QueryHistoryDelegate.h"
#include "SQLHighlighter.h"
#include "VTDispatch.h"
#include "VTFormat.h"
#include "VTLogHelper.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTQueryHistoryView.h"
#include "VTTextView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPalette>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The actions of the history menu, known by their object names.
const QString RestoreAction = QStringLiteral("onRestoreHistory");
const QString RestoreAndExecuteAction = QStringLiteral("onRestoreAndExecuteHistory");
const QString RestoreInNewTabAction = QStringLiteral("onRestoreInNewTab");
const QString InsertOrReplaceAction = QStringLiteral("onInsertOrReplace");

// The locale's long time format without its time zone: hours, minutes and seconds.
QString mediumTimeFormat(const QLocale& locale)
{
    // Takes the zone letters together with the blanks around them; the single space put back is
    // trimmed when it ends up at either end. For example "HH:mm:ss t" becomes "HH:mm:ss ", then
    // "HH:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

QToolButton* browsingButton(const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    // A click must not take the keyboard focus from the root view, or the arrow keys and the space
    // bar would stop browsing.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

VTQueryHistoryViewController::VTQueryHistoryViewController(QObject* parent)
    : QObject(parent)
{
}

VTQueryHistoryViewController::~VTQueryHistoryViewController()
{
    // The view can outlive this controller and holds a plain pointer to it, so a later key press
    // would otherwise call a destroyed object.
    if (m_view)
        m_view->setDelegate(nullptr);
}

// Only stores the values. loadView() passes them to the highlighter it creates, so they have to be
// set before the first call of view().
void VTQueryHistoryViewController::setKeywords(const QStringList& keywords, const QStringList& functions,
                                               const SQLMetadataTokenizerOptions& sqlParsingOptions)
{
    m_sqlKeywords = keywords;
    m_sqlFunctions = functions;
    m_sqlPreParsingOptions = sqlParsingOptions;
}

// Replaces the full list without redrawing or touching the index and the search result; the new
// list is read at the next browsing step, search or build of the view.
void VTQueryHistoryViewController::setQueryHistoryArray(const QVariantList& history)
{
    m_queryHistoryArray = history;
}

const QVariantList& VTQueryHistoryViewController::entriesForHistoryTable() const
{
    // A search without matches still holds a list, an empty one, and so shows no entries; only a
    // reset search result falls back to the full history.
    return m_filteredSearchEntries ? *m_filteredSearchEntries : m_queryHistoryArray;
}

VTQueryHistoryView* VTQueryHistoryViewController::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

void VTQueryHistoryViewController::loadView()
{
    auto* view = new VTQueryHistoryView;
    // Stored before the rest is built, because updateDisplayedQuery(), called near the end,
    // returns at once while m_view is null.
    m_view = view;
    // The interface connects the view's keys to this controller.
    view->setDelegate(this);
    view->setMinimumSize(560, 320);

    // A light surface whatever the desktop's colours, as the editor's themes assume.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
    palette.setColor(QPalette::WindowText, Qt::black);
    view->setPalette(palette);
    view->setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    auto* searchRow = new QHBoxLayout;
    m_searchField = new QLineEdit(view);
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_searchProgressIndicator = new QProgressBar(view);
    // Equal minimum and maximum make QProgressBar show a busy animation instead of a percentage.
    m_searchProgressIndicator->setRange(0, 0);
    m_searchProgressIndicator->setTextVisible(false);
    m_searchProgressIndicator->setFixedSize(48, 8);
    m_searchProgressIndicator->hide();
    searchRow->addWidget(m_searchField, 1);
    searchRow->addWidget(m_searchProgressIndicator);
    layout->addLayout(searchRow);
    // Runs on every change of the text, including the clear button, which arrives as an empty
    // search.
    connect(m_searchField, &QLineEdit::textChanged, this, &VTQueryHistoryViewController::onSearch);

    m_queryTextView = new VTTextView(view);
    m_queryTextView->setObjectName(QStringLiteral("queryTextView"));
    layout->addWidget(m_queryTextView, 1);

    auto* bar = new QHBoxLayout;
    m_firstQueryButton = browsingButton(tr("First query"), view);
    m_firstQueryButton->setIcon(view->style()->standardIcon(QStyle::SP_MediaSkipBackward));
    m_previousQueryButton = browsingButton(tr("Previous query"), view);
    m_previousQueryButton->setArrowType(Qt::LeftArrow);
    m_nextQueryButton = browsingButton(tr("Next query"), view);
    m_nextQueryButton->setArrowType(Qt::RightArrow);
    m_lastQueryButton = browsingButton(tr("Last query"), view);
    m_lastQueryButton->setIcon(view->style()->standardIcon(QStyle::SP_MediaSkipForward));
    m_queryIndexTextField = new QLabel(view);
    m_queryIndexTextField->setAlignment(Qt::AlignCenter);
    connect(m_firstQueryButton, &QToolButton::clicked, this, &VTQueryHistoryViewController::onFirstButton);
    connect(m_previousQueryButton, &QToolButton::clicked, this, &VTQueryHistoryViewController::onPreviousButton);
    connect(m_nextQueryButton, &QToolButton::clicked, this, &VTQueryHistoryViewController::onNextButton);
    connect(m_lastQueryButton, &QToolButton::clicked, this, &VTQueryHistoryViewController::onLastButton);

    m_queryHistoryMenu = new QMenu(view);
    const auto addItem = [this](const QString& title, const QString& action, void (VTQueryHistoryViewController::*slot)()) {
        QAction* item = m_queryHistoryMenu->addAction(title);
        // The object name is how pruneHistoryMenu() finds an item again; the title is translated
        // and can be replaced.
        item->setObjectName(action);
        connect(item, &QAction::triggered, this, slot);
        return item;
    };
    addItem(tr("Restore"), RestoreAction, &VTQueryHistoryViewController::onRestoreHistory);
    addItem(tr("Restore and execute"), RestoreAndExecuteAction, &VTQueryHistoryViewController::onRestoreAndExecuteHistory);
    addItem(tr("Restore in new tab"), RestoreInNewTabAction, &VTQueryHistoryViewController::onRestoreInNewTab);
    m_queryHistoryMenu->addSeparator();
    m_insertOrReplaceMenuItem =
        addItem(tr("Insert at cursor"), InsertOrReplaceAction, &VTQueryHistoryViewController::onInsertOrReplace);
    m_actionButton = new QToolButton(view);
    m_actionButton->setText(tr("Restore"));
    m_actionButton->setToolTip(tr("Bring the shown query back into the editor"));
    // Splits the button in two: the main part restores directly through clicked, the arrow part
    // opens the menu.
    m_actionButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_actionButton->setMenu(m_queryHistoryMenu);
    m_actionButton->setFocusPolicy(Qt::NoFocus);
    connect(m_actionButton, &QToolButton::clicked, this, &VTQueryHistoryViewController::onRestoreHistory);

    bar->addWidget(m_firstQueryButton);
    bar->addWidget(m_previousQueryButton);
    bar->addWidget(m_queryIndexTextField, 1);
    bar->addWidget(m_nextQueryButton);
    bar->addWidget(m_lastQueryButton);
    bar->addSpacing(12);
    bar->addWidget(m_actionButton);
    layout->addLayout(bar);

    // A title set before the view existed is applied here; with none, "Insert at cursor" stays.
    if (!m_insertAtCursorMenuTitle.isEmpty())
        m_insertOrReplaceMenuItem->setText(m_insertAtCursorMenuTitle);
    m_firstQueryButton->setEnabled(false);
    m_previousQueryButton->setEnabled(false);

    auto* highlighter = new SQLHighlighter(m_queryTextView);
    highlighter->setSqlPreParsingOptions(m_sqlPreParsingOptions);
    highlighter->setDelegate(m_highlighterDelegate);
    highlighter->setSqlDelegate(m_sqlDelegate);
    highlighter->setEnabled(VTPreferencesDelegateHelper::sharedInstance().enableSyntaxHighlighting());
    m_queryTextView->setSyntaxHighlighter(highlighter);
    m_queryTextView->setReadOnly(true);
    // The keywords go in before the first entry is displayed, so that its highlighting already
    // knows them.
    highlighter->updateKeywordCache(m_sqlKeywords, m_sqlFunctions);

    updateDisplayedQuery();
    pruneHistoryMenu();
    // The arrows and the space bar browse from the start.
    view->setFocus(Qt::OtherFocusReason);
}

// Runs once, while the view is built, so the delegate has to be set before that. Without a
// delegate both optional items go, and the two restore items remain.
void VTQueryHistoryViewController::pruneHistoryMenu()
{
    const bool newTab = m_queryHistoryDelegate && m_queryHistoryDelegate->respondsToRestoreQueryInNewTab();
    const bool insertOrReplace = m_queryHistoryDelegate && m_queryHistoryDelegate->respondsToInsertOrReplace();
    // actions() returns a copy of the list, which is why items can be removed and deleted inside
    // the loop.
    for (QAction* item : m_queryHistoryMenu->actions()) {
        if ((!newTab && item->objectName() == RestoreInNewTabAction)
            || (!insertOrReplace && item->objectName() == InsertOrReplaceAction)) {
            m_queryHistoryMenu->removeAction(item);
            // The member is cleared before the item is deleted, so it never points to a destroyed
            // action.
            if (item == m_insertOrReplaceMenuItem)
                m_insertOrReplaceMenuItem = nullptr;
            delete item;
        }
    }
    // The insert item is the only one below the separator. Once it is gone the separator would end
    // the menu, so it is removed too.
    const QList<QAction*> items = m_queryHistoryMenu->actions();
    if (!items.isEmpty() && items.last()->isSeparator()) {
        m_queryHistoryMenu->removeAction(items.last());
        delete items.last();
    }
}

// ---------------------------------------------------------------------------------
// Browsing

void VTQueryHistoryViewController::onFirstButton()
{
    m_currentQueryIndex = 0;
    updateDisplayedQuery();
}

void VTQueryHistoryViewController::onPreviousButton()
{
    // Stops at the first entry instead of wrapping round: from index 0, max(0, -1) gives 0 again.
    m_currentQueryIndex = std::max<qint64>(0, m_currentQueryIndex - 1);
    updateDisplayedQuery();
}

void VTQueryHistoryViewController::onNextButton()
{
    const qint64 count = entriesForHistoryTable().size();
    // Stops at the last entry: with 3 entries and index 2, min(3, 2) stays 2. In an empty list
    // min(1, -1) gives -1, and the outer max brings it back to 0.
    m_currentQueryIndex = std::max<qint64>(0, std::min(m_currentQueryIndex + 1, count - 1));
    updateDisplayedQuery();
}

void VTQueryHistoryViewController::onLastButton()
{
    m_currentQueryIndex = std::max<qint64>(0, entriesForHistoryTable().size() - 1);
    updateDisplayedQuery();
}

// Redraws everything that depends on the list in force and the current index. It changes neither,
// so callers set the index first.
void VTQueryHistoryViewController::updateDisplayedQuery()
{
    if (!m_view)
        return;
    const QVariantList& entries = entriesForHistoryTable();
    const qint64 count = entries.size();
    const qint64 index = m_currentQueryIndex;
    if (count > 0) {
        // The index counts from 0 and the label from 1: index 0 of 5 entries reads "Query 1 of
        // 5.".
        m_queryIndexTextField->setText(vtFormat("Query %ld of %ld.", index + 1, count));
    } else {
        // Reached for an empty history and also for a search that matches nothing; the text of the
        // entry shown before is cleared.
        m_queryIndexTextField->setText(NoHistoryText);
        m_queryTextView->setPlainText(QString());
    }
    if (index >= 0 && index < count) {
        m_queryTextView->setPlainText(displayTextForEntry(entries.at(index)));
        const CoderTheme::Pointer theme = CoderTheme::currentTheme();
        if (theme && theme->font())
            m_queryTextView->setFont(*theme->font());
        // The highlighting is deferred, and the text view may be destroyed before it runs. The
        // QPointer is null in that case and the callback does nothing.
        const QPointer<VTTextView> textView = m_queryTextView;
        VTDispatch::after(0, [textView] {
            if (textView)
                textView->highlight();
        }, this);
    }

    // All four start enabled and the checks below only switch off, so no state is left from the
    // previous entry. With a single entry, index 0 and count 1, both end checks apply and all four
    // are off; at index 1 of 3 none is.
    for (QToolButton* button : {m_firstQueryButton, m_previousQueryButton, m_nextQueryButton, m_lastQueryButton})
        button->setEnabled(true);
    if (count == 0) {
        for (QToolButton* button : {m_firstQueryButton, m_previousQueryButton, m_nextQueryButton, m_lastQueryButton})
            button->setEnabled(false);
    }
    if (index == 0) {
        m_firstQueryButton->setEnabled(false);
        m_previousQueryButton->setEnabled(false);
    }
    if (index + 1 == count) {
        m_nextQueryButton->setEnabled(false);
        m_lastQueryButton->setEnabled(false);
    }
}

// ---------------------------------------------------------------------------------
// Entries

QString VTQueryHistoryViewController::queryOfEntry(const QVariant& entry)
{
    // An entry is a map or hash with the statement under QueryKey, or just the statement as a
    // string. A missing key gives a null string, which restore() treats as nothing to restore.
    if (entry.typeId() == QMetaType::QVariantMap)
        return entry.toMap().value(QueryKey).toString();
    if (entry.typeId() == QMetaType::QVariantHash)
        return entry.toHash().value(QueryKey).toString();
    return entry.toString();
}

// The date is taken after the conversion to local time, as in formattedTime(), so the two agree.
// An entry of 23:30 UTC on 4 May reads as 5 May, 01:30, where local time is two hours ahead.
QString VTQueryHistoryViewController::formattedDate(const QDateTime& date)
{
    return QLocale().toString(date.toLocalTime().date(), QLocale::LongFormat);
}

QString VTQueryHistoryViewController::formattedTime(const QDateTime& date)
{
    const QLocale locale;
    return locale.toString(date.toLocalTime().time(), mediumTimeFormat(locale));
}

QString VTQueryHistoryViewController::displayTextForEntry(const QVariant& entry)
{
    // A plain string carries no execution time, so it is shown without a header line.
    if (entry.typeId() != QMetaType::QVariantMap && entry.typeId() != QMetaType::QVariantHash)
        return entry.toString();
    const QVariant date = entry.typeId() == QMetaType::QVariantMap ? entry.toMap().value(DateKey)
                                                                    : entry.toHash().value(DateKey);
    const QDateTime when = date.toDateTime();
    // The header is written as an SQL comment, which keeps the shown text valid as SQL. It exists
    // only in the display; queryForRestore() takes the statement from the entry, not from the text
    // view.
    return vtFormat("/* Query executed on %@ at %@ */", formattedDate(when), formattedTime(when))
           + QStringLiteral("\r\n") + queryOfEntry(entry);
}

// Picks from the same list as the display, so during a search the index refers to the matches. A
// null string means that the index has no entry.
QString VTQueryHistoryViewController::queryForRestore() const
{
    const QVariantList& entries = entriesForHistoryTable();
    if (m_currentQueryIndex < 0 || m_currentQueryIndex >= entries.size())
        return QString();
    return queryOfEntry(entries.at(m_currentQueryIndex));
}

// ---------------------------------------------------------------------------------
// Restoring

void VTQueryHistoryViewController::restore(void (QueryHistoryDelegate::*hand)(VTQueryHistoryViewController*,
                                                                              const QString&))
{
    const QString query = queryForRestore();
    // Tests for null, not for empty: an entry whose statement is an empty string is still handed
    // over.
    if (query.isNull() || !m_queryHistoryDelegate)
        return;
    // The local pointer sends the close request to the delegate that took the query, even if the
    // call replaces m_queryHistoryDelegate. The query goes first, while the popover is still open.
    QueryHistoryDelegate* delegate = m_queryHistoryDelegate;
    (delegate->*hand)(this, query);
    delegate->queryHistoryViewControllerClosePopover(this);
}

void VTQueryHistoryViewController::onRestoreHistory()
{
    restore(&QueryHistoryDelegate::queryHistoryViewControllerRestoreQuery);
}

void VTQueryHistoryViewController::onRestoreAndExecuteHistory()
{
    restore(&QueryHistoryDelegate::queryHistoryViewControllerRestoreAndExecuteQuery);
}

void VTQueryHistoryViewController::onRestoreInNewTab()
{
    // The default implementation of this call ignores the query, so without the check restore()
    // would close the popover with nothing restored.
    if (m_queryHistoryDelegate && m_queryHistoryDelegate->respondsToRestoreQueryInNewTab())
        restore(&QueryHistoryDelegate::queryHistoryViewControllerRestoreQueryInNewTab);
}

void VTQueryHistoryViewController::onInsertOrReplace()
{
    restore(&QueryHistoryDelegate::queryHistoryViewControllerInsertOrReplace);
}

// ---------------------------------------------------------------------------------
// Searching

void VTQueryHistoryViewController::onSearch(const QString& text)
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("On search: %@"), text);
    if (m_searchProgressIndicator)
        m_searchProgressIndicator->show();
    if (!text.isEmpty()) {
        // Plain-string entries of older lists match on their own text.
        QVariantList matches;
        // Searches the full history each time, not the previous matches, so shortening the text
        // brings entries back. Only the statement is compared; the date header is not searched.
        for (const QVariant& entry : std::as_const(m_queryHistoryArray)) {
            if (DiacriticInsensitive::containsString(queryOfEntry(entry), text))
                matches.append(entry);
        }
        m_filteredSearchEntries = matches;
        // The old index belongs to another list and may lie past the end of this one: index 7
        // means nothing among 2 matches. Starting again at the first entry also redraws.
        onFirstButton();
    } else if (m_filteredSearchEntries) {
        // Clearing the field returns to the full history at its first entry. If no search was
        // active, this branch is skipped and the current position is kept.
        m_filteredSearchEntries.reset();
        onFirstButton();
    }
    // The search itself is finished by now; the delay keeps the indicator visible for a moment.
    // The QPointer covers a view that is destroyed before the time is up.
    const QPointer<QProgressBar> indicator = m_searchProgressIndicator;
    VTDispatch::after(SearchIndicatorTime, [indicator] {
        if (indicator)
            indicator->hide();
    }, this);
}
