#pragma once

#include "VTTokenizerToken.h"

#include <QStringList>

// Type codes of SQL tokens. Codes 1 and 2 are comments, 3 and 4 strings; the
// statement splitter looks for delimiters in code (0) only.
enum SQLParsingState : quint64 {
    SQLParsingStateUnknown = 0,
    SQLParsingStateSingleLineComment = 1,
    SQLParsingStateMultiLineComment = 2,
    SQLParsingStateSingleQuoteString = 3,
    SQLParsingStateDoubleQuoteString = 4,
    SQLParsingStateVariable = 5,
    SQLParsingStateNumeric = 6,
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

    // The names of the seven SQL token types, indexed by type code.
    [[nodiscard]] static const QStringList& typeNames();
};
