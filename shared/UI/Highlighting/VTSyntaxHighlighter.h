#pragma once

#include "CoderTheme.h"
#include "HighlightKeywordEntry.h"
#include "VTGapVector.h"
#include "VTMutableAttributedString.h"
#include "VTRange.h"
#include "VTSyntaxTokenList.h"
#include "VTTokenizerToken.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextDocument>

#include <functional>
#include <optional>

class HighligherDelegate;
class VTHighlightable;

// The incremental syntax highlighter every editor colours with; language subclasses say
// how a text is cut into tokens and how one token is coloured.
//
// Bound to an editor, it follows the edits of the editor's document and keeps a token
// list describing the whole text. After an edit only the stretch around it is cut into
// tokens again, in the context of the text before it, until the new tokens meet the
// old ones again; the rest of the list is only moved. Processing an edit never colours:
// colours are put on while the editor draws (highlightRange), as display-only formats
// of the document's layout that never enter the text, its undo stack or its modified
// flag, and every token of up to 10,000 characters is coloured once. Coloured copies of
// text (for the clipboard and for SQL in table rows) are made on request.
//
// The editor's view plugs in through QPlainTextEdit: its lastEditedRange follows
// textEdited(), its caret takes insertionPointColor(), and its paint code calls
// highlightRange() for the part it is about to draw. Main thread only.
class VTSyntaxHighlighter : public QObject
{
    Q_OBJECT

public:
    // Longer texts are not tokenised and show in the plain text colour.
    static constexpr qsizetype MaximumTokenizedLength = 10'000'000;
    // Longer tokens are coloured on every draw, and then only where they are drawn.
    static constexpr qsizetype LongestTokenColouredOnce = 10'000;
    static constexpr double SlowDeltaPassSeconds = 0.3;
    static constexpr double SlowExtensionSeconds = 0.2;

    using TokenBlock = std::function<void(const VTTokenizerToken& token, bool& stop)>;

    // A highlighter without an editor: it serves only highlightString().
    explicit VTSyntaxHighlighter(QObject* parent = nullptr);
    // Bound to an editor: follows the edits of its document and styles the view with the
    // theme. Nothing is tokenised until the first edit or invalidateAllSyntax().
    explicit VTSyntaxHighlighter(QPlainTextEdit* textView, QObject* parent = nullptr);
    // Bound to a document that no view shows.
    explicit VTSyntaxHighlighter(QTextDocument* document, QObject* parent = nullptr);
    ~VTSyntaxHighlighter() override;

    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    // Switched on, the whole text is tokenised again; switched off, the display colours
    // are removed and the text shows in the plain text colour.
    void setEnabled(bool enabled);
    [[nodiscard]] const CoderTheme::Pointer& theme() const { return m_theme; }
    // Styles the bound view (font, background, selection, caret) with the theme. Does
    // not colour again: the caller re-highlights the view afterwards.
    void setTheme(const CoderTheme::Pointer& theme);
    [[nodiscard]] bool isDebugEnabled() const { return m_debugEnabled; }
    // Shows the range tokenised last with a faint background; tokenises everything again.
    void setDebugEnabled(bool enabled);
    // Drops every token and tokenises the whole text again.
    void invalidateAllSyntax();
    // Hook for subclasses that colour words; does nothing here.
    virtual void updateKeywordCache(const QStringList& keywords, const QStringList& functions);
    // A coloured copy of part of the text, with the text's own formats (its font); every
    // token that meets the range is coloured, whether or not it was drawn.
    [[nodiscard]] VTMutableAttributedString highlightedAttributedStringForRange(VTRange range);

    // The language's side. Each raises "You must override <operation> in a subclass"
    // here.
    // All tokens of a whole text, their ranges relative to it.
    [[nodiscard]] virtual QList<VTTokenizerToken> parseString(const QString& text);
    virtual void highlightTextInString(VTHighlightable& target, VTRange range);
    // Position in `text` of the bracket matching `bracket`, or VTNotFound; `text` is only
    // the part to search (right of an opening bracket, left of a closing one).
    [[nodiscard]] virtual qsizetype findMatchingBracket(QChar bracket, const QString& text, qsizetype bracketPosition,
                                                        bool searchDirectionIsRight);
    [[nodiscard]] virtual bool shouldAutoCompleteTriggerForPositions(const QList<qsizetype>& positions);
    // Whether every position lies in a comment or a string of the token list. The kinds
    // found are or-ed into `resultType` (1 comment, 2 string); `firstLocation` gets the
    // start of the first such token.
    [[nodiscard]] virtual bool arePositionsInCommentOrString(const QList<qsizetype>& positions, int* resultType,
                                                             qsizetype* firstLocation);
    // Colours one token on the target; `visibleRange` is the range being drawn.
    virtual void highlightParserStringType(const VTTokenizerToken& token, VTHighlightable& target,
                                           const CoderTheme& theme, VTRange visibleRange);
    // Whether the token, whose own text is `targetString`, is an unterminated string or
    // comment, so that what follows it must be tokenised again.
    [[nodiscard]] virtual bool needsToExpandParserStringType(const VTTokenizerToken& token,
                                                             const QString& targetString) const;

