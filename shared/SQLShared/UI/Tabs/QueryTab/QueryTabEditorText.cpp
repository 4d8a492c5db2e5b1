/*
 * Sets a query tab's editor text and keeps the statement at the caret painted. A caret move leads
 * to queryForSelectionRange, which splits the text, reusing the previous statements where it can,
 * and paints the one at the caret. After an edit a delayed updateEntireQuerySelectionRange splits
 * everything afresh. Setting text in code suspends the caret handling until the new text is in,
 * and close ends the painting for good.
 */
#include "QueryTabEditorText.h"

#include "CoderTheme.h"
#include "DatabaseConnectionDetails.h"
#include "VTAssert.h"
#include "VTDebounce.h"
#include "VTDispatch.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTQuerySplitter.h"
#include "VTTextView.h"

#include <optional>

namespace {

// Names the delayed full split, so that close can cancel the same request that a caret move
// schedules.
const QString EntireSplitRequest = QStringLiteral("QueryTabEditorText.updateEntireQuerySelectionRange");

void applyThemeFont(VTTextView* editor)
{
    // Without a theme, or with one that has no font, the editor keeps the font it has.
    if (const CoderTheme::Pointer theme = CoderTheme::currentTheme(); theme && theme->font())
        editor->setFont(*theme->font());
}

} // namespace

// The getter is kept rather than its result and is asked at each split, so a change of connection
// takes effect at the next one.
QueryTabEditorText::QueryTabEditorText(VTTextView* editor, DetailsGetter details, QObject* parent)
    : QObject(parent)
    , m_editor(editor)
    , m_details(std::move(details))
{
    // A caret move is a selection change as much as a new selection is.
    if (m_editor)
        connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, &QueryTabEditorText::textViewDidChangeSelection);
}

QueryTabEditorText::~QueryTabEditorText()
{
    // The delayed split and the splitter's block both use this object, so they are cancelled
    // before it goes.
    close();
}

QString QueryTabEditorText::currentQuery() const
{
    return m_editor ? m_editor->string() : QString();
}

void QueryTabEditorText::setCurrentQuery(const QString& text)
{
    // The change is passed to the main thread, which the editor needs; doSetCurrentQuery is the
    // direct way for code already there.
    VTDispatch::main([this, text] { doSetCurrentQuery(text); }, this);
}

void QueryTabEditorText::doSetCurrentQuery(const QString& text)
{
    if (m_editor)
        doSetCurrentQuery(text, VTRange(0, m_editor->textLength()));
}

void QueryTabEditorText::doSetCurrentQuery(const QString& text, VTRange range)
{
    VT_ASSERT_MAIN_THREAD();
    if (!m_editor)
        return;
    // A null text becomes an empty one that is not null before it reaches the editor.
    const QString replacement = text.isNull() ? QString(QLatin1String("")) : text;
    // Replacing the text moves the caret, which would start a split halfway through the change.
    // The flag holds that back until text and font are both in place.
    m_isCurrentlySettingQuery = true;
    m_editor->setSelectedQueryRange(VTRange(VTNotFound, VTNotFound));
    // One undoable change where the editor takes it; a read-only editor gets the text
    // all the same.
    if (!m_editor->replaceCharactersInRange(range, replacement))
        m_editor->setPlainText(replacement);
    applyThemeFont(m_editor);
    m_isCurrentlySettingQuery = false;
    // The remembered statements describe the old text, so they are thrown away and everything is
    // split again.
    updateEntireQuerySelectionRange();
    m_editor->highlight();
}

void QueryTabEditorText::setQueryAndSelectAll(const QString& text)
{
    doSetCurrentQuery(text);
    // This comes after the flag is lowered, so it is handled like a selection made by the user.
    if (m_editor)
        m_editor->selectAll();
}

void QueryTabEditorText::clearPaintedStatement()
{
    // A range of VTNotFound stands for no painted statement; the repaint removes the old one from
    // view. Callers must have checked the editor.
    m_editor->setSelectedQueryRange(VTRange(VTNotFound, VTNotFound));
    m_editor->viewport()->update();
}

void QueryTabEditorText::textViewDidChangeSelection()
{
    if (!m_editor || m_isCurrentlySettingQuery || m_closed)
        return;
    // Sent before the tests below, so listeners hear of the change even when no statement is to be
    // painted.
    emit selectionDidChange();
    const quint64 style = VTPreferencesDelegateHelper::sharedInstance().queryExecutionStyle();
    const qsizetype length = m_editor->textLength();
    if (length > VTTextView::LongestTextWithStatementPainting || style == VTPreferencesDelegateHelper::ExecuteAll) {
        clearPaintedStatement();
        return;
    }
    if (length == 0) {
        clearPaintedStatement();
        m_editor->setLastEditedRange(VTRange(VTNotFound, VTNotFound));
        return;
    }
    // Read before the split and tested again after it: an edit gets a quick split from the caret
    // now and a full one later. The range stays set until the full split clears it, after which
    // plain caret moves no longer schedule one.
    const VTRange edited = m_editor->lastEditedRange();
    queryForSelectionRange(edited, m_editor->selectedRange().location);
    if (edited.location != VTNotFound)
        VTDebounce::perform(this, EntireSplitRequest, m_entireQuerySelectionDelay,
                            [this] { updateEntireQuerySelectionRange(); });
}

