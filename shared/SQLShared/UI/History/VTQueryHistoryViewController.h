#pragma once

#include "SQLMetadataTokenizerOptions.h"
#include "VTQueryHistoryViewDelegate.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class HighligherDelegate;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QToolButton;
class QueryHistoryDelegate;
class SQLHighligherDelegate;
class VTQueryHistoryView;
class VTTextView;

// The content of the query history popover: the statements run on one connection, one
// entry at a time, newest first, with browsing, a search and the actions that bring the
// shown statement back into the editor.
//
// The caller hands it the stored list and gets the chosen text through its
// QueryHistoryDelegate; the controller never reads or writes the stored history. An
// entry is a dictionary of "query" (the statement) and "date" (when it ran), or, from
// older lists, the statement as a plain string. Set it up in this order before the view
// is first asked for: the three delegates, the insert-or-replace title, the keywords,
// then the list. Main thread only.
class VTQueryHistoryViewController : public QObject, public VTQueryHistoryViewDelegate
{
    Q_OBJECT
public:
    static inline const QString QueryKey = QStringLiteral("query");
    static inline const QString DateKey = QStringLiteral("date");
    static inline const QString NoHistoryText = QStringLiteral("No history for this connection.");
    // The search indicator spins this long after a search was applied.
    static constexpr int SearchIndicatorTime = 250;

    explicit VTQueryHistoryViewController(QObject* parent = nullptr);
    ~VTQueryHistoryViewController() override;

    // Not owned; the owner clears them before it goes away.
    [[nodiscard]] QueryHistoryDelegate* queryHistoryDelegate() const { return m_queryHistoryDelegate; }
    void setQueryHistoryDelegate(QueryHistoryDelegate* delegate) { m_queryHistoryDelegate = delegate; }
    [[nodiscard]] HighligherDelegate* highlighterDelegate() const { return m_highlighterDelegate; }
    void setHighlighterDelegate(HighligherDelegate* delegate) { m_highlighterDelegate = delegate; }
    [[nodiscard]] SQLHighligherDelegate* sqlDelegate() const { return m_sqlDelegate; }
    void setSqlDelegate(SQLHighligherDelegate* delegate) { m_sqlDelegate = delegate; }

    // The title of the insert-or-replace item, put on the item when the view loads.
    void setInsertReplaceMenuTitle(const QString& title) { m_insertAtCursorMenuTitle = title; }
    [[nodiscard]] const QString& insertAtCursorMenuTitle() const { return m_insertAtCursorMenuTitle; }
    void setKeywords(const QStringList& keywords, const QStringList& functions,
                     const SQLMetadataTokenizerOptions& sqlParsingOptions);

    // The full list, newest first; an empty list when nothing is stored.
    [[nodiscard]] const QVariantList& queryHistoryArray() const { return m_queryHistoryArray; }
    void setQueryHistoryArray(const QVariantList& history);
    // The entries that match the search; nothing while no search is active.
    [[nodiscard]] const std::optional<QVariantList>& filteredSearchEntries() const { return m_filteredSearchEntries; }
    // The entries browsed now: the matches while a search is active, else the full list.
    [[nodiscard]] const QVariantList& entriesForHistoryTable() const;
    [[nodiscard]] qint64 currentQueryIndex() const { return m_currentQueryIndex; }

    // The popover's root view, made (and set up) on first use.
    VTQueryHistoryView* view();
    [[nodiscard]] bool isViewLoaded() const { return !m_view.isNull(); }

    // -- Actions --------------------------------------------------------------------------
    void onFirstButton();
    void onPreviousButton();
    void onNextButton();
    void onLastButton();
    // Each hands the shown statement to the delegate, then asks it to close the popover.
    // With no entry shown (an empty list, a search without matches) nothing happens.
    void onRestoreHistory();
    void onRestoreAndExecuteHistory();
    void onRestoreInNewTab();
    void onInsertOrReplace();
    // Applies `text` as the search: the entries whose statement contains it, ignoring
    // case and diacritics, always searched in the full list; an empty text ends the
    // search. Either way the first entry is shown.
    void onSearch(const QString& text);

    void rightArrow() override { onNextButton(); }
    void leftArrow() override { onPreviousButton(); }
    void spaceBar() override { onRestoreHistory(); }

    // Shows the entry at the index, its position and the browsing buttons' states.
    void updateDisplayedQuery();
    // The statement of the shown entry, without header; a null string when none is shown.
    [[nodiscard]] QString queryForRestore() const;

    // The statement of an entry: the string itself, or the dictionary's "query".
    [[nodiscard]] static QString queryOfEntry(const QVariant& entry);
    // What the text view shows for an entry: a string unchanged; a dictionary as the
    // header "/* Query executed on <date> at <time> */", CR LF, and its statement.
    [[nodiscard]] static QString displayTextForEntry(const QVariant& entry);
    // The date in the user's long date style, and the time in the medium time style
    // (with seconds, without the time zone), both in local time.
    [[nodiscard]] static QString formattedDate(const QDateTime& date);
    [[nodiscard]] static QString formattedTime(const QDateTime& date);

    // Parts, for the caller and tests (none before the view has loaded).
    [[nodiscard]] VTTextView* queryTextView() const { return m_queryTextView; }
    [[nodiscard]] QLabel* queryIndexTextField() const { return m_queryIndexTextField; }
    [[nodiscard]] QToolButton* firstQueryButton() const { return m_firstQueryButton; }
    [[nodiscard]] QToolButton* previousQueryButton() const { return m_previousQueryButton; }
    [[nodiscard]] QToolButton* nextQueryButton() const { return m_nextQueryButton; }
    [[nodiscard]] QToolButton* lastQueryButton() const { return m_lastQueryButton; }
    [[nodiscard]] QMenu* queryHistoryMenu() const { return m_queryHistoryMenu; }
    [[nodiscard]] QAction* insertOrReplaceMenuItem() const { return m_insertOrReplaceMenuItem; }
    [[nodiscard]] QLineEdit* searchField() const { return m_searchField; }
    [[nodiscard]] QProgressBar* searchProgressIndicator() const { return m_searchProgressIndicator; }

private:
    void loadView();
    // Drops the menu items of what the delegate does not offer, and a separator left last.
    void pruneHistoryMenu();
    void restore(void (QueryHistoryDelegate::*hand)(VTQueryHistoryViewController*, const QString&));

    QueryHistoryDelegate* m_queryHistoryDelegate = nullptr;
    HighligherDelegate* m_highlighterDelegate = nullptr;
    SQLHighligherDelegate* m_sqlDelegate = nullptr;
    QString m_insertAtCursorMenuTitle;
    QStringList m_sqlKeywords;
    QStringList m_sqlFunctions;
    SQLMetadataTokenizerOptions m_sqlPreParsingOptions;

    QVariantList m_queryHistoryArray;
    std::optional<QVariantList> m_filteredSearchEntries;
    qint64 m_currentQueryIndex = 0;

    QPointer<VTQueryHistoryView> m_view;
    VTTextView* m_queryTextView = nullptr;
    QLabel* m_queryIndexTextField = nullptr;
    QToolButton* m_firstQueryButton = nullptr;
    QToolButton* m_previousQueryButton = nullptr;
    QToolButton* m_nextQueryButton = nullptr;
    QToolButton* m_lastQueryButton = nullptr;
    QToolButton* m_actionButton = nullptr;
    QMenu* m_queryHistoryMenu = nullptr;
    QAction* m_insertOrReplaceMenuItem = nullptr;
    QLineEdit* m_searchField = nullptr;
    QProgressBar* m_searchProgressIndicator = nullptr;
};
