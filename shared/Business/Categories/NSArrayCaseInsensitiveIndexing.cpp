#include "NSArrayCaseInsensitiveIndexing.h"

#include "VTRange.h"

namespace CaseInsensitiveIndexing {

qsizetype indexOfCaseInsensitiveString(const QStringList& list, const QString& string)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (QString::compare(list[i], string, Qt::CaseInsensitive) == 0)
            return i;
    }
    return VTNotFound;
}

} // namespace CaseInsensitiveIndexing
