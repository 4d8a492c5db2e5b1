#pragma once

#include <QByteArray>
#include <QString>

namespace HexDump {

// Every byte as two lower-case hexadecimal digits, without separators.
[[nodiscard]] QString hexval(const QByteArray& data);

// A classic dump, one line per 16 bytes: "[offset]   hex column  character column\n".
// The hex column is padded to 50 characters so that a short last line's characters
// line up; only ASCII letters and digits show as themselves, every other byte as ".".
[[nodiscard]] QString hexdump(const QByteArray& data);

} // namespace HexDump
