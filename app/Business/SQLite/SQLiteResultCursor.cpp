#include "SQLiteResultCursor.h"

#include "SQLiteConnection.h"

#include <QByteArray>
#include <QStringDecoder>

#include <sqlite3.h>

SQLiteResultCursor::SQLiteResultCursor(SQLiteConnection* connection, sqlite3_stmt* statement)
    : m_connection(connection)
    , m_statement(statement)
{
}

SQLiteResultCursor::~SQLiteResultCursor()
{
    close();
}

void SQLiteResultCursor::close()
{
    if (SQLiteConnection* connection = m_connection.exchange(nullptr))
        connection->forgetCursor(this);
    else
        finalizeStatement();
}

void SQLiteResultCursor::finalizeStatement()
{
    if (m_statement) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
    m_onRow = false;
}

bool SQLiteResultCursor::next()
{
    if (!m_statement)
        return false;
    m_lastStep = sqlite3_step(m_statement);
    m_onRow = m_lastStep == SQLITE_ROW;
    if (!m_onRow && m_lastStep != SQLITE_DONE) {
        // Taken now: any later call on the connection may replace SQLite's message.
        m_stepError = VTError(SQLiteConnection::ErrorDomain, m_lastStep,
                              QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))));
    }
    return m_onRow;
}

bool SQLiteResultCursor::isReadOnly() const
{
    // SQLite answers for the explained statement; explaining it changes nothing.
    return !m_statement || sqlite3_stmt_readonly(m_statement) != 0 || sqlite3_stmt_isexplain(m_statement) > 0;
}

int SQLiteResultCursor::columnCount() const
{
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

QString SQLiteResultCursor::columnName(int index) const
{
    if (!m_statement || index < 0 || index >= columnCount())
        return {};
    return QString::fromUtf8(sqlite3_column_name(m_statement, index));
}

int SQLiteResultCursor::columnIndexForName(const QString& name) const
{
    const int count = columnCount();
    for (int index = 0; index < count; ++index) {
        if (columnName(index).compare(name, Qt::CaseInsensitive) == 0)
            return index;
    }
    return -1;
}

QVariant SQLiteResultCursor::value(int index) const
{
    if (!m_onRow || index < 0 || index >= columnCount())
        return {};
    switch (sqlite3_column_type(m_statement, index)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_statement, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, index));
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(m_statement, index);
        const int size = sqlite3_column_bytes(m_statement, index);
        // A zero-length blob has no data pointer; it is still a blob, not NULL.
        return QVariant(size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray("", 0));
    }
    case SQLITE_TEXT: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        const int size = sqlite3_column_bytes(m_statement, index);
        // Decoded straight from SQLite's buffer: a copy of the bytes is only made for
        // text that is not UTF-8, which keeps its bytes.
        const QByteArrayView bytes(data ? data : "", data ? size : 0);
        // Keep a leading byte-order mark: it is part of the stored value.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return QVariant(bytes.toByteArray());
        if (text.isNull())
            text = QStringLiteral("");
        return QVariant(text);
    }
    case SQLITE_NULL:
    default:
        return {};
    }
}

QVariant SQLiteResultCursor::value(const QString& columnName) const
{
    return value(columnIndexForName(columnName));
}
