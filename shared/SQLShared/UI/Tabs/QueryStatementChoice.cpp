/*
 * Picks the statements to run by splitting text with the connection's own splitter and then
 * filtering the result. queriesToExecute splits the selection if there is one, otherwise the whole
 * text, and uses statementIndexAtCaret to narrow the latter to one statement unless the style is
 * to run everything. It then moves the ranges back to whole-text positions, which runText relies
 * on when it cuts out the text that was run.
 */
#include "QueryStatementChoice.h"

#include "DatabaseConnectionDetails.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTQuerySplitter.h"

#include <algorithm>

// Expects the statements in text order. With ranges 0 to 9 and 10 to 18 in a text of 18, caret 4
// gives index 0, caret 9 gives 1 because an end is exclusive, and caret 18 gives 1 as the end of
// the text.
qsizetype QueryStatementChoice::statementIndexAtCaret(const QList<VTQueryDetails>& queries, qsizetype caret,
                                                      qsizetype textLength)
{
    if (queries.isEmpty())
        return -1;
    if (caret >= textLength)
        return queries.size() - 1;
    for (qsizetype i = 0; i < queries.size(); ++i) {
        const VTRange range = queries.at(i).queryRange();
        // An empty range can never hold the caret, so without this test the search would move on
        // to the statement after it. With ranges 0 to 5, an empty one at 5 and another from 6,
        // caret 5 gives index 0.
        if (range.length == 0 && range.location == caret) {
            if (i > 0)
                return i - 1;
            break;
        }
        if (range.location < caret && caret >= range.end())
            continue; // wholly before the caret
        if (range.location <= caret && caret < range.end())
            return i; // holds the caret
        if (range.location > caret)
            return i; // the caret is in the gap before it
    }
    return queries.size() - 1;
}

QList<VTQueryDetails> QueryStatementChoice::queriesToExecute(const EditorSnapshot& snapshot,
                                                             const DatabaseConnectionDetails& details)
{
    const qsizetype textLength = snapshot.text.size();
    // Forces the selection into the text: with 10 characters, a selection at 8 of length 5 becomes
    // 8 and 2. Length is limited after the start because it depends on it.
    const qsizetype start = std::clamp<qsizetype>(snapshot.selection.location, 0, textLength);
    const qsizetype length = std::clamp<qsizetype>(snapshot.selection.length, 0, textLength - start);
    const bool hasSelection = length > 0;

    QString text = snapshot.text;
    qsizetype locationOffset = 0;
    qsizetype lineOffset = 0;
    if (hasSelection) {
        // The splitter sees the selection as a text of its own, so the offsets record what came
        // before it. Selecting from character 3 of "a;\nb;" gives a location offset of 3 and a
        // line offset of 1.
        text = snapshot.text.mid(start, length);
        locationOffset = start;
        lineOffset = QStringView(snapshot.text).first(start).count(u'\n');
    }

    const std::shared_ptr<VTQuerySplitter> splitter = details.createQuerySplitter();
    splitter->setQueryToSplit(text);
    splitter->setRequiresFullSplit(true);
    splitter->setProcessingForQueryExecution(true);
    QList<VTQueryDetails> kept;
    // The splitter calls the block before beginSplitQueries returns.
    splitter->setCompletionBlock([&](const QList<VTQueryDetails>& queries) {
        if (snapshot.executionStyle == VTPreferencesDelegateHelper::ExecuteAll || hasSelection) {
            kept = queries;
            return;
        }
        // Reached without a selection, so the text that was split is the whole text and caret and
        // length match its ranges.
        const qsizetype index = statementIndexAtCaret(queries, start, textLength);
        if (index >= 0)
            kept = {queries.at(index)};
    });
    splitter->beginSplitQueries();

    // Without a selection both offsets are 0 and nothing moves. With a location offset of 3, a
    // statement found at 2 ends up at 5.
    for (VTQueryDetails& query : kept) {
        query.setLineNumberOffset(query.lineNumberOffset() + lineOffset);
        const VTRange range = query.queryRange();
        query.setQueryRange(VTRange(range.location + locationOffset, range.length));
    }
    return kept;
}

QString QueryStatementChoice::runText(const QString& text, const QList<VTQueryDetails>& queries)
{
    if (queries.isEmpty() || queries.first().queryRange().location == VTNotFound)
        return QString();
    // Whatever lies between the statements is included: ranges 0 to 9 and 10 to 18 give characters
    // 0 to 18. The list must be in text order and its ranges must refer to this same text.
    const qsizetype from = queries.first().queryRange().location;
    return text.mid(from, queries.last().queryRange().end() - from);
}
