#pragma once

#include <QByteArray>
#include <QColor>

class VTMutableAttributedString;

// Writes a coloured text as RTF, for the clipboard (Qt reads and writes no RTF). Each
// run keeps its font family and size, bold and italic, its text colour and its
// background colour; a run without a text colour is written in `defaultTextColor`.
// Line breaks become paragraphs, every "\r" is dropped, and characters outside ASCII
// are written as Unicode escapes with "?" for readers that cannot show them, so the
// result is plain 7-bit text. No document attributes (page size, margins) are written.
class VTRTFWriter
{
public:
    [[nodiscard]] static QByteArray rtfFromAttributedString(const VTMutableAttributedString& string,
                                                            const QColor& defaultTextColor = Qt::black);
    // `text` escaped for the body of an RTF group.
    [[nodiscard]] static QByteArray escapedText(const QString& text);
};
