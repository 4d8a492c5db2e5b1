#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The texts an export wrote otherwise than the database holds them because their bytes are
// not UTF-8, which the file's format holds only: each was written with U+FFFD for every
// byte that begins no character (as VTUndecodedText shows it), and is counted here by
// column, so that the user is told how many values changed and where.
class VTUndecodedTextCount
{
public:
    // One more such text in the column at `column`.
    void add(qsizetype column);

    [[nodiscard]] qint64 values() const { return m_values; }
    // The columns that had one, by position, in order.
    [[nodiscard]] QList<qsizetype> columns() const;
    // What the user is told: `what` names the table or file, `format` the file's format,
    // `headers` the columns; empty when no text was changed.
    [[nodiscard]] QString notice(const QString& what, const QString& format, const QStringList& headers) const;

private:
    qint64 m_values = 0;
    QList<qint64> m_byColumn;
};
