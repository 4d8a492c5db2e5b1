// The work on the GUI thread that grows with the names of a schema, on generated databases
// of 100, 1,000 and 10,000 tables (six columns, one index and five rows each, and one view
// per ten tables), each piece timed on its own and set against a 16 ms frame:
// - the document's name sets of a schema load (SQLiteSchemaCache::replace, which hands
//   the sorting to a queue), and the time until the queue has them;
// - the editor's word colours (SQLHighlighter::updateKeywordCache with the schema's names,
//   sorted on a queue above a few thousand words), and the time until they arrive;
// - completion of "na" after "select ", the first time after a load and again, and the
//   sort of the entries the editor does before showing them.
// Each figure is the median of several runs.
//
// Usage: bench_SchemaNamesBenchmark [runs] [sizes...]   (default 5 runs; 100 1000 10000)
// Target: no piece above a few milliseconds (a small share of a frame) at any size.

#include "ApplicationPreferences.h"
#include "BenchmarkSupport.h"
#include "DatabaseConnectionDetails.h"
#include "GeneratedSchemaFiles.h"
#include "SQLHighlighter.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDocument.h"
#include "SQLiteSchemaCache.h"
#include "SQLiteTable.h"
#include "VTTextView.h"
#include "VTTextViewCompletionDelegateHelper.h"
#include "VTUserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr double FrameMs = 16.0;

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

std::unique_ptr<SQLiteDocument> openDocument(const QString& path)
{
    auto document = std::make_unique<SQLiteDocument>();
    document->setFilePath(path);
    bool loaded = false;
    QObject::connect(document.get(), &SQLiteDocument::schemaLoaded, [&loaded] { loaded = true; });
    document->initializeDatabase();
    if (!pumpUntil([&loaded] { return loaded; }, 600000))
        return nullptr;
    return document;
}

struct Figures
{
    std::vector<double> nameSets;
    std::vector<double> nameSetsReady;
    std::vector<double> wordColours;
    std::vector<double> wordColoursReady;
    std::vector<double> firstCompletion;
    std::vector<double> laterCompletion;
    std::vector<double> sortedEntries;
    qsizetype entries = 0;
};

void printRow(const char* what, int tables, const std::vector<double>& runs)
{
    const double ms = BenchmarkSupport::median(runs);
    std::printf("  %-44s %6d tables: %8.2f ms  (%.2f of a frame)\n", what, tables, ms, ms / FrameMs);
}

} // namespace

int main(int argc, char* argv[])
{
    BenchmarkSupport::prepareApplicationSettings();
    QApplication app(argc, argv);
    BenchmarkSupport::quietenApplication();
    ApplicationPreferences::sharedInstance().setEnableTableRowCounts(false);

    const QStringList arguments = app.arguments();
    const int runs = arguments.size() > 1 ? std::max(1, arguments.at(1).toInt()) : 5;
    QList<int> sizes;
    for (qsizetype i = 2; i < arguments.size(); ++i)
        sizes << arguments.at(i).toInt();
    if (sizes.isEmpty())
        sizes = {100, 1000, 10000};

    QTemporaryDir dir;
    std::printf("GUI-thread time of the work that grows with the schema's names (median of %d runs)\n", runs);
    for (const int tables : std::as_const(sizes)) {
        const QString path = dir.filePath(QStringLiteral("schema-%1.sqlite").arg(tables));
        if (!GeneratedSchemaFiles::makeDatabase(path, tables, tables / 10)) {
            std::fprintf(stderr, "the database of %d tables could not be made\n", tables);
            return 1;
        }
        const std::unique_ptr<SQLiteDocument> document = openDocument(path);
        if (!document) {
            std::fprintf(stderr, "the document of %d tables did not open\n", tables);
            return 1;
        }
        const QList<std::shared_ptr<SQLiteTable>> schema = document->tables();
        const std::shared_ptr<DatabaseConnectionDetails> details = document->databaseConnectionDetails();

        Figures figures;
        for (int run = 0; run < runs; ++run) {
            SQLiteSchemaCache cache;
            QElapsedTimer sinceLoad;
            sinceLoad.start();
            figures.nameSets.push_back(millisecondsOf([&] { cache.replace(schema); }));
            (void)cache.tableNames();
            figures.nameSetsReady.push_back(double(sinceLoad.nsecsElapsed()) / 1e6);

            VTTextViewCompletionDelegateHelper names;
            names.setDatabaseConnectionDetails(details);
            SQLHighlighter highlighter;
            highlighter.setSqlDelegate(&names);
            bool arrived = false;
            QObject::connect(&highlighter, &VTSyntaxHighlighter::wordColoursChanged, [&arrived] { arrived = true; });
            QElapsedTimer sinceUpdate;
            sinceUpdate.start();
            figures.wordColours.push_back(millisecondsOf(
                [&] { highlighter.updateKeywordCache(details->sqlKeywords(), details->sqlFunctions()); }));
            pumpUntil([&] { return arrived || highlighter.keywordCache().has_value(); }, 60000);
            figures.wordColoursReady.push_back(double(sinceUpdate.nsecsElapsed()) / 1e6);

            const QString text = QStringLiteral("select na");
            QList<VTAutocompleteEntry> entries;
            const auto complete = [&] {
                qsizetype index = 0;
                VTRange partial(7, 2);
                entries = names.completionsForText(text, text.size(), VTRange(7, 2), &index, &partial)
                              .value_or(QList<VTAutocompleteEntry>());
            };
            figures.firstCompletion.push_back(millisecondsOf(complete));
            figures.laterCompletion.push_back(millisecondsOf(complete));
            figures.entries = entries.size();
            figures.sortedEntries.push_back(
                millisecondsOf([&] { entries = VTTextView::sortedCompletions(std::move(entries)); }));
        }
        document->close();

        std::printf("%d tables, %d views (%lld entries for \"na\"):\n", tables, tables / 10,
                    static_cast<long long>(figures.entries));
        printRow("name sets of a schema load", tables, figures.nameSets);
        std::printf("    (ready on the queue after %.2f ms)\n", BenchmarkSupport::median(figures.nameSetsReady));
        printRow("word colours of the editor", tables, figures.wordColours);
        std::printf("    (arrived after %.2f ms)\n", BenchmarkSupport::median(figures.wordColoursReady));
        printRow("completion of \"na\", first after a load", tables, figures.firstCompletion);
        printRow("completion of \"na\", again", tables, figures.laterCompletion);
        printRow("sorting the entries for the list", tables, figures.sortedEntries);
    }
    return 0;
}
