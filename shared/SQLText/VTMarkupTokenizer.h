#pragma once

#include "VTMarkupParserStringType.h"
#include "VTTokenizer.h"

#include <QChar>
#include <QList>
#include <QStringView>

#include <functional>

// The lexer behind the XML and HTML tokenizers.
//
// One pass cuts a text into markup ("<", "</", "<?", "<!", ">", "/>", "?>", "=", and in
// XML "<![CDATA[" and "]]>"), element names, character data, attribute names, attribute
// values, comments and, in HTML, the bodies of script and style elements (types as in
// XMLParserStringType and HTMLParserStringType). White space and stray characters
// inside a tag are unclassified. Tokens never have length 0 and cover the text without
// gaps. Nothing is rejected: a text that is not well formed is cut as far as it goes, a
// "<" inside a tag starts the next tag, and an unterminated comment, CDATA section,
// script body or quoted value runs to the end of the text (an XML value stops before a
// "<", which it may not hold).
//
// Where a token ends is decided by its own characters and at most the first character
// after it, or, for CDATA character data, the "]]>" after it; only a script or style
// body looks further, into the name of its end tag. So an edit can change no token that
// ends before the token in front of it; a highlighter relies on that to cut an edited
// text again from a little before the edit only.
class VTMarkupTokenizer : public VTTokenizer
{
public:
    enum class Dialect { XML, HTML };
    // Receives each token in text order; setting the flag ends the run.
    using TokenBlock = std::function<void(VTMarkupParserStringType& token, bool& stop)>;

    [[nodiscard]] Dialect dialect() const { return m_dialect; }

    // Cuts `text` from `from` on; ranges are positions in `text`. At `from` a whole run
    // over the same text must be between two tokens and in character data: at the
    // start, where a tag or a comment begins, or where endsInCharacterData says so.
    void enumerateTokens(QStringView text, qsizetype from, const TokenBlock& block) const;

    // Whether a whole run is in character data right after a token of `type` whose
    // characters are `tokenText`, `next` being the character after it (null at the end).
    [[nodiscard]] bool endsInCharacterData(quint64 type, QStringView tokenText, QChar next) const;
    // Whether the token is the "<..." that begins a tag (or a CDATA section).
    [[nodiscard]] static bool opensTag(quint64 type, QStringView tokenText);
    // Whether where a token of this type ends was decided looking past the token after
    // it: a script or style body looks for the name of its end tag.
    [[nodiscard]] static bool looksPastTheNextToken(quint64 type);
    // Whether the way a run goes on after the token follows from the token's type, its
    // characters and the characters after it alone. In XML it always does. In HTML the
    // tokens inside a tag do not: whether the text after a ">" is character data or a
    // script or style body depends on the element the tag began.
    [[nodiscard]] bool determinesWhatFollows(quint64 type, QStringView tokenText) const;

protected:
    explicit VTMarkupTokenizer(Dialect dialect)
        : m_dialect(dialect)
    {
    }

    // All tokens of `text`, as tokens of the dialect's own class.
    template <class Token>
    [[nodiscard]] QList<Token> allTokens(QStringView text) const
    {
        QList<Token> tokens;
        enumerateTokens(text, 0, [&tokens](VTMarkupParserStringType& token, bool&) {
            Token typed(token.type(), token.range());
            typed.setIsClosingElement(token.isClosingElement());
            typed.setIsCData(token.isCData());
            tokens.append(typed);
        });
        return tokens;
    }

private:
    Dialect m_dialect;
};
