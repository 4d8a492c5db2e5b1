#pragma once

#include "QtPrinters.h"
#include "SQLMetadataTokenizer.h"

#include <QString>
#include <QStringList>


// Options as the SQLite connection details make them: nested block comments, and
// [name] and `name` as quoted names.
inline SQLMetadataTokenizerOptions sqliteTokenizerOptions()
{
    SQLMetadataTokenizerOptions options;
    options.setAllowNestedMultilineComments(true);
    options.setSquareBracketsQuoteIdentifiers(true);
    options.setBackquotesQuoteIdentifiers(true);
    return options;
}

// Tokens rendered as "type:text" lines, so that a failing case shows the whole cut.
inline QStringList describeTokens(const QString& text, const SQLMetadataTokenizerOptions& options)
{
    QStringList lines;
    SQLMetadataTokenizer tokenizer(text, options);
    for (const SQLParserStringType& token : tokenizer.allTokens())
        lines.append(QString::number(token.type()) + QLatin1Char(':')
                     + text.mid(token.range().location, token.range().length));
    return lines;
}
