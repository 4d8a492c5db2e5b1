#pragma once
// One value as SQLite stores it: its storage class and its bytes, never a text made for the
// eye. The user-side grid model names rows, binds parameters and compares files with these.

#include <QByteArray>
#include <QList>
#include <QString>

struct sqlite3_stmt;

namespace GridUserModel {

class StoredValue
{
public:
    enum class Kind
    {
        Null,
        Integer,
        Real,
        Text,
        Blob,
    };

    StoredValue() = default;
    static StoredValue integer(qint64 value);
    static StoredValue real(double value);
    // Text as bytes: SQLite keeps what it is given, UTF-8 or not.
    static StoredValue text(const QByteArray& bytes);
    static StoredValue text(const QString& text) { return StoredValue::text(text.toUtf8()); }
    static StoredValue blob(const QByteArray& bytes);

    // The value of column `column` of the statement's current row, as stored.
    static StoredValue fromColumn(sqlite3_stmt* statement, int column);
    // Binds the value, storage class and bytes unchanged, to parameter `index` (from 1).
    int bind(sqlite3_stmt* statement, int index) const;

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    bool isNumber() const { return m_kind == Kind::Integer || m_kind == Kind::Real; }
    qint64 integerValue() const { return m_integer; }
    double realValue() const { return m_real; }
    const QByteArray& bytes() const { return m_bytes; }
    // A text whose bytes are valid UTF-8.
    bool isUtf8Text() const;

    // An SQL literal that stores this value again (text that is not UTF-8 as a cast blob).
    QString literal() const;
    // A key that sorts equal values together (rows of a file are compared as sorted lists).
    QByteArray sortKey() const;

    bool operator==(const StoredValue& other) const;
    bool operator!=(const StoredValue& other) const { return !(*this == other); }

private:
    Kind m_kind = Kind::Null;
    qint64 m_integer = 0;
    double m_real = 0;
    QByteArray m_bytes;
};

using StoredRow = QList<StoredValue>;

// "(1, 'a', NULL)": a row as SQL literals, for reports.
QString rowLiteral(const StoredRow& row);

} // namespace GridUserModel
