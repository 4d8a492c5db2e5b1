#pragma once

#include "CoderTheme.h"
#include "HighligherDelegate.h"
#include "LogRecorder.h"
#include "QtPrinters.h"
#include "SQLHighlighter.h"
#include "SQLMetadataTokenizer.h"
#include "VTHighlightable.h"

#include <QList>
#include <QPlainTextDocumentLayout>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

inline void PrintTo(const VTRange& range, std::ostream* os)
{
    *os << '{' << range.location << ", " << range.length << '}';
}

// Options as the SQLite connection details make them: nested block comments, and
// [name] and `name` as quoted names.
inline SQLMetadataTokenizerOptions sqliteOptions()
{
    SQLMetadataTokenizerOptions options;
    options.setAllowNestedMultilineComments(true);
    options.setSquareBracketsQuoteIdentifiers(true);
    options.setBackquotesQuoteIdentifiers(true);
    return options;
}

// Tokens of a whole run over `text`, as the highlighter keeps them.
inline QList<VTTokenizerToken> wholeRun(const QString& text, const SQLMetadataTokenizerOptions& options)
{
    QList<VTTokenizerToken> tokens;
    SQLMetadataTokenizer tokenizer(text, options);
    for (const SQLParserStringType& token : tokenizer.allTokens())
        tokens.append(VTTokenizerToken(token.type(), token.range()));
    return tokens;
}

// "type:text" lines, so that a failing comparison shows the whole cut.
inline QStringList describe(const QList<VTTokenizerToken>& tokens, const QString& text)
{
    QStringList lines;
    for (const VTTokenizerToken& token : tokens)
        lines.append(QString::number(token.type()) + QLatin1Char(':')
                     + text.mid(token.range().location, token.range().length));
    return lines;
}

// A theme whose every colour differs, so that a colour tells what coloured a character.
inline CoderTheme::Pointer testTheme()
{
    auto theme = std::make_shared<CoderTheme>();
    theme->setDisplayName(QStringLiteral("Test"));
    theme->setPlainTextColor(QColor(0x10, 0x10, 0x10));
    theme->setCommentColor(QColor(0x00, 0x80, 0x00));
    theme->setFunctionColor(QColor(0xff, 0x25, 0x2e));
    theme->setSchemaColor(QColor(0x40, 0x40, 0x90));
    theme->setTableNameColor(QColor(0x83, 0x6c, 0x28));
    theme->setColumnNameColor(QColor(0x28, 0x6c, 0x83));
    theme->setStringColor(QColor(0xc4, 0x1a, 0x16));
    theme->setNumberColor(QColor(0xaa, 0x0d, 0x91));
    theme->setVariableColor(QColor(0xf0, 0x79, 0x0b));
    theme->setKeywordColor(QColor(0x1c, 0x00, 0xcf));
    theme->setBackgroundColor(QColor(0x1e, 0x1e, 0x1e));
    theme->setSelectionColor(QColor(0x44, 0x44, 0x44));
    return theme;
}

// A document laid out as a plain-text editor lays it out, without a view.
inline std::unique_ptr<QTextDocument> plainDocument(const QString& text = QString())
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    document->setPlainText(text);
    return document;
}

// The display-only foreground colour at a position of a document; invalid for none.
inline QColor displayColorAt(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(position);
    const int offset = position - block.position();
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (offset >= range.start && offset < range.start + range.length && range.format.hasProperty(QTextFormat::ForegroundBrush))
            return range.format.foreground().color();
    }
    return QColor();
}

inline QColor colorAt(const VTMutableAttributedString& string, qsizetype index)
{
    const QTextCharFormat format = string.attributesAtIndex(index);
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
}

// Remembers every pass the highlighter reports.
class PassRecorder : public HighligherDelegate
{
public:
    void highlighterFinishedHighlighting(VTSyntaxHighlighter*, VTRange range) override { ranges.append(range); }

    QList<VTRange> ranges;
};

// An SQL highlighter that counts the tokens it is asked to colour, by range.
class CountingSQLHighlighter : public SQLHighlighter
{
public:
    using SQLHighlighter::SQLHighlighter;

    void highlightParserStringType(const VTTokenizerToken& token, VTHighlightable& target, const CoderTheme& theme,
                                   VTRange visibleRange) override
    {
        coloured.append(token.range());
        SQLHighlighter::highlightParserStringType(token, target, theme, visibleRange);
    }

    QList<VTRange> coloured;
};
