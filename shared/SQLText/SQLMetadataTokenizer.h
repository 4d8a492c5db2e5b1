#pragma once

#include "SQLMetadataTokenizerOptions.h"
#include "SQLParserStringType.h"
#include "VTTokenizer.h"

#include <QList>
#include <QString>

#include <functional>

// The one SQL lexer of the editor: cuts a text into code, comment, string, variable,
// number and (where the dialect has them) bracketed or backquoted name tokens in a
// single pass. Tokens never have length 0 and, unless the run
// is stopped, cover the whole text without gaps.
class SQLMetadataTokenizer : public VTTokenizer
{
public:
    // Receives each token in text order; setting the flag ends the run.
    using TokenBlock = std::function<void(SQLParserStringType& token, bool& stop)>;

    // Keeps a copy of the options; options that are already cancelled are a
    // programming error.
    SQLMetadataTokenizer(const QString& string, const SQLMetadataTokenizerOptions& options);

    [[nodiscard]] const QString& stringToParse() const { return m_string; }
    [[nodiscard]] const SQLMetadataTokenizerOptions& tokenizerOptions() const { return m_options; }

    // Stopping through the block cancels this tokenizer's copy of the options for
    // good: a later enumeration delivers nothing.
    void enumerateTokensWithBlock(const TokenBlock& block);
    // Resumes a run at `index` the way a whole run over the same characters goes on
    // there, so that an edited text can be tokenised again from the edit on alone.
    // `openType` is the type of the token open before the character at `index` and
    // `openTokenStart` where it began: at a boundary after a code, number or variable
    // token that token (it may grow once the characters after it change), after a string,
    // a comment or a quoted name code from `index` itself; inside a code token, a line comment or a
    // string (without backslash escapes) that token. `hexNumber` says whether an open
    // number is hexadecimal. Block comments cannot be resumed inside: their nesting
    // depth is not known there; nor can bracketed or backquoted names, whose closing
    // character depends on their first. Only the start of the open token is needed, not its
    // characters, so `openTokenStart` may lie before the string; the characters before
    // `index` are context only.
    void enumerateTokensFromIndex(qsizetype index, quint64 openType, qsizetype openTokenStart, bool hexNumber,
                                  const TokenBlock& block);
    [[nodiscard]] QList<SQLParserStringType> allTokens();

    // The type code of a type name (exact match), 0 for any other text.
    [[nodiscard]] static quint64 typeFromString(const QString& typeName);

private:
    void run(qsizetype start, quint64 openType, qsizetype openTokenStart, bool hexNumber, const TokenBlock& block);

    QString m_string;
    SQLMetadataTokenizerOptions m_options;
};
