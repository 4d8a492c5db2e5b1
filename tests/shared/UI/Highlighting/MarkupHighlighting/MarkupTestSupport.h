#pragma once

#include "../Highlighter/HighlighterTestSupport.h"

#include <QString>
#include <QStringList>

#include <random>

// Pieces of markup, as typing XML or HTML puts them in: everything that opens or closes
// a tag, a comment, a CDATA section, a quoted value or a script body, and some words.
inline const QStringList& markupPieces()
{
    static const QStringList list{
        "<",     ">",        "</",    "/>",        "<?",        "?>",       "<!",       "<!--",  "-->",
        "-",     "<![CDATA[", "]]>",  "]",         "=",         "\"",       "'",        " ",     "\n",
        "a",     "row",      "id",    "x1",        "é",         "&amp;",    "script",   "</script>",
        "style", "</STYLE>", "1",     "[",         "<row id=\"1\">", "</row>", "<a b='c'/>", "text ",
    };
    return list;
}

inline QString randomMarkup(std::mt19937& random, int pieceCount)
{
    std::uniform_int_distribution<int> pick(0, int(markupPieces().size()) - 1);
    QString text;
    for (int i = 0; i < pieceCount; ++i)
        text += markupPieces().at(pick(random));
    return text;
}
