/*
 * Scans a text once from left to right, keeping one mark for where the open word began. A symbol,
 * white space or the end of the text closes that word, and the two flags decide whether the first
 * two count. With both flags off, a text that is not empty is one word.
 */
#include "SQLWordSplitter.h"

namespace {

// Units that are words of their own.
inline bool isSymbolWord(char16_t c)
{
    switch (c) {
    case u'(': case u')': case u'*': case u'+': case u',': case u'-': case u'.':
    case u'/': case u':': case u';': case u'=': case u'[': case u'\\': case u']':
        return true;
    default:
        return false;
    }
}

inline bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

} // namespace

QList<VTRange> SQLWordSplitter::splitString(const QString& text, bool byWhiteSpace, bool andSymbols)
{
    QList<VTRange> words;
    qsizetype wordStart = VTNotFound;
    // With no word open this does nothing, so neighbouring separators make no empty words. With
    // both flags on, "a.b c" gives (0,1), (1,1), (2,1) and (4,1).
    const auto endWord = [&](qsizetype at) {
        if (wordStart != VTNotFound) {
            words.append(VTRange(wordStart, at - wordStart));
            wordStart = VTNotFound;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (andSymbols && isSymbolWord(c)) {
            endWord(i);
            words.append(VTRange(i, 1));
        } else if (byWhiteSpace && isAsciiSpace(c)) {
            endWord(i);
        } else if (wordStart == VTNotFound) {
            wordStart = i;
        }
    }
    endWord(text.size());
    return words;
}
