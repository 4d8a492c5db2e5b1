/*
 * Gives each XML token at most one foreground colour, chosen by its type, and answers whether
 * positions in the text lie in a comment or a quoted attribute value. markupTokenizer() supplies
 * the XML tokenizer. needsToExpandParserStringType() holds the rule for an unterminated token, and
 * the position test reuses it for a position at a token's end. That test reads the base class's
 * token list and text together, so both must describe the same state of the document.
 */
#include "XMLHighlighter.h"

#include "VTHighlightable.h"

#include <QTextFormat>

const VTMarkupTokenizer& XMLHighlighter::markupTokenizer() const
{
    // The tokenizer keeps no state of its own.
    static const XMLPreParser tokenizer;
    return tokenizer;
}

void XMLHighlighter::highlightParserStringType(const VTTokenizerToken& token, VTHighlightable& target,
                                               const CoderTheme& theme, VTRange visibleRange)
{
    VTRange range = token.range();
    // Narrows a local copy; for a very long token only the part being drawn reaches
    // addAttribute().
    if (!narrowToColouredPart(range, visibleRange))
        return;
    QColor color;
    switch (token.type()) {
    case XMLParsingStateMarkup:
    case XMLParsingStateElementName:
        color = theme.columnNameColor();
        break;
    case XMLParsingStateElementValue:
        color = theme.plainTextColor();
        break;
    case XMLParsingStateAttributeName:
        color = theme.keywordColor();
        break;
    case XMLParsingStateAttributeValue:
        color = theme.stringColor();
        break;
    case XMLParsingStateComment:
        color = theme.commentColor();
        break;
    // Leaving here keeps an unset QColor from being applied to types without a colour.
    default:
        return;
    }
    target.addAttribute(QTextFormat::ForegroundBrush, color, range);
}

bool XMLHighlighter::needsToExpandParserStringType(const VTTokenizerToken& token, const QString& targetString) const
{
    switch (token.type()) {
    // The shortest closed comment is "<!---->", 7 characters; in "<!--->" the final "-->" shares
    // dashes with the opening.
    case XMLParsingStateComment:
        // "<!-->" opens a comment and closes none.
        return targetString.size() < 7 || !targetString.endsWith(QLatin1String("-->"));
    case XMLParsingStateAttributeValue: {
        const QChar quote = targetString.isEmpty() ? QChar() : targetString.front();
        if (quote != u'"' && quote != u'\'')
            return false;
        // A lone quote also ends with itself, so only the size check reports it as open.
        return targetString.size() == 1 || !targetString.endsWith(quote);
    }
    default:
        return false;
    }
}

bool XMLHighlighter::arePositionsInCommentOrString(const QList<qsizetype>& positions, int* resultType,
                                                   qsizetype* firstLocation)
{
    const VTSyntaxTokenList& tokens = syntaxHighlightEntries();
    const qsizetype length = textLength();
    // The kind of the token at `index`: 1 comment, 2 quoted value, 0 anything else.
    const auto kindOf = [&](qsizetype index) {
        const quint64 type = tokens.type(index);
        if (type == XMLParsingStateComment)
            return 1;
        if (type == XMLParsingStateAttributeValue) {
            // Fetches one character, so a long value isn't copied just to learn whether it is
            // quoted.
            const QChar first = textInRange(VTRange(tokens.location(index), 1)).at(0);
            return first == u'"' || first == u'\'' ? 2 : 0;
        }
        return 0;
    };
    const auto isOpen = [&](qsizetype index) {
        const VTTokenizerToken token = tokens.token(index);
        return needsToExpandParserStringType(token, textInRange(token.range()));
    };
    const auto find = [&](qsizetype position, bool) {
        if (position <= 0 || position > length)
            return CommentOrStringAt();
        // For a value "ab" with its quotes at 10 to 14, positions 11 to 13 give kind 2. Position
        // 14 equals the end of a closed token, so the index moves on and the kind stays 0.
        // Position 10 fails the strict start comparison below.
        qsizetype index = tokens.firstEndingAtOrAfter(position);
        int kind = 0;
        if (index < tokens.size() && tokens.end(index) == position) {
            // At the end of a token: inside it only while it is still open.
            kind = kindOf(index);
            if (kind == 0 || !isOpen(index)) {
                kind = 0;
                ++index;
            }
        }
        if (kind == 0 && index < tokens.size() && tokens.location(index) < position && position < tokens.end(index))
            kind = kindOf(index);
        return CommentOrStringAt{index, kind};
    };
    return everyPositionInCommentOrString(positions, resultType, firstLocation, find);
}

bool XMLHighlighter::shouldAutoCompleteTriggerForPositions(const QList<qsizetype>&)
{
    return false;
}

QString XMLHighlighter::descriptionOfToken(const VTTokenizerToken& token) const
{
    return XMLParserStringType(token.type(), token.range()).description();
}
