/*
 * Cuts XML or HTML text into tokens with a small state machine: one position runs through the
 * text, and a mode says how the character there is read. An opener leads through the tag name into
 * the tag, and the tag's end leads back to character data or, in HTML, into a script or style
 * body. All state of a run is local to it, so runs do not affect each other. The queries after it
 * judge a finished token without that state, to tell where a new run may begin, so they have to
 * agree with the mode changes made here.
 */
#include "VTMarkupTokenizer.h"

#include "HTMLParserStringType.h"
#include "VTAssert.h"
#include "XMLParserStringType.h"

namespace {

// Character classes apply to ASCII only; every unit above it may be part of a name, as
// the letters of other scripts are.
inline bool isMarkupSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

inline bool isNameStart(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 128;
}

inline bool isNameUnit(char16_t c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

inline bool isQuote(char16_t c)
{
    return c == u'"' || c == u'\'';
}

// `word` is lower-case ASCII.
bool matchesIgnoringCase(const char16_t* s, qsizetype n, qsizetype at, QLatin1StringView word)
{
    if (at + word.size() > n)
        return false;
    for (qsizetype k = 0; k < word.size(); ++k) {
        const char16_t c = s[at + k];
        // Setting bit 0x20 turns an ASCII capital into its small letter, "S" (0x53) into "s"
        // (0x73). This is exact for letters only, so `word` must hold nothing else.
        if (c >= 128 || char16_t(c | 0x20) != char16_t(word[k].unicode()))
            return false;
    }
    return true;
}

const QLatin1StringView CDataStart("<![CDATA[");

} // namespace

void VTMarkupTokenizer::enumerateTokens(QStringView text, qsizetype from, const TokenBlock& block) const
{
    VT_ASSERT(from >= 0 && from <= text.size(), QStringLiteral("Start index %1 is out of the text").arg(from));
    const char16_t* const s = text.utf16();
    const qsizetype n = text.size();
    const bool html = m_dialect == Dialect::HTML;

    // TagName and AfterEquals last for one turn of the loop and then give way to InTag; the other
    // modes hold until their closing characters are met.
    enum class Mode { CharacterData, CData, TagName, InTag, AfterEquals, RawText };
    Mode mode = Mode::CharacterData;
    // Of the tag being read: whether it is an end tag, and whether it began with a plain
    // "<", so that its name may open a script or style body.
    bool closing = false;
    bool startTag = false;
    // The body type the start tag being read opens in HTML (script or style), else 0.
    quint64 rawType = 0;
    bool stop = false;
    qsizetype i = from;

    // The token begins at `i`, and `i` then moves to its end, so callers must pass an `end` beyond
    // `i`. `closing` stays set until the next opener, which is why `inTag` is needed: text and
    // comments after an end tag must not be marked as part of it.
    const auto addToken = [&](quint64 type, qsizetype end, bool inTag, bool cdata = false) {
        VTMarkupParserStringType token(type, VTRange(i, end - i));
        token.setIsClosingElement(inTag && closing);
        token.setIsCData(cdata);
        block(token, stop);
        i = end;
    };

    // Either prefix of "<!--" and, in XML, of "<![CDATA[" is markup of its own until the
    // whole opener is there, so that no "<" waits for more than one character.
    const auto readOpener = [&]() {
        // A "<" may cut off an unfinished tag, so whatever that tag left behind is cleared before
        // the new one is read.
        closing = false;
        startTag = false;
        rawType = 0;
        const char16_t next = i + 1 < n ? s[i + 1] : 0;
        if (next == u'!') {
            const char16_t third = i + 2 < n ? s[i + 2] : 0;
            if (third == u'-') {
                // For "<!-->" at 0, HTML searches from 2, finds "-->" there and ends the comment
                // at 5. XML searches from 4 and so needs a later "-->".
                if (i + 3 < n && s[i + 3] == u'-') {
                    // HTML counts "<!-->" and "<!--->" as whole comments; XML does not.
                    const qsizetype close = text.indexOf(u"-->", i + (html ? 2 : 4));
                    mode = Mode::CharacterData;
                    addToken(XMLParsingStateComment, close < 0 ? n : close + 3, false);
                    return;
                }
                mode = Mode::TagName;
                addToken(XMLParsingStateMarkup, i + 3, true);
                return;
            }
            if (!html && third == u'[') {
                // The first three characters are known to match, so counting starts at 3. "<![CDx"
                // matches 5 characters: "<![CD" becomes markup and "x" is then read as an element
                // name.
                qsizetype matched = 3;
                while (matched < CDataStart.size() && i + matched < n
                       && s[i + matched] == char16_t(CDataStart[matched].unicode()))
                    ++matched;
                mode = matched == CDataStart.size() ? Mode::CData : Mode::TagName;
                addToken(XMLParsingStateMarkup, i + matched, true);
                return;
            }
            mode = Mode::TagName;
            addToken(XMLParsingStateMarkup, i + 2, true);
            return;
        }
        mode = Mode::TagName;
        if (next == u'/' || next == u'?') {
            closing = next == u'/';
            addToken(XMLParsingStateMarkup, i + 2, true);
            return;
        }
        startTag = true;
        addToken(XMLParsingStateMarkup, i + 1, true);
    };

    // Each turn either cuts a token or changes only the mode and looks at the same character
    // again. A turn of the second kind is followed by one that cuts a token, so the loop always
    // ends.
    while (i < n && !stop) {
        switch (mode) {
        case Mode::CharacterData: {
            if (s[i] == u'<') {
                readOpener();
                break;
            }
            qsizetype j = i;
            while (j < n && s[j] != u'<')
                ++j;
            addToken(XMLParsingStateElementValue, j, false);
            break;
        }
        case Mode::CData: {
            // A section takes two turns, one for its text and one for the "]]>". When the section
            // is empty, "]]>" is found at `i` at once and no text token of length 0 is made.
            const qsizetype close = text.indexOf(u"]]>", i);
            if (close == i) {
                mode = Mode::CharacterData;
                addToken(XMLParsingStateMarkup, i + 3, false);
            } else {
                addToken(XMLParsingStateElementValue, close < 0 ? n : close, false, true);
            }
            break;
        }
        case Mode::RawText: {
            const QLatin1StringView endTag(rawType == HTMLParsingStateJavascript ? "script" : "style");
            qsizetype j = i;
            // A "<" within the body, as in "a < b", does not end it; only "</" followed by the
            // name of the opening element does.
            while (j < n && !(s[j] == u'<' && j + 1 < n && s[j + 1] == u'/' && matchesIgnoringCase(s, n, j + 2, endTag)))
                ++j;
            // Character data begins at that "<", so the next turn reads it as an ordinary opener,
            // which also clears `rawType`.
            if (j == i)
                mode = Mode::CharacterData; // the end tag
            else
                addToken(rawType, j, false);
            break;
        }
        case Mode::TagName: {
            mode = Mode::InTag;
            // Without a name the character is left to InTag. In "< a" the space becomes an
            // unclassified token and "a" an attribute name.
            if (!isNameStart(s[i]))
                break;
            qsizetype j = i + 1;
            while (j < n && isNameUnit(s[j]))
                ++j;
            if (html && startTag) {
                // The length is compared too, because matchesIgnoringCase looks at a prefix only:
                // "scripts" has 7 characters and opens no body.
                const qsizetype length = j - i;
                if (length == 6 && matchesIgnoringCase(s, n, i, QLatin1StringView("script")))
                    rawType = HTMLParsingStateJavascript;
                else if (length == 5 && matchesIgnoringCase(s, n, i, QLatin1StringView("style")))
                    rawType = HTMLParsingStateCSS;
            }
            addToken(XMLParsingStateElementName, j, true);
            break;
        }
        case Mode::AfterEquals: {
            const char16_t c = s[i];
            mode = Mode::InTag;
            // These characters are not consumed here; InTag reads them as a quoted value, white
            // space, the end of the tag or the next opener.
            if (isQuote(c) || isMarkupSpace(c) || c == u'>' || c == u'<')
                break;
            // An unquoted value, up to white space or the end of the tag.
            qsizetype j = i;
            // A "/" ends the value only in front of ">": in "href=a/b/>" the value is "a/b" and
            // "/>" remains for the next turn. In "href=/>" nothing is left for a value, hence the
            // test for an empty one.
            while (j < n && !isMarkupSpace(s[j]) && s[j] != u'>' && s[j] != u'<'
                   && !(s[j] == u'/' && j + 1 < n && s[j + 1] == u'>'))
                ++j;
            if (j > i)
                addToken(XMLParsingStateAttributeValue, j, true);
            break;
        }
        case Mode::InTag: {
            const char16_t c = s[i];
            const char16_t next = i + 1 < n ? s[i + 1] : 0;
            if (c == u'<') {
                readOpener();
            } else if (c == u'>') {
                // An end tag never opens a body. A tag closed by "/>" does not either, since the
                // branch below goes straight to character data.
                mode = (html && !closing && rawType != 0) ? Mode::RawText : Mode::CharacterData;
                addToken(XMLParsingStateMarkup, i + 1, true);
            } else if ((c == u'/' || c == u'?') && next == u'>') {
                mode = Mode::CharacterData;
                addToken(XMLParsingStateMarkup, i + 2, true);
            } else if (c == u'=') {
                mode = Mode::AfterEquals;
                addToken(XMLParsingStateMarkup, i + 1, true);
            } else if (isQuote(c)) {
                qsizetype j = i + 1;
                while (j < n && s[j] != c && (html || s[j] != u'<'))
                    ++j;
                // The closing quote belongs to the value. Where the scan stopped at a "<" or at
                // the end of the text, there is none to include.
                addToken(XMLParsingStateAttributeValue, j < n && s[j] == c ? j + 1 : j, true);
            } else if (isNameStart(c)) {
                qsizetype j = i + 1;
                while (j < n && isNameUnit(s[j]))
                    ++j;
                addToken(XMLParsingStateAttributeName, j, true);
            } else if (c == u'/' || c == u'?') {
                // One character at a time, so that in "//>" the second slash can still form "/>".
                addToken(XMLParsingStateUnknown, i + 1, true);
            } else {
                // The run stops before every character that another branch handles, and starting
                // at `i + 1` keeps it from being empty.
                qsizetype j = i + 1;
                while (j < n && !isNameStart(s[j]) && !isQuote(s[j]) && s[j] != u'=' && s[j] != u'>'
                       && s[j] != u'/' && s[j] != u'?' && s[j] != u'<')
                    ++j;
                addToken(XMLParsingStateUnknown, j, true);
            }
            break;
        }
        }
    }
}

bool VTMarkupTokenizer::endsInCharacterData(quint64 type, QStringView tokenText, QChar next) const
{
    switch (type) {
    case XMLParsingStateComment:
        return true;
    // Plain character data runs up to a "<" or the end of the text, so a "]" right after the token
    // can only belong to the "]]>" of a section.
    case XMLParsingStateElementValue:
        // Character data of a CDATA section ends only before its "]]>".
        return m_dialect == Dialect::HTML || next != u']';
    case XMLParsingStateMarkup:
        // After the ">" of an HTML start tag may come a script or style body.
        return tokenText.endsWith(u'>') && (m_dialect == Dialect::XML || tokenText != u">");
    default:
        return false;
    }
}

bool VTMarkupTokenizer::opensTag(quint64 type, QStringView tokenText)
{
    return type == XMLParsingStateMarkup && tokenText.startsWith(u'<');
}

bool VTMarkupTokenizer::looksPastTheNextToken(quint64 type)
{
    return type == HTMLParsingStateJavascript || type == HTMLParsingStateCSS;
}

bool VTMarkupTokenizer::determinesWhatFollows(quint64 type, QStringView tokenText) const
{
    if (m_dialect == Dialect::XML)
        return true;
    switch (type) {
    case HTMLParsingStateElementValue:
    case HTMLParsingStateComment:
    case HTMLParsingStateJavascript:
    case HTMLParsingStateCSS:
        return true;
    case HTMLParsingStateMarkup:
        // An opener resets what is known of the tag, and "/>" and "?>" lead to character data
        // whatever the tag was. After a name, a value, "=" or ">" the run still depends on the
        // element name read earlier.
        return opensTag(type, tokenText) || tokenText == u"/>" || tokenText == u"?>";
    default:
        return false;
    }
}
