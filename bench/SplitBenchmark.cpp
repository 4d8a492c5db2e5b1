// Statement splitting against its floor, the tokenizer, over a 10 MB script; and the
// cost of one re-split at the caret in a 1 MB text against a 10 KB text.

#include "BenchmarkSupport.h"
#include "SQLHighlighter.h"
#include "SQLMetadataTokenizer.h"
#include "VTQuerySplitter.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include <time.h>

namespace {

using BenchmarkSupport::makeScript;
using BenchmarkSupport::sqliteOptions;

// CPU time of this thread, page faults included: the machine is shared, and wall
// time would measure the neighbours.
struct ThreadClock
{
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadClock>;
    static constexpr bool is_steady = true;
    static time_point now()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec));
    }
};

double bestSeconds(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = ThreadClock::now();
        work();
        const std::chrono::duration<double> elapsed = ThreadClock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

// Median cost of one edit-time split at the middle of the text.
double resplitSeconds(const QString& text)
{
    auto options = std::make_shared<SQLMetadataTokenizerOptions>(sqliteOptions());
    VTQuerySplitter first(options);
    first.setQueryToSplit(text);
    first.setRequiresFullSplit(true);
    const QList<VTQueryDetails> previous = first.splitQueries();
    const qsizetype caret = text.size() / 2;

    std::vector<double> samples;
    for (int i = 0; i < 300; ++i) {
        // A fresh splitter for every edit, as the query tab makes one.
        VTQuerySplitter splitter(std::make_shared<SQLMetadataTokenizerOptions>(sqliteOptions()));
        splitter.setQueryToSplit(text);
        splitter.setPreviousMetadata(previous);
        splitter.setEditedRange(VTRange(caret, 1));
        const auto start = ThreadClock::now();
        const QList<VTQueryDetails> result = splitter.splitQueries(caret);
        const std::chrono::duration<double> elapsed = ThreadClock::now() - start;
        samples.push_back(elapsed.count());
        if (result.isEmpty())
            std::printf("unexpected empty re-split\n");
    }
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main()
{
    const QString script = makeScript(10 * 1000 * 1000);
    const SQLMetadataTokenizerOptions options = sqliteOptions();

    qsizetype tokens = 0;
    const double tokenizing = bestSeconds(5, [&] {
        tokens = 0;
        SQLMetadataTokenizer tokenizer(script, options);
        tokenizer.enumerateTokensWithBlock([&](SQLParserStringType&, bool&) { ++tokens; });
    });
    qsizetype statements = 0;
    const double splitting = bestSeconds(5, [&] {
        statements = SQLHighlighter::splitQueriesBySemiQuote(script, options).size();
    });
    // What making the statement texts alone costs, from known boundaries: the part
    // of the split that the tokenizer does not do and no split can avoid.
    const QStringList pieces = SQLHighlighter::splitQueriesBySemiQuote(script, options);
    QList<qsizetype> lengths;
    for (const QString& piece : pieces)
        lengths.append(piece.size());
    const double copying = bestSeconds(5, [&] {
        QStringList copies;
        qsizetype position = 0;
        for (qsizetype length : lengths) {
            copies.append(script.sliced(position, length));
            position += length;
        }
    });
    std::printf("10 MB script: %lld characters, %lld tokens, %lld statements\n", (long long)script.size(),
                (long long)tokens, (long long)statements);
    std::printf("making the statement texts alone: %.1f ms\n", copying * 1e3);
    std::printf("tokenizing %.1f ms, splitting %.1f ms, split/tokenize ratio %.2f (aim <= 1.5)\n",
                tokenizing * 1e3, splitting * 1e3, splitting / tokenizing);

    const double large = resplitSeconds(makeScript(1000 * 1000));
    const double small = resplitSeconds(makeScript(10 * 1000));
    std::printf("re-split at the caret: 1 MB text %.1f us, 10 KB text %.1f us, ratio %.2f (aim <= 1.5)\n",
                large * 1e6, small * 1e6, large / small);
    return 0;
}
