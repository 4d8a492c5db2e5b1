/*
 * Keeps a total and a tally per column, both fed by add(), and builds from them the sentence that
 * tells the user what changed.
 */
#include "VTUndecodedTextCount.h"

#include <QLocale>

void VTUndecodedTextCount::add(qsizetype column)
{
    ++m_values;
    // A negative column counts towards the total only, so the tallies can add up to less than
    // values().
    if (column < 0)
        return;
    // Grows on demand: column 3 coming first makes four entries, and columns() leaves out those
    // still at 0.
    if (m_byColumn.size() <= column)
        m_byColumn.resize(column + 1, 0);
    ++m_byColumn[column];
}

QList<qsizetype> VTUndecodedTextCount::columns() const
{
    QList<qsizetype> found;
    for (qsizetype i = 0; i < m_byColumn.size(); ++i) {
        if (m_byColumn.at(i) > 0)
            found << i;
    }
    return found;
}

QString VTUndecodedTextCount::notice(const QString& what, const QString& format, const QStringList& headers) const
{
    if (m_values == 0)
        return {};
    QStringList quoted;
    // A column past the headers goes by its position from 1: column 2 without a header reads “3”.
    for (const qsizetype column : columns())
        quoted << QStringLiteral("\u201C%1\u201D").arg(headers.value(column, QString::number(column + 1)));
    const QString where = quoted.size() <= 1
        ? QStringLiteral("the column ") + quoted.value(0)
        : QStringLiteral("the columns ") + QStringList(quoted.mid(0, quoted.size() - 1)).join(QStringLiteral(", "))
            + QStringLiteral(" and ") + quoted.constLast();
    return QStringLiteral("%1: %2 %3 in %4 %5 text that is not UTF-8, which %6 does not hold; each byte of it that "
                          "begins no character is written as U+FFFD.")
        .arg(what, QLocale(QLocale::English).toString(m_values),
             m_values == 1 ? QStringLiteral("value") : QStringLiteral("values"), where,
             m_values == 1 ? QStringLiteral("is") : QStringLiteral("are"), format);
}
