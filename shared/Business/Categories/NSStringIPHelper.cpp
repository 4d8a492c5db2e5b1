#include "NSStringIPHelper.h"

#include "NSStringisNumber.h"

#include <QStringList>

bool IPHelper::isIPV4(const QString& string)
{
    if (string.size() > 15)
        return false;
    const QStringList parts = string.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (!isNumber::isInteger(part))
            return false;
        if (part.isEmpty())
            continue;
        // Digits of other scripts are integers to isInteger but no part of an address.
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255)
            return false;
    }
    return true;
}
