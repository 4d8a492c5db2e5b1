#include "SQLiteResultCursor.h"
#include "SQLiteLexer.h"

#include "SQLiteConnection.h"
#include "VTResultRows.h"
#include "VTUndecodedText.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <cstring>

namespace {

// Most text of a database is ASCII, which needs no decoding: eight bytes at a time.
bool isAscii(const char* data, qsizetype size)
{
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word = 0;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) & 0x80)
            return false;
    return true;
}

// UTF-8 from SQLite as text; false, with `text` undefined, when the bytes are not
// UTF-8. A leading byte-order mark is kept: it is part of the stored value.
bool decodeUtf8(QByteArrayView bytes, QString* text)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    *text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    if (text->isNull())
        *text = QStringLiteral("");
    return true;
}

} // namespace

SQLiteResultCursor::SQLiteResultCursor(SQLiteConnection* connection, sqlite3_stmt* statement, bool background)
    : m_connection(connection)
    , m_statement(statement)
    , m_background(background)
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
    if (m_background) {
        SQLiteConnection* connection = m_connection.load();
        if (connection && connection->backgroundShouldYield()) {
            m_onRow = false;
            m_lastStep = SQLiteConnection::ResultInterrupt;
            m_stepError = SQLiteConnection::interruptedError();
            return false;
        }
    }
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
        if (SQLiteLexer::sameText(columnName(index), name))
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
        QString text;
        if (!decodeUtf8(bytes, &text))
            return m_keepsStorageClass ? VTUndecodedText::variant(bytes.toByteArray()) : QVariant(bytes.toByteArray());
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

bool SQLiteResultCursor::appendRow(VTResultRows& rows)
{
    if (!m_onRow)
        return false;
    const int count = sqlite3_column_count(m_statement);
    QVarLengthArray<VTResultRows::Cell, 16> cells(count);
    fillCells(cells.data(), count);
    rows.append(cells.constData(), count);
    return true;
}

bool SQLiteResultCursor::cells(std::vector<VTResultRows::Cell>& row)
{
    if (!m_onRow) {
        row.clear();
        return false;
    }
    const int count = sqlite3_column_count(m_statement);
    row.resize(size_t(count));
    fillCells(row.data(), count);
    return true;
}

void SQLiteResultCursor::fillCells(VTResultRows::Cell* cells, int count)
{
    using Cell = VTResultRows::Cell;
    // The connection's lock is held for the whole row, and each column's value is taken
    // once and read while it is held: the value calls take no lock of their own, where
    // each column call would enter it again (two or three times a cell). None when the
    // connection has no lock of its own.
    sqlite3_mutex* const lock = sqlite3_db_mutex(sqlite3_db_handle(m_statement));
    sqlite3_mutex_enter(lock);
    const auto release = qScopeGuard([lock] { sqlite3_mutex_leave(lock); });
    for (int index = 0; index < count; ++index) {
        Cell& cell = cells[index];
        cell = Cell();
        sqlite3_value* const value = sqlite3_column_value(m_statement, index);
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            cell.type = Cell::Integer;
            cell.integer = sqlite3_value_int64(value);
            break;
        case SQLITE_FLOAT:
            cell.type = Cell::Real;
            cell.real = sqlite3_value_double(value);
            break;
        case SQLITE_BLOB:
            cell.type = Cell::Binary;
            cell.data = sqlite3_value_blob(value);
            cell.size = cell.data ? sqlite3_value_bytes(value) : 0;
            break;
        case SQLITE_TEXT: {
            // Each pointer stays valid until the next step: the row is used up before.
            const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
            const int size = data ? sqlite3_value_bytes(value) : 0;
            cell.type = Cell::Latin1Text;
            cell.data = data;
            cell.size = size;
            if (isAscii(data, size))
                break;
            if (m_decoded.size() < size_t(count))
                m_decoded.resize(size_t(count));
            QString& text = m_decoded[size_t(index)];
            if (!decodeUtf8(QByteArrayView(data, size), &text)) {
                // Not UTF-8: its bytes, as value() gives them.
                cell.type = m_keepsStorageClass ? Cell::UndecodedText : Cell::Binary;
                break;
            }
            cell.type = Cell::Utf16Text;
            cell.data = text.constData();
            cell.size = text.size();
            break;
        }
        case SQLITE_NULL:
        default:
            break;
        }
    }
}
