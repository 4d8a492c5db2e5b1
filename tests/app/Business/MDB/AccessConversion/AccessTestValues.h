#pragma once
// Access OLE values built byte by byte, as Access stores an embedded object: its own
// header (signature, sizes and offsets of the object's name and class, then both texts),
// followed by an OLE 1.0 object (version, format, type name, empty topic and item
// names, the payload's length and the payload).

#include <QByteArray>

namespace AccessTestValues {

inline void put16(QByteArray& bytes, qsizetype offset, quint16 value)
{
    bytes[offset] = char(value & 0xff);
    bytes[offset + 1] = char(value >> 8);
}

inline void put32(QByteArray& bytes, qsizetype offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xff);
}

inline QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    put32(bytes, 0, value);
    return bytes;
}

inline QByteArray oleValue(const QByteArray& payload, const QByteArray& name = QByteArray("Bitmap Image", 13),
                           const QByteArray& className = QByteArray("Paint.Picture", 14))
{
    QByteArray header(20, '\0');
    const quint16 headerSize = quint16(20 + name.size() + className.size());
    put16(header, 0, 0x1c15);
    put16(header, 2, headerSize);
    put16(header, 4, 2);
    put16(header, 8, quint16(name.size()));
    put16(header, 10, quint16(className.size()));
    put16(header, 12, 20);
    put16(header, 14, quint16(20 + name.size()));
    put32(header, 16, 0xffffffff);
    QByteArray value = header + name + className;
    value += le32(0x0501) + le32(2) + le32(quint32(className.size())) + className;
    value += le32(0) + le32(0) + le32(quint32(payload.size())) + payload;
    return value;
}

// Where the OLE 1.0 object of a value made by oleValue starts.
inline qsizetype oleStart(const QByteArray& value)
{
    const auto at = [&](qsizetype offset) { return qsizetype(uchar(value[offset]) | (uchar(value[offset + 1]) << 8)); };
    return at(14) + at(10);
}

// Where the payload's length lies in a value made by oleValue.
inline qsizetype dataLengthOffset(const QByteArray& value)
{
    const qsizetype start = oleStart(value);
    const qsizetype typeNameLength = qsizetype(uchar(value[start + 8]) | (uchar(value[start + 9]) << 8));
    return start + 12 + typeNameLength + 8;
}

} // namespace AccessTestValues