void QueryTabEditorText::queryForSelectionRange(VTRange editedRange, qsizetype startIndex)
{
    // The old splitter is dropped before the tests, so none is left over when the style or a
    // missing connection means no new one is made.
    if (m_querySplitter) {
        m_querySplitter->cancel();
        m_querySplitter.reset();
    }
    if (m_closed || !m_editor
        || VTPreferencesDelegateHelper::sharedInstance().queryExecutionStyle() != VTPreferencesDelegateHelper::ExecuteCurrent)
        return;
    const std::shared_ptr<DatabaseConnectionDetails> details = m_details ? m_details() : nullptr;
    if (!details)
        return;
    const qsizetype caret = m_editor->selectedRange().location;
    const qsizetype length = m_editor->textLength();
    // Decided before the previous statements are moved out below. No remembered statements means
    // there is nothing to reuse, so the whole text is split.
    const bool fullSplit = m_currentQueryMetadata.isEmpty();
    m_querySplitter = details->createQuerySplitter();
    // A caret that only moved reuses the previous statements: the text is not needed.
    if (fullSplit || editedRange.location != VTNotFound)
        m_querySplitter->setQueryToSplit(m_editor->string());
    m_querySplitter->setEditedRange(editedRange);
    // The previous statements are handed over whole: the splitter reuses those before
    // the edit.
    m_querySplitter->setPreviousMetadata(fullSplit ? std::nullopt
                                                   : std::optional<QList<VTQueryDetails>>(std::move(m_currentQueryMetadata)));
    // A list that has been moved from has no guaranteed contents, so it is emptied explicitly
    // before the block below fills it.
    m_currentQueryMetadata.clear();
    m_querySplitter->setRequiresFullSplit(fullSplit);
    // The splitter calls the block before beginSplitQueries returns.
    m_querySplitter->setCompletionBlock([this, caret, length](const QList<VTQueryDetails>& queries) {
        m_currentQueryMetadata = queries;
        const qsizetype index = statementIndexAtCaret(queries, caret, length);
        m_editor->setSelectedQueryRange(index >= 0 ? queries.at(index).queryRange() : VTRange(0, 0));
        m_editor->viewport()->update();
    });
    m_querySplitter->beginSplitQueries(startIndex);
}

void QueryTabEditorText::updateEntireQuerySelectionRange()
{
    if (!m_editor || m_closed)
        return;
    // Emptying the list is what makes queryForSelectionRange do a full split. The edited range is
    // reset last, since the whole text has by then been dealt with.
    m_currentQueryMetadata.clear();
    queryForSelectionRange(VTRange(VTNotFound, VTNotFound), VTNotFound);
    m_editor->setLastEditedRange(VTRange(VTNotFound, VTNotFound));
}

void QueryTabEditorText::close()
{
    // Set first, so that no caret move starts another split from here on. Calling this twice does
    // no harm, and the destructor relies on that after an explicit close.
    m_closed = true;
    VTDebounce::cancel(this, EntireSplitRequest);
    if (m_querySplitter) {
        m_querySplitter->cancel();
        m_querySplitter.reset();
    }
    m_currentQueryMetadata.clear();
}

// Takes the first statement that holds the caret or starts after it. With ranges 0 to 4 and 6 to
// 10 in a text of 12, caret 5 lies in the gap and gives index 1, and caret 11, past both, falls
// through to the last, also 1.
qsizetype QueryTabEditorText::statementIndexAtCaret(const QList<VTQueryDetails>& queries, qsizetype caret,
                                                    qsizetype textLength)
{
    if (queries.isEmpty())
        return -1;
    if (caret >= textLength)
        return queries.size() - 1;
    for (qsizetype i = 0; i < queries.size(); ++i) {
        const VTRange range = queries.at(i).queryRange();
        // An empty statement at the caret yields to the one before it. As the first statement it
        // has none before it, so the search stops and the last one is taken.
        if (range.length == 0 && range.location == caret) {
            if (i > 0)
                return i - 1;
            break;
        }
        if (range.location <= caret && caret < range.end())
            return i; // holds the caret
        if (range.location > caret)
            return i; // the caret is in the gap before it
    }
    return queries.size() - 1;
}