    // An edit of the bound document: connected to its contentsChange signal. Changes of
    // formats alone are ignored.
    void textStorageDidProcessEditing(int position, int charsRemoved, int charsAdded);

    // A coloured copy of any string with the given theme; needs no editor.
    [[nodiscard]] VTMutableAttributedString highlightString(const QString& string, const CoderTheme& theme);

    // Colours on screen the tokens that meet a range the view is about to draw.
    void highlightRange(VTRange range);
    // Colours the tokens that meet `range` on `target`; with `usingCache` a token of up to
    // 10,000 characters is coloured only if it was not coloured on screen before.
    void highlightRange(VTRange range, VTHighlightable& target, bool usingCache);
    // Colours the tokens at [first, first + count) of the token list.
    void highlightStringTypes(qsizetype first, qsizetype count, VTHighlightable& target, VTRange targetRange,
                              bool usingCache);

    [[nodiscard]] HighligherDelegate* delegate() const { return m_delegate; }
    void setDelegate(HighligherDelegate* delegate) { m_delegate = delegate; }
    // Word colours of a subclass; none until a subclass builds them.
    [[nodiscard]] const std::optional<QList<HighlightKeywordEntry>>& keywordCache() const { return m_keywordCache; }
    void setKeywordCache(const std::optional<QList<HighlightKeywordEntry>>& cache) { m_keywordCache = cache; }
    // The token list with, per token, whether it has been coloured on screen.
    [[nodiscard]] const VTSyntaxTokenList& syntaxHighlightEntries() const { return m_entries; }
    void setSyntaxHighlightEntries(const QList<VTTokenizerToken>& tokens) { m_entries.assign(tokens); }
    [[nodiscard]] qsizetype lastStringLength() const { return m_lastStringLength; }
    void setLastStringLength(qsizetype length) { m_lastStringLength = length; }
    [[nodiscard]] QPlainTextEdit* internalTextView() const { return m_textView; }
    [[nodiscard]] QTextDocument* textDocument() const { return m_document; }
    [[nodiscard]] VTRange debugDeltaRange() const { return m_debugDeltaRange; }
    [[nodiscard]] const QColor& debugHighlightColor() const { return m_debugHighlightColor; }
    // The caret colour of the last theme: the inverse of its background.
    [[nodiscard]] const QColor& insertionPointColor() const { return m_insertionPointColor; }

    // The bound document's text as the highlighter last saw it ("\n" for line breaks).
    [[nodiscard]] qsizetype textLength() const { return m_text.size(); }
    [[nodiscard]] QString text() const { return textInRange(VTRange(0, m_text.size())); }
    [[nodiscard]] QString textInRange(VTRange range) const;

signals:
    // Every edit of characters, with the edited range of the new text; the view keeps it
    // as its lastEditedRange.
    void textEdited(VTRange editedRange);
    void insertionPointColorChanged(const QColor& color);

protected:
    // Tokens of the text from `from` on, as a whole run over the text would deliver
    // them, handed to `block` until it stops; positions are those of the whole text.
    // `window` holds the characters from `windowLocation` on, one before `from` at least.
    // With `insidePrevious`, `from` lies inside `previous`, a token of a whole run over
    // the same characters that canResumeInside() allowed to resume in; otherwise `from`
    // is where `previous` (none at the start) ended and the next token began. A language
    // whose tokenizer can resume overrides this; here the rest of the window is
    // tokenised on its own.
    virtual void enumerateTokensFromIndex(const QString& window, qsizetype windowLocation, qsizetype from,
                                          const VTTokenizerToken* previous, bool insidePrevious,
                                          const TokenBlock& block);
    // Whether the tokenizer can resume before the character at `position`, strictly
    // inside `token`, knowing only the token's type and start. Then an edit inside a
    // long token, and the search for the old tokens after it, cost no more than in a
    // short one. None can here.
    [[nodiscard]] virtual bool canResumeInside(const VTTokenizerToken& token, qsizetype position) const;
    // Whether a run goes on after `token` the same way whenever the token and the
    // characters after it are the same: only at such a token may the new tokens of an
    // edit meet the old ones again. Always so here; a language whose state after a token
    // can also depend on what came before it says no for such tokens.
    [[nodiscard]] virtual bool isResumableAfterToken(const VTTokenizerToken& token) const;
    // A token as log lines show it.
    [[nodiscard]] virtual QString descriptionOfToken(const VTTokenizerToken& token) const;

    // Narrows `range`, a token's, to the part coloured now: a token longer than
    // LongestTokenColouredOnce is coloured on every draw, so only where it is drawn.
    // False when none of it is drawn.
    [[nodiscard]] static bool narrowToColouredPart(VTRange& range, VTRange visibleRange);

