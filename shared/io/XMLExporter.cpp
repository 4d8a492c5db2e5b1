/*
 * Streams rows into an XML file, one element per row and one attribute per column. The headers are
 * first made into valid, distinct attribute names; then each value is turned into text, cleaned of
 * characters XML cannot carry and written, while the changed values are counted on the way. The
 * target is replaced only at the end, once neither the reading nor the writing has failed.
 */
#include "XMLExporter.h"

#include "VTExportFile.h"
#include "VTExportNames.h"
#include "VTUndecodedText.h"

#include <QLocale>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

bool isNameStart(QChar c)
{
    return c == QLatin1Char('_') || c.isLetter();
}

// A colon is not accepted, though XML allows it in names: it would make a namespace prefix that
// nothing declares. So "a:b" becomes "a_b".
bool isNameChar(QChar c)
{
    if (isNameStart(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.'))
        return true;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        return false;
    }
}

} // namespace

QString XMLExporter::attributeName(const QString& header)
{
    QString name;
    name.reserve(header.size() + 1);
    // Works on UTF-16 units, so a character beyond U+FFFF, a surrogate pair, becomes two
    // underscores.
    for (const QChar c : header)
        name += isNameChar(c) && !c.isSurrogate() ? c : QLatin1Char('_');
    // "2nd" becomes "_2nd", "XmlId" becomes "_XmlId" and an empty header "_".
    if (name.isEmpty() || !isNameStart(name.front()) || name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        name.prepend(QLatin1Char('_'));
    return name;
}

QString XMLExporter::xmlSafeText(const QString& text)
{
    return xmlSafeText(text, nullptr);
}

QString XMLExporter::xmlSafeText(const QString& text, bool* replaced)
{
    if (replaced)
        *replaced = false;
    // Stays null until the first bad character, when the text before it is copied; text with
    // nothing to replace is returned without building a copy.
    QString safe;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        const bool control = c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
        bool bad = control || c == 0xFFFE || c == 0xFFFF;
        if (QChar::isHighSurrogate(c)) {
            // A proper pair is one valid character: both halves are kept and the low one is
            // skipped, or the next turn would take it for a lone surrogate.
            if (i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                if (!safe.isNull())
                    safe += text.mid(i, 2);
                ++i;
                continue;
            }
            bad = true;
        } else if (QChar::isLowSurrogate(c)) {
            bad = true;
        }
        if (bad && replaced)
            *replaced = true;
        if (bad && safe.isNull())
            safe = text.left(i);
        if (!safe.isNull())
            safe += bad ? QChar(QChar::ReplacementCharacter) : QChar(c);
    }
    return safe.isNull() ? text : safe;
}

QString XMLExporter::Replacements::notice(const QString& what) const
{
    if (values == 0)
        return {};
    QStringList quoted;
    for (const QString& column : columns)
        quoted << QStringLiteral("\u201C%1\u201D").arg(column);
    // Relies on at least one column being named whenever values is above 0, as the export fills
    // them.
    QString where = quoted.size() == 1 ? QStringLiteral("the column ") + quoted.constFirst()
                                       : QStringLiteral("the columns ") + QStringList(quoted.mid(0, quoted.size() - 1)).join(QStringLiteral(", "))
            + QStringLiteral(" and ") + quoted.constLast();
    return QStringLiteral("%1: %2 %3 in %4 held characters XML cannot carry (control characters such as U+0001, "
                          "U+FFFE, U+FFFF or a lone surrogate); each such character is written as U+FFFD.")
        .arg(what, QLocale(QLocale::English).toString(values), values == 1 ? QStringLiteral("value") : QStringLiteral("values"), where);
}

bool XMLExporter::exportData(const VTExportRows& rows, const QStringList& headers, const QString& path,
                             const VTExportProgress& progress, VTError* error)
{
    return exportCountingReplacements(rows, headers, path, progress, error, nullptr);
}

bool XMLExporter::exportCountingReplacements(const VTExportRows& rows, const QStringList& headers,
                                             const QString& path, const VTExportProgress& progress, VTError* error,
                                             Replacements* replacements, VTUndecodedTextCount* undecoded)
{
    if (replacements)
        *replacements = Replacements();
    // Which columns had a value changed, by attribute.
    QList<bool> changed;
    std::unique_ptr<QSaveFile> file = VTExportFile::open(path, error);
    if (!file)
        return false;

    // One attribute per column: names that meet once made valid take suffixes.
    QStringList valid;
    valid.reserve(headers.size());
    for (const QString& header : headers)
        valid << attributeName(header);
    // Names can meet only after cleaning: "a b" and "a_b" both give "a_b", and the second is
    // written as "a_b_2". A repeated attribute would make the element ill-formed.
    const QStringList names = VTExportNames::distinct(valid);
    QList<qsizetype> columns;
    for (qsizetype j = 0; j < headers.size(); ++j)
        columns.append(j);
    changed.fill(false, names.size());

    QXmlStreamWriter xml(file.get());
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("rows"));
    QVariantList row;
    VTError readError;
    qint64 index = 0;
    const double count = double(rows.count());
    // Ends alike at the last row, on a failed read and on a failed write; the checks after the
    // loop tell them apart.
    while (!xml.hasError() && rows.next(row, &readError)) {
        xml.writeStartElement(QStringLiteral("row"));
        for (qsizetype a = 0; a < names.size(); ++a) {
            const qsizetype j = columns.at(a);
            // A row shorter than the headers simply lacks the last attributes; cells beyond the
            // headers are not written.
            if (j < row.size()) {
                // Asked of the value itself, before defaultText() makes plain text of it.
                if (undecoded && VTUndecodedText::isUndecodedText(row.at(j)))
                    undecoded->add(j);
                bool replaced = false;
                xml.writeAttribute(names.at(a), xmlSafeText(VTExportRows::defaultText(row.at(j)), &replaced));
                if (replaced) {
                    changed[a] = true;
                    if (replacements)
                        ++replacements->values;
                }
            }
        }
        xml.writeEndElement();
        // Uses the index before it is raised: four rows report 0, 25, 50 and 75. An unknown count
        // (-1) reports nothing.
        if (progress && count > 0)
            progress(double(index) / count * 100.0);
        ++index;
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // Going through the flags names each column once, in header order, however many of its values
    // changed, and by its original header rather than the attribute name.
    if (replacements) {
        for (qsizetype a = 0; a < names.size(); ++a) {
            if (changed.at(a))
                replacements->columns << headers.at(columns.at(a));
        }
    }
    // Must come before the commit: a failed read ends the loop just as the last row does, and the
    // shortened but well-formed file would otherwise replace the target.
    if (readError.isSet())
        return VTExportFile::fail(*file, readError, error);
    // Checked after the closing tags, since writing those can fail too.
    if (xml.hasError())
        return VTExportFile::fail(*file, VTExportFile::writeError(*file), error);
    return VTExportFile::commit(*file, error);
}
