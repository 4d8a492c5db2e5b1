#include "VTExportNames.h"

#include <QSet>

QStringList VTExportNames::distinct(const QStringList& names)
{
    // Every name as given is taken first: a column named "a_2" keeps its name even when
    // it comes after a second "a".
    QSet<QString> taken(names.cbegin(), names.cend());
    QSet<QString> met;
    QStringList result;
    result.reserve(names.size());
    for (const QString& name : names) {
        if (!met.contains(name)) {
            met.insert(name);
            result << name;
            continue;
        }
        QString made;
        for (qint64 n = 2; made.isEmpty() || taken.contains(made); ++n)
            made = name + QLatin1Char('_') + QString::number(n);
        taken.insert(made);
        result << made;
    }
    return result;
}
