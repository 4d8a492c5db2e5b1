#include "VTQuerySplitter.h"

#include "SQLStatementSplitter.h"

#include <QMutexLocker>
#include <QStringList>

#include <algorithm>

VTQuerySplitter::VTQuerySplitter(std::shared_ptr<SQLMetadataTokenizerOptions> sqlPreParseOptions)
    : m_options(std::move(sqlPreParseOptions))
{
    if (!m_options)
        m_options = std::make_shared<SQLMetadataTokenizerOptions>();
}

VTQuerySplitter::~VTQuerySplitter() = default;

const QRegularExpression& VTQuerySplitter::whitespaceQuerySplitterExpression()
{
    static const QRegularExpression expression(QStringLiteral("^\\s*"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

void VTQuerySplitter::cancel()
{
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
    if (isCancelled())
        return {};
    if (startIndex < 0)
        return details;

    // The statements before the caret are reused as they are. A list handed over alone
    // is taken over whole and cut after them, so they are neither copied nor touched;
    // a list shared with the caller is copied up to them.
    QList<VTQueryDetails> result;
    if (m_previousMetadata->isDetached()) {
        result = std::move(*m_previousMetadata);
        m_previousMetadata.reset();
        result.resize(startIndex);
    } else {
        result.reserve(startIndex + details.size());
        result.append(m_previousMetadata->first(startIndex));
    }
    for (VTQueryDetails& query : details) {
        const VTRange range = query.queryRange();
        query.setQueryRange(VTRange(range.location + offset, range.length));
        result.append(std::move(query));
    }
    return result;
}

namespace {

// A plain loop: the compiler turns it into a vector count, where a search per line
// feed costs a call each. The counts are kept in 16-bit lanes, as wide as the units
// compared, so that no lane is widened inside the loop; a piece longer than such a
// lane can count is counted in parts.
qsizetype countLineFeeds(QStringView text)
{
    const char16_t* units = text.utf16();
    qsizetype count = 0;
    constexpr qsizetype PartLength = 0xffff;
    for (qsizetype from = 0; from < text.size(); from += PartLength) {
        const qsizetype to = std::min(text.size(), from + PartLength);
        quint16 part = 0;
        for (qsizetype i = from; i < to; ++i)
            part += units[i] == u'\n';
        count += part;
    }
    return count;
}

// Line feeds before positions of a text asked for in increasing order. The text is
// counted in blocks of a fixed length, which the compiler turns into vector code with
// no scalar remainder: a statement is only a few blocks long, and a count of each
// statement on its own spends much of its time on the remainder.
class LineFeedCursor
{
public:
    explicit LineFeedCursor(QStringView text) : m_text(text) {}

    qsizetype before(qsizetype position)
    {
        if (position == m_lastPosition)
            return m_lastBefore;
        if (position < m_block) {
            m_block = 0;
            m_beforeBlock = 0;
        }
        const char16_t* units = m_text.utf16();
        while (m_block + BlockLength <= position) {
            m_beforeBlock += countInBlock(units + m_block);
            m_block += BlockLength;
        }
        const qsizetype partial = position - m_block;
        m_lastPosition = position;
        m_lastBefore = m_beforeBlock
            + (m_block + BlockLength <= m_text.size() ? countInBlock(units + m_block, partial)
                                                      : countLineFeeds(m_text.sliced(m_block, partial)));
        return m_lastBefore;
    }

private:
    static constexpr qsizetype BlockLength = 64;

    // The line feeds among the BlockLength units at `units`.
    static qsizetype countInBlock(const char16_t* units)
    {
        quint16 count = 0;
        for (qsizetype i = 0; i < BlockLength; ++i)
            count += units[i] == u'\n';
        return count;
    }

    // The line feeds among the first `length` of the BlockLength units at `units`.
    static qsizetype countInBlock(const char16_t* units, qsizetype length)
    {
        const quint16 limit = quint16(length);
        quint16 count = 0;
        for (quint16 i = 0; i < BlockLength; ++i)
            count += quint16((units[i] == u'\n') & (i < limit));
        return count;
    }

    QStringView m_text;
    qsizetype m_block = 0;
    qsizetype m_beforeBlock = 0;
    qsizetype m_lastPosition = 0;
    qsizetype m_lastBefore = 0;
};

bool isAsciiSpace(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The length of the leading white space of `piece`, as whitespaceQuerySplitterExpression
// measures it; the pattern runs only where a unit beyond ASCII is reached.
qsizetype leadingWhiteSpace(QStringView piece)
{
    qsizetype length = 0;
    while (length < piece.size() && isAsciiSpace(piece.at(length)))
        ++length;
    if (length < piece.size() && piece.at(length).unicode() >= 128)
        return VTQuerySplitter::whitespaceQuerySplitterExpression().match(piece).capturedLength(0);
    return length;
}

// Where `piece` lies once trimmed as QString::trimmed trims.
VTRange trimmedRange(QStringView piece, qsizetype location)
{
    qsizetype from = 0;
    qsizetype to = piece.size();
    while (from < to && piece.at(from).isSpace())
        ++from;
    while (to > from && piece.at(to - 1).isSpace())
        --to;
    return VTRange(location + from, to - from);
}

} // namespace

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

    const QList<VTRange> pieces = SQLStatementSplitter::splitQueryRangesBySemiQuote(toSplit, *m_options, splitOptions.get());

    // Each statement keeps a range of the split text rather than a text of its own.
    const QStringView view(toSplit);
    QList<VTQueryDetails> result;
    result.reserve(pieces.size());
    qsizetype position = 0;
    qsizetype lineFeeds = 0;
    LineFeedCursor lineFeedCursor(view);
    for (const VTRange& pieceRange : pieces) {
        if (isCancelled())
            break;
        const QStringView piece = view.sliced(pieceRange.location, pieceRange.length);
        qsizetype start = position;
        qsizetype length = piece.size();
        const qsizetype feedsBefore = lineFeedCursor.before(pieceRange.location);
        lineFeeds += lineFeedCursor.before(pieceRange.end()) - feedsBefore;
        qsizetype lineNumberOffset = lineFeeds;
        VTRange target(start, length);
        if (!m_processingForQueryExecution) {
            const qsizetype leading = leadingWhiteSpace(piece);
            lineNumberOffset += countLineFeeds(piece.first(leading));
            start += leading;
            length -= leading;
            target = trimmedRange(piece, pieceRange.location);
        }
        position = start + length;
        if (target.length == 0)
            continue;
        result.emplace_back(toSplit, target, VTRange(start, length), lineNumberOffset);
    }
    return result;
}