    // What the languages' bracket matching shares.
    // The partner of a bracket: "(" with ")", "[" with "]", "{" with "}" and each closing
    // bracket with its opening one; a null character for anything else.
    [[nodiscard]] static QChar bracketPartner(QChar bracket);
    // Index in `text` of the `partner` that matches `bracket`, searching the tokens of
    // `text` from its start to the right or from its end to the left; the characters of a
    // token for which `skip` holds (a comment, a string) do not count.
    template <typename Token, typename Skip>
    [[nodiscard]] static qsizetype findBracketPartnerInTokens(const QString& text, const QList<Token>& tokens,
                                                             bool searchRight, QChar bracket, QChar partner,
                                                             Skip skip)
    {
        qsizetype depth = 1;
        const qsizetype count = tokens.size();
        for (qsizetype t = 0; t < count; ++t) {
            const Token& token = tokens.at(searchRight ? t : count - 1 - t);
            if (skip(token))
                continue;
            const VTRange range = token.range();
            for (qsizetype k = 0; k < range.length; ++k) {
                const qsizetype index = searchRight ? range.location + k : range.end() - 1 - k;
                const QChar c = text.at(index);
                if (c == bracket)
                    ++depth;
                else if (c == partner && --depth == 0)
                    return index;
            }
        }
        return VTNotFound;
    }

    // What the languages' arePositionsInCommentOrString share.
    // The comment or string a position stands in: its index in the token list and its
    // kind (1 comment, 2 string); kind 0 when the position is in neither.
    struct CommentOrStringAt
    {
        qsizetype index = -1;
        int kind = 0;
    };
    using CommentOrStringFinder = std::function<CommentOrStringAt(qsizetype position, bool onlyPosition)>;
    // `firstLocation` starts as VTNotFound; without tokens or text the answer is no.
    // Otherwise each distinct position, in order, must be found in a comment or string by
    // `find`, which is told whether it is the only position; the kinds found are or-ed
    // into `resultType` and `firstLocation` gets the start of the first token found.
    [[nodiscard]] bool everyPositionInCommentOrString(const QList<qsizetype>& positions, int* resultType,
                                                      qsizetype* firstLocation,
                                                      const CommentOrStringFinder& find) const;

    // The steps of processing an edit, each on the highlighter's own token list.
    // Moves the tokens after the edit by `textAddedLength`; the anchor at `index` takes
    // up the change. Answers whether the anchor is still in the list.
    bool updateTextHighlightRanges(qsizetype index, qsizetype textAddedLength, VTRange editedRange);
    void removeOldHighlightEntries(qsizetype firstEntryIndex, qsizetype count);
    void processDeltaHighlight(VTRange editedRange, bool* extendedHighlight, qsizetype* processedLength);
    // Tokenises again from `restart`, the end of the token before `firstEntryIndex` or a
    // place inside it (`insidePrevious`), until the new tokens meet the old ones again.
    // `deltaRange` is the piece around the edit that the tokens next to it span.
    void processDeltaInRange(VTRange deltaRange, qsizetype firstEntryIndex, qsizetype restart,
                             const std::optional<VTTokenizerToken>& previous, bool insidePrevious, qsizetype editEnd,
                             bool* extendedHighlight, qsizetype* processedLength);
    void processText(VTRange range);
    // The first token holding, starting at or ending at `position`; -1 for none.
    [[nodiscard]] qsizetype findParserWithRange(qsizetype position) const;

private:
    void bindDocument(QTextDocument* document);
    void editedCharacters(VTRange editedRange, qsizetype charsRemoved);
    void tokenizeWholeText();
    void clearDisplayColors(VTRange range);
    void forgetColoursOfEditedBlocks(VTRange editedRange);
    [[nodiscard]] QString documentText(qsizetype position, qsizetype length) const;
    [[nodiscard]] bool isOverLimit() const { return m_text.size() > MaximumTokenizedLength; }

    QPointer<QPlainTextEdit> m_textView;
    QPointer<QTextDocument> m_document;
    bool m_enabled = true;
    CoderTheme::Pointer m_theme;
    VTSyntaxTokenList m_entries;
    qsizetype m_lastStringLength = 0;
    QColor m_debugHighlightColor;
    VTRange m_debugDeltaRange = VTRange(VTNotFound, VTNotFound);
    bool m_debugEnabled = false;
    HighligherDelegate* m_delegate = nullptr;
    std::optional<QList<HighlightKeywordEntry>> m_keywordCache;
    QColor m_insertionPointColor;
    // The document's text, kept in step with its edits so that an edit costs the same in
    // a long text as in a short one.
    VTGapVector<char16_t> m_text;
    // Over the size limit the text shows plain; coming back under it tokenises it anew.
    bool m_showingPlainOverLimit = false;
};
