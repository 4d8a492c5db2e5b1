#pragma once

#include "VTTokenizerToken.h"

#include <QStringList>

// Type codes of SQL tokens. Codes 1 and 2 are comments, 3 and 4 strings; the
// statement splitter looks for delimiters in code (0) only. Code 7 is a name in square
// brackets or backquotes, where the dialect reads those as quotes (a double-quoted text
// keeps code 4: dialects read it as a name or as a string).
enum SQLParsingState : quint64 {
    SQLParsingStateUnknown = 0,
    SQLParsingStateSingleLineComment = 1,
    SQLParsingStateMultiLineComment = 2,
    SQLParsingStateSingleQuoteString = 3,
    SQLParsingStateDoubleQuoteString = 4,
    SQLParsingStateVariable = 5,
    SQLParsingStateNumeric = 6,
    SQLParsingStateQuotedIdentifier = 7,
};

// A token of the SQL tokenizer.
class SQLParserStringType : public VTTokenizerToken
{
public:
    using VTTokenizerToken::VTTokenizerToken;

    [[nodiscard]] QString typeString() const override;
    [[nodiscard]] QString description() const override;
    [[nodiscard]] bool isComment() const override;

    [[nodiscard]] bool isString() const
    {
        return type() == SQLParsingStateSingleQuoteString || type() == SQLParsingStateDoubleQuoteString;
    }

    [[nodiscard]] bool isQuotedIdentifier() const { return type() == SQLParsingStateQuotedIdentifier; }

    // The names of the SQL token types, indexed by type code.
    [[nodiscard]] static const QStringList& typeNames();
};
