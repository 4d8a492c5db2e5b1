/*
 * Carries one SQLite value between result rows, bound parameters, SQL text and comparisons while
 * keeping its storage class. The factories, which fromColumn also uses, set the kind and the one
 * member that kind needs; later steps switch on the kind and read that member alone. A
 * default-made value is NULL.
 */
#include "GridUserStoredValue.h"

#include <QStringConverter>
#include <QStringList>

#include <cstring>
#include <sqlite3.h>

namespace GridUserModel {

StoredValue StoredValue::integer(qint64 value)
{
    StoredValue v;
    v.m_kind = Kind::Integer;
    v.m_integer = value;
    return v;
}

StoredValue StoredValue::real(double value)
{
    StoredValue v;
    v.m_kind = Kind::Real;
    v.m_real = value;
    return v;
}

StoredValue StoredValue::text(const QByteArray& bytes)
{
    StoredValue v;
    v.m_kind = Kind::Text;
    v.m_bytes = bytes;
    return v;
}

StoredValue StoredValue::blob(const QByteArray& bytes)
{
    StoredValue v;
    v.m_kind = Kind::Blob;
    v.m_bytes = bytes;
    return v;
}

StoredValue StoredValue::fromColumn(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return integer(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return real(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // The text call comes first: it settles the UTF-8 form whose length sqlite3_column_bytes
        // then gives. The array copies the bytes, since SQLite's pointer lasts only until the
        // statement moves on.
        return text(QByteArray(data, sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return blob(QByteArray(data, sqlite3_column_bytes(statement, column)));
    }
    default:
        return {};
    }
}

int StoredValue::bind(sqlite3_stmt* statement, int index) const
{
    switch (m_kind) {
    case Kind::Integer:
        return sqlite3_bind_int64(statement, index, m_integer);
    case Kind::Real:
        return sqlite3_bind_double(statement, index, m_real);
    case Kind::Text:
        // The explicit length keeps zero bytes inside the text, and SQLITE_TRANSIENT makes SQLite
        // copy it, so this value may go before the statement runs.
        return sqlite3_bind_text(statement, index, m_bytes.constData(), int(m_bytes.size()), SQLITE_TRANSIENT);
    case Kind::Blob:
        // For an empty array constData() is still not null, so an empty blob stays a blob; SQLite
        // would bind a null pointer as NULL.
        return sqlite3_bind_blob(statement, index, m_bytes.constData(), int(m_bytes.size()), SQLITE_TRANSIENT);
    case Kind::Null:
        break;
    }
    return sqlite3_bind_null(statement, index);
}

bool StoredValue::isUtf8Text() const
{
    if (m_kind != Kind::Text)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // Decoding runs only on conversion to QString, so hasError() means nothing before this line.
    // Being stateless, the decoder counts a sequence cut off at the end as an error.
    const QString decoded = decoder.decode(m_bytes);
    return !decoder.hasError();
}

QString StoredValue::literal() const
{
    switch (m_kind) {
    case Kind::Null:
        return QStringLiteral("NULL");
    case Kind::Integer:
        return QString::number(m_integer);
    case Kind::Real: {
        QString text = QString::number(m_real, 'g', 17);
        // 17 digits tell doubles apart, but 2.0 prints as "2", which SQL would read as an integer;
        // it becomes "2.0", while "1e+20" is already real.
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
        return text;
    }
    case Kind::Text:
        if (isUtf8Text()) {
            QString text = QString::fromUtf8(m_bytes);
            text.replace(QLatin1Char('\''), QStringLiteral("''"));
            return QLatin1Char('\'') + text + QLatin1Char('\'');
        }
        return QStringLiteral("CAST(X'%1' AS TEXT)").arg(QString::fromLatin1(m_bytes.toHex()));
    case Kind::Blob:
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(m_bytes.toHex()));
    }
    return {};
}

QByteArray StoredValue::sortKey() const
{
    // The kind's digit leads, so integer 61 gives "161" and text 'a' gives "361". The order only
    // groups: 10 ("110") sorts before 9 ("19").
    QByteArray key(1, char('0' + int(m_kind)));
    switch (m_kind) {
    case Kind::Integer:
        key += QByteArray::number(m_integer);
        break;
    case Kind::Real: {
        char bits[sizeof(double)];
        std::memcpy(bits, &m_real, sizeof bits);
        key += QByteArray(bits, sizeof bits).toHex();
        break;
    }
    case Kind::Text:
    case Kind::Blob:
        key += m_bytes.toHex();
        break;
    case Kind::Null:
        break;
    }
    return key;
}

// Stricter than SQL on kinds, so integer 1 differs from real 1.0, yet two NULLs are equal.
bool StoredValue::operator==(const StoredValue& other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Integer:
        return m_integer == other.m_integer;
    case Kind::Real:
        return m_real == other.m_real;
    case Kind::Text:
    case Kind::Blob:
        return m_bytes == other.m_bytes;
    case Kind::Null:
        break;
    }
    return true;
}

QString rowLiteral(const StoredRow& row)
{
    QStringList parts;
    for (const StoredValue& value : row)
        parts << value.literal();
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace GridUserModel
