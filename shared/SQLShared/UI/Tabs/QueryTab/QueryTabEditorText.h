#pragma once

#include "VTQueryDetails.h"
#include "VTRange.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class DatabaseConnectionDetails;
class VTQuerySplitter;
class VTTextView;

// A query tab's editor text and the statement at its caret. Text the tab itself puts
// into the editor goes in as one undoable change where the editor is editable (else it
// replaces the text outright, as while a load is running), and the statement at the
// caret is found afresh. With the "current statement" execution style the statement
// the caret stands for is painted in the editor: each caret move re-splits the text
// from the edited statement on, reusing the statements before it, and the whole text is
// split again once the user pauses. Texts over 10,000,000 characters are not tracked.
// Main thread, except setCurrentQuery.
class QueryTabEditorText : public QObject
{
    Q_OBJECT
public:
    // The whole text is split again this long after the last edit.
    static constexpr int DefaultEntireQuerySelectionDelay = 1000;

    using DetailsGetter = std::function<std::shared_ptr<DatabaseConnectionDetails>()>;

    // Follows the editor's caret from now on. `details` gives the splitter; without
    // details nothing is tracked.
    QueryTabEditorText(VTTextView* editor, DetailsGetter details, QObject* parent = nullptr);
    ~QueryTabEditorText() override;

    void setEntireQuerySelectionDelay(int milliseconds) { m_entireQuerySelectionDelay = milliseconds; }
    [[nodiscard]] int entireQuerySelectionDelay() const { return m_entireQuerySelectionDelay; }

    [[nodiscard]] VTTextView* editor() const { return m_editor; }
    [[nodiscard]] QString currentQuery() const;
    // Replaces the text on the main thread, later; callable from any thread.
    void setCurrentQuery(const QString& text);
    // Replaces the whole text, or `range` of it (a null text counts as empty).
    void doSetCurrentQuery(const QString& text);
    void doSetCurrentQuery(const QString& text, VTRange range);
    void setQueryAndSelectAll(const QString& text);
    // While the service itself replaces the text, the editor's selection changes are
    // not the user's and are ignored.
    [[nodiscard]] bool isCurrentlySettingQuery() const { return m_isCurrentlySettingQuery; }

    // The editor's caret or selection moved.
    void textViewDidChangeSelection();
    // Splits the text again (around `editedRange` when a previous split is known) and
    // paints the statement the caret stands for. Style 1 only.
    void queryForSelectionRange(VTRange editedRange, qsizetype startIndex);
    // Forgets the previous split and splits the whole text.
    void updateEntireQuerySelectionRange();
    [[nodiscard]] const QList<VTQueryDetails>& currentQueryMetadata() const { return m_currentQueryMetadata; }

    // Stops following the editor (the tab is closing); a pending split is cancelled.
    void close();

    // The one statement of `queries` that the caret at `caret` of a text of `textLength`
    // characters stands for: at the end of the text the last one; else the first that
    // holds the caret or starts after it, where an empty statement starting at the caret
    // gives the one before it (the last one when it is the first); -1 without statements.
    [[nodiscard]] static qsizetype statementIndexAtCaret(const QList<VTQueryDetails>& queries, qsizetype caret,
                                                         qsizetype textLength);

signals:
    // The user moved the caret or the selection: the tab refreshes its Execute title.
    void selectionDidChange();

private:
    void clearPaintedStatement();

    QPointer<VTTextView> m_editor;
    DetailsGetter m_details;
    int m_entireQuerySelectionDelay = DefaultEntireQuerySelectionDelay;
    bool m_isCurrentlySettingQuery = false;
    bool m_closed = false;
    // The splitter of the latest pass and the statements it found, handed to the next
    // pass so that it re-splits only what was edited.
    std::shared_ptr<VTQuerySplitter> m_querySplitter;
    QList<VTQueryDetails> m_currentQueryMetadata;
};
