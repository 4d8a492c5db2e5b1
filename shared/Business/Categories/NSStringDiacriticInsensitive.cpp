#include "NSStringDiacriticInsensitive.h"

#include <algorithm>

namespace DiacriticInsensitive {

QString foldedString(const QString& string)
{
    // Plain ASCII, the usual case, has nothing to decompose.
    if (std::all_of(string.cbegin(), string.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return string.toLower();
    const QString decomposed = string.normalized(QString::NormalizationForm_D);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            plain.append(c);
    }
    return plain.toCaseFolded();
}

bool containsString(const QString& string, const QString& search)
{
    if (search.isEmpty())
        return false;
    return foldedString(string).contains(foldedString(search));
}

} // namespace DiacriticInsensitive
