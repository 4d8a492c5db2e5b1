/*
 * Maps the token types of the HTML pre-parser to one foreground colour, taken from the theme
 * passed in or from the three fixed colours, and writes it to the target over the token. The two
 * position queries return constants and look at no tokens. Whether a token must grow is judged
 * from its type and the text handed in, without parsing again.
 */
#include "HTMLHighlighter.h"

#include "VTHighlightable.h"

#include <QTextFormat>

bool HTMLHighlighter::arePositionsInCommentOrString(const QList<qsizetype>&, int*, qsizetype*)
{
    return false;
}

bool HTMLHighlighter::shouldAutoCompleteTriggerForPositions(const QList<qsizetype>&)
{
    return false;
}

QColor HTMLHighlighter::commentColor()
{
    return QColor(0x80, 0x80, 0x80);
}

QColor HTMLHighlighter::javascriptColor()
{
    return QColor(0xff, 0x80, 0x00);
}

QColor HTMLHighlighter::cssColor()
{
    return QColor(0x00, 0xff, 0xff);
}

void HTMLHighlighter::highlightParserStringType(const VTTokenizerToken& token, VTHighlightable& target,
                                                const CoderTheme& theme, VTRange)
{
    const VTRange range = token.range();
    QColor color;
    switch (token.type()) {
    case HTMLParsingStateMarkup:
    case HTMLParsingStateElementName:
        color = theme.columnNameColor();
        break;
    case HTMLParsingStateElementValue:
        color = theme.numberColor();
        break;
    case HTMLParsingStateAttributeName:
        color = theme.keywordColor();
        break;
    case HTMLParsingStateAttributeValue:
        color = theme.tableNameColor();
        break;
    case HTMLParsingStateComment:
        color = commentColor();
        break;
    case HTMLParsingStateJavascript:
        color = javascriptColor();
        break;
    case HTMLParsingStateCSS:
        color = cssColor();
        break;
    default:
        break;
    }
    // A type without a case leaves the default-constructed QColor, which is invalid, so no
    // foreground is set.
    if (color.isValid())
        target.addAttribute(QTextFormat::ForegroundBrush, color, range);
    // Outside the colour check, so a token without a colour gets the clear background too.
    if (isDebugEnabled())
        target.addAttribute(QTextFormat::BackgroundBrush, QColor(Qt::transparent), range);
}

bool HTMLHighlighter::needsToExpandParserStringType(const VTTokenizerToken& token, const QString& targetString) const
{
    // Tests the end alone: "<!-- a" asks to grow, "<!-- a -->" does not, and an empty comment text
    // does.
    return token.type() == HTMLParsingStateComment && !targetString.endsWith(QLatin1String("-->"));
}

QString HTMLHighlighter::descriptionOfToken(const VTTokenizerToken& token) const
{
    return HTMLParserStringType(token.type(), token.range()).description();
}
