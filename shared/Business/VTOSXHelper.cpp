/*
 * Logs the system's product name and reads the user's name when the shared instance is created.
 * getUsername does a new database lookup at each call, while currentUsername returns the stored
 * result.
 */
#include "VTOSXHelper.h"

#include "VTLogHelper.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace {
constexpr qsizetype MaxUsernameBytes = 255;

// Cuts UTF-8 at a character boundary so that a long name never ends in half a character.
QByteArray truncatedUtf8(QByteArray bytes, qsizetype maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    qsizetype end = maxBytes;
    // Bytes of the form 10xxxxxx continue a character. If a two-byte character occupies bytes 254
    // and 255, the byte at 255 is a continuation, so the cut moves back to 254 and drops the whole
    // character.
    while (end > 0 && (uchar(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}
} // namespace

VTOSXHelper& VTOSXHelper::sharedInstance()
{
    static VTOSXHelper instance;
    return instance;
}

VTOSXHelper::VTOSXHelper()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("OSXHelper found version: %@"),
                                             QSysInfo::prettyProductName());
    m_currentUsername = getUsername();
}

QString VTOSXHelper::getUsername()
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (bufferSize <= 0)
        bufferSize = 16384;
    // The strings in `entry` point into this buffer, so it must live until the name has been
    // copied.
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name
        || !*found->pw_name)
        return QStringLiteral("<none>");
    return QString::fromUtf8(truncatedUtf8(QByteArray(found->pw_name), MaxUsernameBytes));
}
