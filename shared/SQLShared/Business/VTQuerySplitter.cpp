/*
 * Cuts an editor text into statements with their character ranges. splitQueries picks the text to
 * work on, doSplitQuery cuts it and postProcessQueries gets the pieces before the ranges are moved
 * to their place in the whole text. After an edit, the statements before the caret's one are taken
 * over from the previous result and only text from there on is split again. cancel may arrive from
 * another thread while a split runs.
 */
#include "VTQuerySplitter.h"

#include "SQLHighlighter.h"

#include <QMutexLocker>
#include <QStringList>

#include <algorithm>

VTQuerySplitter::VTQuerySplitter(std::shared_ptr<SQLMetadataTokenizerOptions> sqlPreParseOptions)
    : m_options(std::move(sqlPreParseOptions))
{
    // The other methods use m_options without a null check, so a missing one is replaced here.
    if (!m_options)
        m_options = std::make_shared<SQLMetadataTokenizerOptions>();
}

VTQuerySplitter::~VTQuerySplitter() = default;

const QRegularExpression& VTQuerySplitter::whitespaceQuerySplitterExpression()
{
    // The pattern also matches zero characters, so a match succeeds on text without leading
    // whitespace and its captured length is 0, not -1.
    static const QRegularExpression expression(QStringLiteral("^\\s*"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

void VTQuerySplitter::cancel()
{
    // The flag is set before the mutex is taken, and doSplitQuery publishes its options before it
    // tests for cancellation. Whichever side gets the mutex first, the running split is told to
    // stop; swapping either order would open a gap.
    m_cancelled.store(true, std::memory_order_relaxed);
    m_options->setCancelled(true);
    QMutexLocker locker(&m_splitOptionsMutex);
    if (m_sqlSplitOptions)
        m_sqlSplitOptions->setCancelled(true);
}

void VTQuerySplitter::beginSplitQueries()
{
    beginSplitQueries(VTNotFound);
}

void VTQuerySplitter::beginSplitQueries(qsizetype caretPosition)
{
    // The split runs on the calling thread, and the block is called even when the split was
    // cancelled midway, then with an empty list.
    const QList<VTQueryDetails> queries = splitQueries(caretPosition);
    if (m_completionBlock)
        m_completionBlock(queries);
}

QList<VTQueryDetails> VTQuerySplitter::splitQueries()
{
    return splitQueries(VTNotFound);
}

QList<VTQueryDetails> VTQuerySplitter::postProcessQueries(const QList<VTQueryDetails>& queries, const QString&)
{
    return queries;
}

QList<VTQueryDetails> VTQuerySplitter::splitQueries(qsizetype caretPosition)
{
    // Without an edited range the text counts as unchanged and the previous result is returned as
    // it is.
    if (m_previousMetadata && m_editedRange.location == VTNotFound)
        return *m_previousMetadata;
    if (m_queryToSplit.isEmpty())
        return {};

    // The statement to start from: the one under the caret, else the one before the
    // first statement that begins after the caret.
    qsizetype startIndex = -1;
    if (m_previousMetadata && !m_previousMetadata->isEmpty() && caretPosition != VTNotFound
        && m_editedRange.location != VTNotFound) {
        const QList<VTQueryDetails>& previous = *m_previousMetadata;
        if (caretPosition != 0) {
            // Both searches are binary and need the previous statements in text order without
            // overlap. A caret right at a statement's end still belongs to it. With ranges {0, 10}
            // and {12, 8}, caret 10 meets the first; caret 11 meets none, and the second search
            // then steps back from the second statement to the first.
            const auto meeting = std::lower_bound(previous.cbegin(), previous.cend(), caretPosition,
                                                  [](const VTQueryDetails& details, qsizetype caret) {
                                                      return details.queryRange().end() < caret;
                                                  });
            if (meeting != previous.cend() && meeting->queryRange().location <= caretPosition)
                startIndex = meeting - previous.cbegin();
        }
        if (startIndex < 0) {
            const auto after = std::upper_bound(previous.cbegin(), previous.cend(), caretPosition,
                                                [](qsizetype caret, const VTQueryDetails& details) {
                                                    return caret < details.queryRange().location;
                                                });
            // A caret before the first statement would give -1, so it is raised to 0. A caret
            // after the start of the last statement that meets none leaves startIndex at -1, which
            // means a full split.
            if (after != previous.cend())
                startIndex = std::max<qsizetype>(0, (after - previous.cbegin()) - 1);
        }
        // After a deletion the old range may no longer fit the text.
        if (startIndex >= 0 && previous.at(startIndex).queryRange().end() > m_queryToSplit.size())
            startIndex = -1;
    }

    const qsizetype offset = startIndex >= 0 ? m_previousMetadata->at(startIndex).queryRange().location : 0;
    const QString text = startIndex >= 0
        ? m_queryToSplit.sliced(offset, std::min(ResplitLengthLimit, m_queryToSplit.size() - offset))
        : m_queryToSplit;

    QList<VTQueryDetails> details = postProcessQueries(doSplitQuery(text), text);
    // A cancelled doSplitQuery returns only the pieces handled so far, so its list must not pass
    // for a complete one.
    if (isCancelled())
        return {};
    if (startIndex < 0)
        return details;

    QList<VTQueryDetails> result;
    result.reserve(startIndex + details.size());
    const QList<VTQueryDetails>& previous = *m_previousMetadata;
    for (qsizetype i = 0; i < startIndex; ++i)
        result.append(previous.at(i));
    for (VTQueryDetails& query : details) {
        const VTRange range = query.queryRange();
        // The new ranges count from the start of the slice: with offset 120, {5, 30} becomes {125,
        // 30}.
        query.setQueryRange(VTRange(range.location + offset, range.length));
        result.append(std::move(query));
    }
    return result;
}

QList<VTQueryDetails> VTQuerySplitter::doSplitQuery(const QString& text)
{
    const QString toSplit =
        !m_requiresFullSplit && text.size() > SplitLengthLimit ? text.first(SplitLengthLimit) : text;

    auto splitOptions = std::make_shared<SQLSplitOptions>();
    {
        QMutexLocker locker(&m_splitOptionsMutex);
        m_sqlSplitOptions = splitOptions;
    }
    if (isCancelled())
        splitOptions->setCancelled(true);

    const QStringList pieces = SQLHighlighter::splitQueriesBySemiQuote(toSplit, *m_options, splitOptions.get());

    QList<VTQueryDetails> result;
    result.reserve(pieces.size());
    qsizetype position = 0;
    qsizetype lineFeeds = 0;
    for (const QString& piece : pieces) {
        if (isCancelled())
            break;
        qsizetype start = position;
        qsizetype length = piece.size();
        lineFeeds += piece.count(u'\n');
        qsizetype lineNumberOffset = lineFeeds;
        QString target = piece;
        // For execution the piece is kept as it is. Otherwise the range skips leading whitespace
        // but keeps trailing whitespace, which only the target loses: a 12-character piece at 10
        // with 3 leading blanks and 1 trailing gives range {13, 9} and an 8-character target.
        if (!m_processingForQueryExecution) {
            const qsizetype leading = whitespaceQuerySplitterExpression().match(QStringView(piece)).capturedLength(0);
            lineNumberOffset += QStringView(piece).first(leading).count(u'\n');
            start += leading;
            length -= leading;
            target = piece.trimmed();
        }
        // Equals the old position plus the whole piece length in both cases, so the ranges hold
        // only while the pieces follow each other without gaps.
        position = start + length;
        // A blank piece is dropped only after its characters have been counted, so later ranges
        // stay right.
        if (target.isEmpty())
            continue;
        VTQueryDetails details;
        details.setTargetQuery(target);
        details.setQueryRange(VTRange(start, length));
        details.setLineNumberOffset(lineNumberOffset);
        result.append(std::move(details));
    }
    return result;
}
