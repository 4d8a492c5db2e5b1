/*
 * Turns an attributed text into an RTF document. The body is built first, one brace group per
 * format run, while fonts and colours are collected into tables as they are met; only then is the
 * header written, since the tables must precede the text that refers to them by number. Text
 * passes through an escaper that leaves pure ASCII, so the result does not depend on the reader's
 * code page.
 */
#include "VTRTFWriter.h"

#include "VTMutableAttributedString.h"

#include <QFont>
#include <QList>
#include <QStringList>
#include <QTextCharFormat>

namespace {

// Indexes into the font and colour tables; colour 0 is the reader's automatic colour.
template<typename T>
int indexOf(QList<T>& table, const T& value)
{
    // Each value is entered once, at its first use, and keeps that position, so numbers already
    // written into the body stay right.
    const qsizetype found = table.indexOf(value);
    if (found >= 0)
        return int(found);
    table.append(value);
    return int(table.size() - 1);
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// Font names end at ";" in the font table, and braces and backslashes would end more.
QByteArray fontTableName(const QString& family)
{
    QString name = family;
    name.remove(QLatin1Char(';'));
    return VTRTFWriter::escapedText(name);
}

} // namespace

QByteArray VTRTFWriter::escapedText(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\\':
            out += "\\\\";
            break;
        case u'{':
            out += "\\{";
            break;
        case u'}':
            out += "\\}";
            break;
        // Dropped so that a CR LF pair gives one paragraph break, from the LF.
        case u'\r':
            break;
        case u'\n':
        case QChar::ParagraphSeparator:
            out += "\\par\n";
            break;
        case QChar::LineSeparator:
            out += "\\line ";
            break;
        case u'\t':
            out += "\\tab ";
            break;
        default:
            if (u >= 0x20 && u < 0x80) {
                out += char(u);
            } else if (u < 0x20) {
                // Other control characters have no place in a text.
            } else {
                // A signed 16-bit number per UTF-16 unit, as the format wants it.
                out += "\\u" + number(qint16(u)) + '?';
            }
            break;
        }
    }
    return out;
}

QByteArray VTRTFWriter::rtfFromAttributedString(const VTMutableAttributedString& string, const QColor& defaultTextColor)
{
    QStringList fonts;
    QList<QRgb> colors;
    QByteArray body;
    const qsizetype length = string.length();
    for (qsizetype index = 0; index < length;) {
        VTRange run;
        const QTextCharFormat format = string.attributesAtIndex(index, &run);
        const qsizetype stop = std::min(run.end(), length);
        QByteArray controls = "\\plain";
        // Size, bold and italic are written only for a format that names a family; others fall
        // back to what \plain sets.
        if (format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontFamily)) {
            const QFont font = format.font();
            controls += "\\f" + number(indexOf(fonts, font.family()));
            qreal points = font.pointSizeF();
            // A font sized in pixels counts 0.75 points for each, and RTF sizes are in half
            // points: 16 pixels give 12 points and \fs24.
            if (points <= 0 && font.pixelSize() > 0)
                points = font.pixelSize() * 0.75;
            if (points > 0)
                controls += "\\fs" + number(qRound(points * 2));
            if (font.bold())
                controls += "\\b";
            if (font.italic())
                controls += "\\i";
        }
        const QColor foreground = format.hasProperty(QTextFormat::ForegroundBrush)
            ? format.foreground().color()
            : defaultTextColor;
        controls += "\\cf" + number(1 + indexOf(colors, foreground.toRgb().rgb() | 0xff000000u));
        if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush) {
            const int background = 1 + indexOf(colors, format.background().color().toRgb().rgb() | 0xff000000u);
            // Word reads the shading, other readers the older background control.
            controls += "\\chcbpat" + number(background) + "\\cb" + number(background);
        }
        // The space ends the last control word and is not shown; the braces keep the run's
        // formatting from leaking into the next.
        body += '{' + controls + ' ' + escapedText(string.string().mid(index, stop - index)) + '}';
        index = stop;
    }

    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
    // \deff0 needs an entry 0 even when no run named a font.
    if (fonts.isEmpty())
        fonts.append(QStringLiteral("Courier"));
    for (qsizetype k = 0; k < fonts.size(); ++k)
        rtf += "{\\f" + number(k) + "\\fmodern\\fcharset0 " + fontTableName(fonts.at(k)) + ";}";
    rtf += "}\n{\\colortbl;";
    for (const QRgb rgb : std::as_const(colors))
        rtf += "\\red" + number(qRed(rgb)) + "\\green" + number(qGreen(rgb)) + "\\blue" + number(qBlue(rgb)) + ';';
    rtf += "}\n\\pard\\plain\n" + body + "\n}";
    return rtf;
}
