#pragma once

#include <QByteArrayView>
#include <QString>

class SQLiteConnection;

// Whether a text SQLite keeps is UTF-8, by the rule the result cursors read text with (a
// text that is not comes to them as its bytes): in C++, and in SQL as the function
// tabulo_is_utf8(v), which answers 1 for a text that is UTF-8 and for any value that is no
// text, and 0 for a text that is not.
class SQLiteUTF8Check
{
public:
    SQLiteUTF8Check() = delete;

    static inline const QString FunctionName = QStringLiteral("tabulo_is_utf8");

    // Makes the SQL function known to `connection` (again: a connection that has it keeps
    // it); false when SQLite refuses it.
    static bool install(SQLiteConnection& connection);
    [[nodiscard]] static bool isUTF8(QByteArrayView bytes);
};
