#include "VTFileBytes.h"

#include <cerrno>

#include <unistd.h>

namespace {

// Calls `move` (pread or pwrite) until `length` bytes have moved; a call that moves
// nothing fails with EIO.
template<typename Bytes, typename Move>
bool moveAll(int fd, Bytes* bytes, qint64 length, qint64 offset, Move move)
{
    while (length > 0) {
        const ssize_t moved = move(fd, bytes, size_t(length), offset);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0) {
            if (moved == 0)
                errno = EIO;
            return false;
        }
        bytes += moved;
        length -= moved;
        offset += moved;
    }
    return true;
}

} // namespace

bool VTFileBytes::readAt(int fd, void* data, qint64 length, qint64 offset)
{
    return moveAll(fd, static_cast<char*>(data), length, offset, ::pread);
}

bool VTFileBytes::writeAt(int fd, const void* data, qint64 length, qint64 offset)
{
    return moveAll(fd, static_cast<const char*>(data), length, offset, ::pwrite);
}
