#pragma once

#include "VTMarkupHighlighter.h"
#include "XMLPreParser.h"

// XML syntax highlighting, as the result grid's XML cell editor shows XML values.
//
// Markup and element names take the theme's column-name colour, attribute names its
// keyword colour, attribute values its string colour, comments its comment colour and
// character data its plain text colour; unclassified text keeps the editor's own
// colour. For the editor, comments and quoted attribute values are its comments and
// strings; completion, which offers SQL names, never opens.
class XMLHighlighter : public VTMarkupHighlighter
{
    Q_OBJECT

public:
    // Without an editor, bound to an editor, or bound to a document no view shows.
    using VTMarkupHighlighter::VTMarkupHighlighter;

    // A token of more than 10,000 characters (a long CDATA section) is coloured only
    // where it is drawn.
    void highlightParserStringType(const VTTokenizerToken& token, VTHighlightable& target, const CoderTheme& theme,
                                   VTRange visibleRange) override;
    // A comment without its "-->", and a quoted attribute value without its closing
    // quote (a lone quote is open).
    [[nodiscard]] bool needsToExpandParserStringType(const VTTokenizerToken& token,
                                                     const QString& targetString) const override;
    // Whether every position lies in a comment (kind 1) or a quoted attribute value
    // (kind 2): after its first character and before its end, or at its end when it is
    // open. `firstLocation` gets the start of the first such token (for a value, its
    // opening quote).
    [[nodiscard]] bool arePositionsInCommentOrString(const QList<qsizetype>& positions, int* resultType,
                                                     qsizetype* firstLocation) override;
    // No: the completion sources know SQL, not XML.
    [[nodiscard]] bool shouldAutoCompleteTriggerForPositions(const QList<qsizetype>& positions) override;

protected:
    [[nodiscard]] const VTMarkupTokenizer& markupTokenizer() const override;
    [[nodiscard]] QString descriptionOfToken(const VTTokenizerToken& token) const override;
};
