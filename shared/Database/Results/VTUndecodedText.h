#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

// A text value of a database whose bytes are not valid UTF-8: a text all the same (not
// binary data), kept as the very bytes the database holds, so that a row it belongs to
// can be named by it and written back unchanged. It shows as those bytes read as UTF-8,
// each byte that begins no character shown as U+FFFD; a QVariant holding one converts to
// that text.
class VTUndecodedText
{
public:
    VTUndecodedText() = default;
    explicit VTUndecodedText(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    [[nodiscard]] const QByteArray& bytes() const { return m_bytes; }
    // The bytes read as UTF-8, with U+FFFD where they begin no character.
    [[nodiscard]] QString text() const;

    friend bool operator==(const VTUndecodedText& a, const VTUndecodedText& b) { return a.m_bytes == b.m_bytes; }
    friend bool operator!=(const VTUndecodedText& a, const VTUndecodedText& b) { return !(a == b); }
    friend bool operator<(const VTUndecodedText& a, const VTUndecodedText& b) { return a.m_bytes < b.m_bytes; }

    // Whether `value` holds one.
    [[nodiscard]] static bool isUndecodedText(const QVariant& value);
    [[nodiscard]] static QVariant variant(const QByteArray& bytes);
    // The metatype id, registered (with its conversion to QString) on first use.
    [[nodiscard]] static int typeId();

private:
    QByteArray m_bytes;
};

Q_DECLARE_METATYPE(VTUndecodedText)
