/*
 * Tests bytes for valid UTF-8 and offers the test to SQL. install() registers the callback on one
 * connection, so each connection needs its own call; the callback passes texts on to isUTF8(),
 * which C++ code can also call directly.
 */
#include "SQLiteUTF8Check.h"

#include "SQLiteConnection.h"

#include <QStringDecoder>

#include <sqlite3.h>

namespace {

void isUTF8Function(sqlite3_context* context, int, sqlite3_value** arguments)
{
    sqlite3_value* const value = arguments[0];
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
        sqlite3_result_int(context, 1);
        return;
    }
    // The text is fetched before its size: fetching may convert the value to UTF-8, and the size
    // must count the converted bytes.
    const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int size = data ? sqlite3_value_bytes(value) : 0;
    sqlite3_result_int(context, SQLiteUTF8Check::isUTF8(QByteArrayView(data ? data : "", size)) ? 1 : 0);
}

} // namespace

bool SQLiteUTF8Check::install(SQLiteConnection& connection)
{
    sqlite3* const handle = connection.sqliteHandle();
    if (!handle)
        return false;
    const QByteArray name = FunctionName.toUtf8();
    const int rc = sqlite3_create_function_v2(handle, name.constData(), 1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                              isUTF8Function, nullptr, nullptr, nullptr);
    // A statement under way that uses the function keeps it from being made again: it is
    // there already.
    return rc == SQLITE_OK || rc == SQLITE_BUSY;
}

bool SQLiteUTF8Check::isUTF8(QByteArrayView bytes)
{
    bool ascii = true;
    for (const char c : bytes) {
        if (uchar(c) & 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return true;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() works only when its result is converted to a QString, so the unused text is needed
    // before hasError() is asked. Stateless makes a sequence cut off at the end an error rather
    // than a remainder kept for a next call.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}
