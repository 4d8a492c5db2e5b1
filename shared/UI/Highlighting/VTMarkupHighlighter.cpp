/*
 * Colours markup text from the tokens of markupTokenizer() and finds where tokenising can restart
 * after an edit. parseString gathers the tokens of a whole text, for colouring a range and for
 * bracket search. enumerateTokensFromIndex instead steps back from the token before the edit,
 * through characterDataBefore, to a place where the tokenizer can begin afresh, and reports the
 * tokens from there in document positions.
 */
#include "VTMarkupHighlighter.h"

#include "VTHighlightable.h"
#include "XMLParserStringType.h"

QList<VTTokenizerToken> VTMarkupHighlighter::parseString(const QString& text)
{
    QList<VTTokenizerToken> tokens;
    markupTokenizer().enumerateTokens(text, 0, [&tokens](VTMarkupParserStringType& token, bool&) {
        tokens.append(VTTokenizerToken(token.type(), token.range()));
    });
    return tokens;
}

void VTMarkupHighlighter::highlightTextInString(VTHighlightable& target, VTRange range)
{
    if (!theme() || range.location == VTNotFound)
        return;
    // Clamped to the target, so a range reaching past its end colours only what exists.
    range = range.intersection(VTRange(0, target.length()));
    if (range.length == 0)
        return;
    for (const VTTokenizerToken& token : parseString(target.substringWithRange(range))) {
        // Tokens count from the start of the substring: one at 3 in a range that starts at 20
        // belongs at 23 in the target.
        const VTRange moved(token.range().location + range.location, token.range().length);
        highlightParserStringType(VTTokenizerToken(token.type(), moved), target, *theme(), range);
    }
}

qsizetype VTMarkupHighlighter::findMatchingBracket(QChar bracket, const QString& text, qsizetype,
                                                   bool searchDirectionIsRight)
{
    // A character without a partner returns VTNotFound before the text is tokenised.
    const QChar partner = bracketPartner(bracket);
    if (partner.isNull())
        return VTNotFound;
    return findBracketPartnerInTokens(text, parseString(text), searchDirectionIsRight, bracket, partner,
                                      [](const VTTokenizerToken& token) {
                                          return token.type() == XMLParsingStateComment
                                              || token.type() == XMLParsingStateAttributeValue;
                                      });
}

void VTMarkupHighlighter::enumerateTokensFromIndex(const QString& window, qsizetype windowLocation, qsizetype from,
                                                   const VTTokenizerToken* previous, bool,
                                                   const TokenBlock& block)
{
    // The markup tokenizers never resume inside a token, so `previous` has ended at `from`.
    qsizetype restart = 0;
    if (previous) {
        const VTSyntaxTokenList& tokens = syntaxHighlightEntries();
        // The + 1 passes over a neighbour that ends where `previous` starts: for a token from 10
        // to 15 the search asks for 11, which a token ending at 10 does not reach.
        const qsizetype index = tokens.firstEndingAtOrAfter(previous->range().location + 1);
        // The token before the edit is in the list; should it not be, only a run from the
        // start is sure to be right.
        if (index < tokens.size() && tokens.range(index) == previous->range() && tokens.type(index) == previous->type())
            restart = std::min(characterDataBefore(index), from);
    }
    const qsizetype windowEnd = windowLocation + window.size();
    // The restart may lie before the window. With a window from 100 to 150, a restart at 120 drops
    // its first 20 characters, while one at 80 reads the 70 characters from 80 to 150.
    const QString text = restart >= windowLocation ? window.sliced(restart - windowLocation)
                                                   : textInRange(VTRange(restart, windowEnd - restart));
    markupTokenizer().enumerateTokens(text, 0, [&block, restart](VTMarkupParserStringType& token, bool& stop) {
        block(VTTokenizerToken(token.type(), VTRange(token.range().location + restart, token.range().length)), stop);
    });
}

qsizetype VTMarkupHighlighter::characterDataBefore(qsizetype index) const
{
    const VTSyntaxTokenList& tokens = syntaxHighlightEntries();
    const VTMarkupTokenizer& tokenizer = markupTokenizer();
    // Walks back to the nearest usable place: the start of an opening tag, so that the tag is read
    // again, or the end of a token that leaves the tokenizer in character data.
    for (qsizetype k = index; k >= 0; --k) {
        const quint64 type = tokens.type(k);
        const VTRange range = tokens.range(k);
        const QString text = markupText(type, range);
        // A body before the tag may end elsewhere once the tag's name changes.
        if (VTMarkupTokenizer::opensTag(type, text)
            && (k == 0 || !VTMarkupTokenizer::looksPastTheNextToken(tokens.type(k - 1))))
            return range.location;
        // Stays a null character when the token ends the text.
        const QChar next = range.end() < textLength() ? textInRange(VTRange(range.end(), 1)).at(0) : QChar();
        if (tokenizer.endsInCharacterData(type, text, next))
            return range.end();
    }
    return 0;
}

bool VTMarkupHighlighter::isResumableAfterToken(const VTTokenizerToken& token) const
{
    return markupTokenizer().determinesWhatFollows(token.type(), markupText(token.type(), token.range()));
}

QString VTMarkupHighlighter::markupText(quint64 type, VTRange range) const
{
    // Only markup tokens have their text read; the other types are judged by type alone.
    return type == XMLParsingStateMarkup ? textInRange(range) : QString();
}
