/*
 * Raises for the quoting rules an engine must supply, and compares two names by folding each to a
 * key and testing the keys for equality, so overriding foldedIdentifier changes isSameIdentifier
 * with it.
 */
#include "VTDatabaseClientClass.h"

#include "VTException.h"

QString VTDatabaseClientClass::escapeTableNameIfRequired(const QString&) const
{
    VTException::mustOverride(QStringLiteral("escapeTableNameIfRequired:"));
}

QString VTDatabaseClientClass::unescapeTableNameIfRequired(const QString&) const
{
    VTException::mustOverride(QStringLiteral("unescapeTableNameIfRequired:"));
}

QString VTDatabaseClientClass::escapeColumnValue(const QVariant&) const
{
    VTException::mustOverride(QStringLiteral("escapeColumnValue:"));
}

QString VTDatabaseClientClass::foldedIdentifier(const QString& identifier) const
{
    QString folded = identifier;
    // Works on a copy, moving only A to Z by 32: "Été_ID" becomes "Été_id".
    for (QChar& c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

bool VTDatabaseClientClass::isSameIdentifier(const QString& a, const QString& b) const
{
    return foldedIdentifier(a) == foldedIdentifier(b);
}
