#pragma once

#include <QtGlobal>

// Whole reads and writes at an offset of a file open at a descriptor: pread and pwrite
// repeated until every byte has moved (they may move fewer), again after an interrupted
// call. A read that meets the end of the file fails; errno tells why a call failed.
class VTFileBytes
{
public:
    VTFileBytes() = delete;

    static bool readAt(int fd, void* data, qint64 length, qint64 offset);
    static bool writeAt(int fd, const void* data, qint64 length, qint64 offset);
};
