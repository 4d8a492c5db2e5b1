// The incremental highlighter's work for one keystroke in the middle of a 1 MB SQL text
// against a 10 KB text (the edit itself and colouring what is drawn after it), and the
// time to colour a whole 1 MB text once, on screen and as a coloured copy.

#include "BenchmarkSupport.h"
#include "CoderTheme.h"
#include "SQLHighlighter.h"
#include "SQLMetadataTokenizerOptions.h"

#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <time.h>

namespace {

using BenchmarkSupport::makeScript;
using BenchmarkSupport::sqliteOptions;

CoderTheme::Pointer benchTheme()
{
    auto theme = CoderTheme::newDefaultTheme(QStringLiteral("Bench"));
    theme->setKeywordColor(QColor(0x1c, 0x00, 0xcf));
    theme->setFunctionColor(QColor(0xff, 0x25, 0x2e));
    theme->setStringColor(QColor(0xc4, 0x1a, 0x16));
    theme->setCommentColor(QColor(0x00, 0x74, 0x00));
    theme->setNumberColor(QColor(0xaa, 0x0d, 0x91));
    return theme;
}

const QStringList& keywords()
{
    static const QStringList list = QStringLiteral(
        "SELECT FROM WHERE AND OR NOT INSERT INTO VALUES UPDATE SET DELETE CREATE TRIGGER AFTER ON BEGIN END "
        "CASE WHEN THEN ELSE IS NULL BETWEEN TRANSACTION COMMIT WITH AS UNION ALL")
                                        .split(QLatin1Char(' '));
    return list;
}

// CPU time of this thread: the machine is shared, and wall time would measure the neighbours.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

struct Editor
{
    std::unique_ptr<QTextDocument> document;
    std::unique_ptr<SQLHighlighter> highlighter;
    double editStarted = 0;
    double editSeconds = 0;

    explicit Editor(const QString& text)
        : document(std::make_unique<QTextDocument>())
    {
        document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
        document->setPlainText(text);
        // Slots run in the order they were connected: these two bracket the highlighter's.
        QObject::connect(document.get(), &QTextDocument::contentsChange, [this] { editStarted = threadSeconds(); });
        highlighter = std::make_unique<SQLHighlighter>(document.get());
        QObject::connect(document.get(), &QTextDocument::contentsChange,
                         [this] { editSeconds = threadSeconds() - editStarted; });
        highlighter->setSqlPreParsingOptions(sqliteOptions());
        highlighter->setTheme(benchTheme());
        highlighter->updateKeywordCache(keywords(), {QStringLiteral("datetime"), QStringLiteral("count")});
        highlighter->invalidateAllSyntax();
    }

    // The characters of about a screenful of lines around `position`.
    VTRange screenAround(qsizetype position) const
    {
        QTextBlock first = document->findBlock(int(position));
        QTextBlock last = first;
        for (int i = 0; i < 25 && first.previous().isValid(); ++i)
            first = first.previous();
        for (int i = 0; i < 25 && last.next().isValid(); ++i)
            last = last.next();
        const qsizetype start = first.position();
        return VTRange(start, last.position() + last.length() - 1 - start);
    }
};

// Median work of the highlighter per keystroke typed into the middle of the text: the
// edit, then colouring the screen the view draws after it.
struct Keystroke
{
    double edit;
    double draw;
    double total;
};

Keystroke keystrokeSeconds(const QString& text)
{
    Editor editor(text);
    // Type at the start of the middle line, in code, as a user adding a word would.
    const qsizetype caret = editor.document->findBlock(int(text.size() / 2)).position();
    editor.highlighter->highlightRange(editor.screenAround(caret));

    QTextCursor cursor(editor.document.get());
    cursor.setPosition(int(caret));
    std::vector<double> samples;
    std::vector<double> edits;
    std::vector<double> draws;
    const QString typed = QStringLiteral("select coalesce(a, 1) from t;\n");
    for (int i = 0; i < 400; ++i) {
        cursor.insertText(typed.at(i % typed.size()));
        const double drawStart = threadSeconds();
        editor.highlighter->highlightRange(editor.screenAround(cursor.position()));
        const double draw = threadSeconds() - drawStart;
        samples.push_back(editor.editSeconds + draw);
        edits.push_back(editor.editSeconds);
        draws.push_back(draw);
    }
    return Keystroke{median(edits), median(draws), median(samples)};
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString large = makeScript(1000 * 1000);
    const QString small = makeScript(10 * 1000);
    const Keystroke largeKeystroke = keystrokeSeconds(large);
    const Keystroke smallKeystroke = keystrokeSeconds(small);
    std::printf("one keystroke in the middle: 1 MB text %.1f us (edit %.1f, drawing %.1f), "
                "10 KB text %.1f us (edit %.1f, drawing %.1f)\n",
                largeKeystroke.total * 1e6, largeKeystroke.edit * 1e6, largeKeystroke.draw * 1e6,
                smallKeystroke.total * 1e6, smallKeystroke.edit * 1e6, smallKeystroke.draw * 1e6);
    std::printf("highlighter work per keystroke, 1 MB against 10 KB: ratio %.2f (aim <= 1.5)\n",
                largeKeystroke.total / smallKeystroke.total);

    {
        Editor editor(large);
        const double start = threadSeconds();
        editor.highlighter->invalidateAllSyntax();
        const double tokenized = threadSeconds() - start;
        const double colourStart = threadSeconds();
        editor.highlighter->highlightRange(VTRange(0, editor.highlighter->textLength()));
        const double onScreen = threadSeconds() - colourStart;
        std::printf("1 MB text, %lld tokens: tokenising all of it %.1f ms; colouring all of it on screen once %.1f ms\n",
                    (long long)editor.highlighter->syntaxHighlightEntries().size(), tokenized * 1e3, onScreen * 1e3);
    }
    {
        SQLHighlighter offScreen;
        offScreen.setSqlPreParsingOptions(sqliteOptions());
        offScreen.setTheme(benchTheme());
        offScreen.updateKeywordCache(keywords(), {QStringLiteral("datetime"), QStringLiteral("count")});
        const double start = threadSeconds();
        const VTMutableAttributedString copy = offScreen.highlightString(large, *benchTheme());
        const double elapsed = threadSeconds() - start;
        std::printf("1 MB text: coloured copy (highlightString) %.1f ms, %lld colour runs\n", elapsed * 1e3,
                    (long long)copy.formats().size());
    }
    return 0;
}
