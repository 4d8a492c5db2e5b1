#pragma once

#include "VTMarkupTokenizer.h"
#include "VTSyntaxHighlighter.h"

#include <QList>
#include <QString>

// What the XML and HTML highlighters share: tokenising with their dialect's markup
// tokenizer, tokenising an edited text again from the tag or comment before the edit,
// bracket matching outside comments and attribute values, and colouring a stretch of
// text on its own. The colours and the editor's comment, string and completion tests
// are the dialect's.
class VTMarkupHighlighter : public VTSyntaxHighlighter
{
    Q_OBJECT

public:
    using VTSyntaxHighlighter::VTSyntaxHighlighter;

    [[nodiscard]] QList<VTTokenizerToken> parseString(const QString& text) override;
    // Colours the tokens of the characters of `range`, cut on their own, with the
    // highlighter's theme.
    void highlightTextInString(VTHighlightable& target, VTRange range) override;
    // "(" with ")", "[" with "]", "{" with "}", and each closing bracket with its opening
    // one; brackets in comments and attribute values do not count. `text` is cut as
    // markup on its own, from character data on.
    [[nodiscard]] qsizetype findMatchingBracket(QChar bracket, const QString& text, qsizetype bracketPosition,
                                                bool searchDirectionIsRight) override;

protected:
    [[nodiscard]] virtual const VTMarkupTokenizer& markupTokenizer() const = 0;

    // Starts at the tag or comment that holds the token before `from`, in character
    // data, where the tokenizer can begin without knowing what came before.
    void enumerateTokensFromIndex(const QString& window, qsizetype windowLocation, qsizetype from,
                                  const VTTokenizerToken* previous, bool insidePrevious,
                                  const TokenBlock& block) override;
    [[nodiscard]] bool isResumableAfterToken(const VTTokenizerToken& token) const override;

private:
    // A place where a whole run over the text is in character data, at or before the
    // end of the token at `index` of the token list, which with the tokens before it
    // describes the text, and such that no token before it looked past it.
    [[nodiscard]] qsizetype characterDataBefore(qsizetype index) const;
    // The characters of a markup token; the tokenizer's tests need no others.
    [[nodiscard]] QString markupText(quint64 type, VTRange range) const;
};
