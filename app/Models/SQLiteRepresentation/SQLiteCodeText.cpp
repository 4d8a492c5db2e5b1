/*
 * Reduces a statement to two texts in a single tokenizer pass, blanking comments and emptying
 * string literals so that pattern searches see code alone. The two differ just at quoted
 * identifiers, so a position in one need not fit the other.
 */
#include "SQLiteCodeText.h"

#include "SQLMetadataTokenizer.h"
#include "SQLMetadataTokenizerOptions.h"

SQLiteCodeText SQLiteCodeText::fromSQL(const QString& sql)
{
    SQLMetadataTokenizerOptions options;
    options.setHashMarksAreComments(false);
    options.setAllowNestedMultilineComments(false);
    // A quote inside [name] or `name` opens no string, as in SQLite.
    options.setSquareBracketsQuoteIdentifiers(true);
    options.setBackquotesQuoteIdentifiers(true);
    SQLMetadataTokenizer tokenizer(sql, options);
    SQLiteCodeText code;
    code.m_text.reserve(sql.size());
    code.m_textWithoutIdentifiers.reserve(sql.size());
    tokenizer.enumerateTokensWithBlock([&](SQLParserStringType& token, bool&) {
        const QStringView piece = QStringView(sql).sliced(token.range().location, token.range().length);
        if (token.isComment()) {
            code.m_text += QLatin1Char(' ');
            code.m_textWithoutIdentifiers += QLatin1Char(' ');
        } else if (token.type() == SQLParsingStateSingleQuoteString) {
            code.m_text += QStringLiteral("''");
            code.m_textWithoutIdentifiers += QStringLiteral("''");
        } else if (token.type() == SQLParsingStateDoubleQuoteString || token.isQuotedIdentifier()) {
            code.m_text += piece;
            code.m_textWithoutIdentifiers += QStringLiteral("\"\"");
        } else {
            // The offset builds on the text written so far, so it is taken before piece is
            // appended. In CREATE TABLE "a(b" (x) the quoted parenthesis goes to the branch above
            // and is not counted.
            if (code.m_columnListStart < 0) {
                const qsizetype open = piece.indexOf(QLatin1Char('('));
                if (open >= 0)
                    code.m_columnListStart = code.m_text.size() + open;
            }
            code.m_text += piece;
            code.m_textWithoutIdentifiers += piece;
        }
    });
    return code;
}

QString SQLiteCodeText::withoutCommentsAndStrings(const QString& sql)
{
    return fromSQL(sql).text();
}
