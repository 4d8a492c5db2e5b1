#pragma once

#include "SQLMetadataTokenizerOptions.h"
#include "SQLSplitOptions.h"
#include "VTQueryDetails.h"
#include "VTRange.h"

#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Turns an editor text into its statements with their ranges and line offsets.
//
// For execution (requiresFullSplit and processingForQueryExecution both on) every
// statement is kept exactly as split. For the editor, statements are trimmed, a
// split looks at no more than the first 10,000 characters, and after an edit only
// the text from the statement at the caret on (at most 5,000 characters of it) is
// split again, the statements before it being reused.
//
// A splitter serves one editor or one run and runs synchronously on the calling
// thread; cancel() may come from any thread. A cancelled splitter is not used again.
class VTQuerySplitter
{
public:
    using CompletionBlock = std::function<void(const QList<VTQueryDetails>& queries)>;

    static constexpr qsizetype SplitLengthLimit = 10000;
    static constexpr qsizetype ResplitLengthLimit = 5000;

    // The options are held, not copied: cancel() marks them cancelled.
    explicit VTQuerySplitter(std::shared_ptr<SQLMetadataTokenizerOptions> sqlPreParseOptions);
    VTQuerySplitter(const VTQuerySplitter&) = delete;
    VTQuerySplitter& operator=(const VTQuerySplitter&) = delete;
    virtual ~VTQuerySplitter();

    [[nodiscard]] const std::shared_ptr<SQLMetadataTokenizerOptions>& sqlPreParseOptions() const
    {
        return m_options;
    }

    // Stops a running split at its next token or statement; the split then
    // gives no statements.
    void cancel();
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    // Split and hand the result to the completion block, if any, before returning.
    void beginSplitQueries();
    void beginSplitQueries(qsizetype caretPosition);

    [[nodiscard]] QList<VTQueryDetails> splitQueries();
    [[nodiscard]] QList<VTQueryDetails> splitQueries(qsizetype caretPosition);

    // The statements of `text`, ranges relative to it.
    [[nodiscard]] QList<VTQueryDetails> doSplitQuery(const QString& text);

    // Called on every split; returns the details unchanged.
    [[nodiscard]] virtual QList<VTQueryDetails> postProcessQueries(const QList<VTQueryDetails>& queries,
                                                                   const QString& text);

    [[nodiscard]] const QString& queryToSplit() const { return m_queryToSplit; }
    void setQueryToSplit(const QString& text) { m_queryToSplit = text; }

    // The result of this editor's previous split, or none. Handed over alone (moved in,
    // held nowhere else), its storage becomes that of the next re-split's result: the
    // statements before the caret are neither copied nor touched, and the splitter holds
    // no previous statements afterwards.
    [[nodiscard]] const std::optional<QList<VTQueryDetails>>& previousMetadata() const { return m_previousMetadata; }
    void setPreviousMetadata(std::optional<QList<VTQueryDetails>> metadata) { m_previousMetadata = std::move(metadata); }

    // The range edited since the previous split; a location of VTNotFound means
    // nothing was edited.
    [[nodiscard]] VTRange editedRange() const { return m_editedRange; }
    void setEditedRange(VTRange range) { m_editedRange = range; }

    [[nodiscard]] const CompletionBlock& completionBlock() const { return m_completionBlock; }
    void setCompletionBlock(CompletionBlock block) { m_completionBlock = std::move(block); }

    [[nodiscard]] bool requiresFullSplit() const { return m_requiresFullSplit; }
    void setRequiresFullSplit(bool value) { m_requiresFullSplit = value; }

    [[nodiscard]] bool processingForQueryExecution() const { return m_processingForQueryExecution; }
    void setProcessingForQueryExecution(bool value) { m_processingForQueryExecution = value; }

    // "^\s*": a statement's leading white space.
    [[nodiscard]] static const QRegularExpression& whitespaceQuerySplitterExpression();

private:
    std::shared_ptr<SQLMetadataTokenizerOptions> m_options;
    QMutex m_splitOptionsMutex;
    std::shared_ptr<SQLSplitOptions> m_sqlSplitOptions;
    std::atomic<bool> m_cancelled{false};
    QString m_queryToSplit;
    std::optional<QList<VTQueryDetails>> m_previousMetadata;
    VTRange m_editedRange;
    CompletionBlock m_completionBlock;
    bool m_requiresFullSplit = false;
    bool m_processingForQueryExecution = false;
};
