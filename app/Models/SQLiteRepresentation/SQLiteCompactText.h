#pragma once

#include <QByteArray>
#include <QString>

// A text kept in one byte a character when every character fits in one (Latin-1, which
// the SQL of nearly every schema is), else as it is. A schema of ten thousand tables
// holds megabytes of stored statements that are read now and then; kept as UTF-16 they
// would take twice the room. Converts to and from QString exactly, a null text staying
// null.
class SQLiteCompactText
{
public:
    SQLiteCompactText() = default;
    explicit SQLiteCompactText(const QString& text);

    [[nodiscard]] QString toString() const;
    [[nodiscard]] bool isEmpty() const { return m_bytes.isEmpty(); }

private:
    // Latin-1, or the UTF-16 code units of a text that has a character above U+00FF.
    QByteArray m_bytes;
    bool m_wide = false;
};
