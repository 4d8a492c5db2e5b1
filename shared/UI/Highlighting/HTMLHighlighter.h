#pragma once

#include "HTMLPreParser.h"
#include "VTMarkupHighlighter.h"

#include <QColor>

// HTML syntax highlighting.
//
// Markup and element names take the theme's column-name colour, character data its
// number colour, attribute names its keyword colour and attribute values its table-name
// colour; comments, script bodies and style bodies take fixed gray, orange and cyan,
// whatever the theme. Unclassified text keeps the editor's own colour. The editor's
// comment, string and completion tests all answer no.
class HTMLHighlighter : public VTMarkupHighlighter
{
    Q_OBJECT

public:
    // Without an editor, bound to an editor, or bound to a document no view shows.
    using VTMarkupHighlighter::VTMarkupHighlighter;

    [[nodiscard]] const HTMLPreParser& htmlPreParser() const { return m_htmlPreParser; }

    // No, leaving `resultType` and `firstLocation` as they are.
    [[nodiscard]] bool arePositionsInCommentOrString(const QList<qsizetype>& positions, int* resultType,
                                                     qsizetype* firstLocation) override;
    [[nodiscard]] bool shouldAutoCompleteTriggerForPositions(const QList<qsizetype>& positions) override;
    // Over the token's whole range; with the debug view on the token's background is
    // made clear as well.
    void highlightParserStringType(const VTTokenizerToken& token, VTHighlightable& target, const CoderTheme& theme,
                                   VTRange visibleRange) override;
    // A comment that does not end with "-->".
    [[nodiscard]] bool needsToExpandParserStringType(const VTTokenizerToken& token,
                                                     const QString& targetString) const override;

    // The fixed colours of comments, script bodies and style bodies.
    [[nodiscard]] static QColor commentColor();
    [[nodiscard]] static QColor javascriptColor();
    [[nodiscard]] static QColor cssColor();

protected:
    [[nodiscard]] const VTMarkupTokenizer& markupTokenizer() const override { return m_htmlPreParser; }
    [[nodiscard]] QString descriptionOfToken(const VTTokenizerToken& token) const override;

private:
    HTMLPreParser m_htmlPreParser;
};
