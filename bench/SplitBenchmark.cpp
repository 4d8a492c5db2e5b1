// Statement splitting against its floor, the tokenizer, over a 10 MB script; the cost of
// one re-split at the caret in a 1 MB text against a 10 KB text; and the growth of a
// split of code where many "$" words stand before block words.
//
// Every figure is the median of paired rounds: each round times both sides back to
// back, so that one round's ratio sees one state of a shared machine.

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
#include <vector>

#include <time.h>

namespace {

using BenchmarkSupport::makeScript;
using BenchmarkSupport::sqliteOptions;

constexpr int Rounds = 7;

// CPU time of this thread, page faults included: the machine is shared, and wall
// time would measure the neighbours.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double timed(const std::function<void()>& work)
{
    const double start = threadSeconds();
    work();
    return threadSeconds() - start;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Paired
{
    double first = 0;  // median seconds of the first side
    double second = 0; // median seconds of the second side
    double ratio = 0;  // median of the rounds' second / first
};

Paired paired(const std::function<double()>& first, const std::function<double()>& second)
{
    std::vector<double> a, b, ratios;
    for (int round = 0; round < Rounds; ++round) {
        a.push_back(first());
        b.push_back(second());
        ratios.push_back(b.back() / a.back());
    }
    return Paired{median(a), median(b), median(ratios)};
}

// One edit-time split at the middle of the text, as a query tab makes them while the
// user types there: a fresh splitter for every edit, handed the previous result, which
// the tab replaces by the new one. The first re-split after the full split is not
// counted; the figure is the median of the following ones.
double resplitSeconds(const QString& text)
{
    VTQuerySplitter first(std::make_shared<SQLMetadataTokenizerOptions>(sqliteOptions()));
    first.setQueryToSplit(text);
    first.setRequiresFullSplit(true);
    QList<VTQueryDetails> previous = first.splitQueries();
    const qsizetype caret = text.size() / 2;

    std::vector<double> samples;
    for (int i = 0; i <= 100; ++i) {
        VTQuerySplitter splitter(std::make_shared<SQLMetadataTokenizerOptions>(sqliteOptions()));
        splitter.setQueryToSplit(text);
        splitter.setPreviousMetadata(std::move(previous));
        splitter.setEditedRange(VTRange(caret, 1));
        const double start = threadSeconds();
        previous = splitter.splitQueries(caret);
        const double elapsed = threadSeconds() - start;
        if (i > 0)
            samples.push_back(elapsed);
        if (previous.isEmpty())
            std::printf("unexpected empty re-split\n");
    }
    return median(samples);
}

// One long stretch of code (no string, comment or number ends it) in which "$" words
// stand before block words: after a BEGIN the split reads every block word of it.
QString dollarWords(qsizetype length)
{
    QString text = QStringLiteral("BEGIN TRANSACTION;\nSELECT ");
    while (text.size() < length)
        text += QStringLiteral("$a, CASE WHEN $b THEN x END, $c AS y, ");
    text += QStringLiteral("z;");
    return text;
}

// Triggers written in capitals: no lower-case letter of BEGIN follows any of them.
QString capitalTriggers(qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += QStringLiteral("CREATE TRIGGER T AFTER INSERT ON A BEGIN SELECT 1; END;\n");
    return text;
}

// Time per byte of a split of a four times longer text over that of the shorter one.
Paired growth(const std::function<QString(qsizetype)>& make, const SQLMetadataTokenizerOptions& options)
{
    const QString shorter = make(256 * 1024);
    const QString longer = make(1024 * 1024);
    const auto perByte = [&](const QString& text) {
        return timed([&] { (void)SQLHighlighter::splitQueryRangesBySemiQuote(text, options); }) / double(text.size());
    };
    Paired result = paired([&] { return perByte(shorter); }, [&] { return perByte(longer); });
    result.first *= double(shorter.size());
    result.second *= double(longer.size());
    return result;
}

} // namespace

int main()
{
    const QString script = makeScript(10 * 1000 * 1000);
    const SQLMetadataTokenizerOptions options = sqliteOptions();

    qsizetype tokens = 0;
    const auto tokenize = [&] {
        return timed([&] {
            tokens = 0;
            SQLMetadataTokenizer tokenizer(script, options);
            tokenizer.enumerateTokensWithBlock([&](SQLParserStringType&, bool&) { ++tokens; });
        });
    };
    qsizetype statements = 0;
    const auto splitRanges = [&] {
        return timed([&] { statements = SQLHighlighter::splitQueryRangesBySemiQuote(script, options).size(); });
    };
    const auto splitTexts = [&] {
        return timed([&] { statements = SQLHighlighter::splitQueriesBySemiQuote(script, options).size(); });
    };
    // What the query tab runs: the splitter for execution, details with ranges and lines.
    const auto splitForExecution = [&] {
        return timed([&] {
            VTQuerySplitter splitter(std::make_shared<SQLMetadataTokenizerOptions>(options));
            splitter.setQueryToSplit(script);
            splitter.setRequiresFullSplit(true);
            splitter.setProcessingForQueryExecution(true);
            statements = splitter.splitQueries().size();
        });
    };

    const Paired ranges = paired(tokenize, splitRanges);
    const Paired execution = paired(tokenize, splitForExecution);
    const Paired texts = paired(tokenize, splitTexts);
    std::printf("10 MB script: %lld characters, %lld tokens, %lld statements; %d paired rounds, medians\n",
                (long long)script.size(), (long long)tokens, (long long)statements, Rounds);
    std::printf("tokenizing %.1f ms, split into statement ranges %.1f ms: split/tokenize ratio %.2f (aim <= 1.5)\n",
                ranges.first * 1e3, ranges.second * 1e3, ranges.ratio);
    std::printf("tokenizing %.1f ms, split for execution (query details with lines) %.1f ms: ratio %.2f\n",
                execution.first * 1e3, execution.second * 1e3, execution.ratio);
    std::printf("tokenizing %.1f ms, split into statement texts (one text made for each) %.1f ms: ratio %.2f\n",
                texts.first * 1e3, texts.second * 1e3, texts.ratio);

    const QString large = makeScript(1000 * 1000);
    const QString small = makeScript(10 * 1000);
    const Paired resplit = paired([&] { return resplitSeconds(small); }, [&] { return resplitSeconds(large); });
    std::printf("re-split at the caret: 1 MB text %.1f us, 10 KB text %.1f us, ratio %.2f (aim <= 1.5)\n",
                resplit.second * 1e6, resplit.first * 1e6, resplit.ratio);

    // Linear growth: time per byte of a four times longer text over that of the shorter.
    const Paired dollars = growth(dollarWords, options);
    std::printf("\"$\" words before block words: 256 KB %.1f ms, 1 MB %.1f ms, time per byte ratio %.2f (linear: 1)\n",
                dollars.first * 1e3, dollars.second * 1e3, dollars.ratio);
    const Paired capitals = growth(capitalTriggers, options);
    std::printf("triggers in capitals: 256 KB %.1f ms, 1 MB %.1f ms, time per byte ratio %.2f (linear: 1)\n",
                capitals.first * 1e3, capitals.second * 1e3, capitals.ratio);
    return 0;
}
