#include "VTFileBytes.h"

#include <cerrno>

#include <unistd.h>

bool VTFileBytes::readAt(int fd, void* data, qint64 length, qint64 offset)
{
    auto* bytes = static_cast<char*>(data);
    while (length > 0) {
        const ssize_t got = ::pread(fd, bytes, size_t(length), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        bytes += got;
        length -= got;
        offset += got;
    }
    return true;
}

bool VTFileBytes::writeAt(int fd, const void* data, qint64 length, qint64 offset)
{
    const auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t wrote = ::pwrite(fd, bytes, size_t(length), offset);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = EIO;
            return false;
        }
        bytes += wrote;
        length -= wrote;
        offset += wrote;
    }
    return true;
}
