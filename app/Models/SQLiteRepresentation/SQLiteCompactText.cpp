/*
 * Packs a QString into a byte array, one byte a character where no character exceeds U+00FF and
 * two a code unit otherwise, and unpacks it again with null and empty kept apart.
 */
#include "SQLiteCompactText.h"

#include <algorithm>

SQLiteCompactText::SQLiteCompactText(const QString& text)
{
    if (text.isNull())
        return;
    m_wide = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0xff; });
    if (m_wide) {
        m_bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
        return;
    }
    // An empty text stays apart from a null one.
    m_bytes = text.isEmpty() ? QByteArray("") : text.toLatin1();
}

QString SQLiteCompactText::toString() const
{
    if (m_bytes.isNull())
        return {};
    if (m_bytes.isEmpty())
        return QStringLiteral("");
    // m_bytes holds two bytes for each code unit, so six bytes make a length of three.
    if (m_wide)
        return QString(reinterpret_cast<const QChar*>(m_bytes.constData()), m_bytes.size() / qsizetype(sizeof(char16_t)));
    return QString::fromLatin1(m_bytes);
}
