#pragma once

#include "VTError.h"

#include <QString>

// Copies whole files without passing their bytes through user space where the kernel can
// help: a reflink (the copy shares the source's blocks until either is written) where the
// file system offers one, else copy_file_range, else sendfile, else a read/write loop.
// Each way is tried only when the one before it is not offered for these two files, so a
// copy never mixes two of them.
//
// Nothing is flushed to disk here: a private working file has no need to be, and the
// caller that must survive a crash flushes exactly what it has to.
class VTFileCopier
{
public:
    // The ways of copying, from the cheapest. Also the first way a copy may try, so that
    // tests reach each fallback on any file system.
    enum class Method { Reflink, CopyFileRange, SendFile, ReadWrite };

    // Errors carry errno as their code.
    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.filecopier");

    // Copies every byte of the file open for reading at `sourceFd` (from its start,
    // whatever its position) into the empty file open for writing at `targetFd`. NO with
    // the reason when a read or a write fails; the target then holds part of the bytes.
    // `used` receives the way that copied.
    static bool copy(int sourceFd, int targetFd, VTError* error, Method* used = nullptr,
                     Method first = Method::Reflink);

    // Copies the file at `source` to a new file at `target` made with `mode` (the umask
    // does not apply), replacing a file already there. Nothing is left at `target` when
    // the copy fails. Only a regular file is copied: the source is opened without
    // blocking and looked at through that descriptor, so a named pipe never holds the copy
    // up and a device never fills the disk; anything else is refused (EISDIR for a folder,
    // EINVAL otherwise, with kindOfFile's words in the message) before a byte is read and
    // before `target` is touched.
    static bool copyFile(const QString& source, const QString& target, unsigned mode, VTError* error,
                         Method* used = nullptr, Method first = Method::Reflink);

    // An error of this domain for the errno value `code`, naming the file.
    [[nodiscard]] static VTError posixError(int code, const QString& path);

    // What a file of the mode `st_mode` is, in words for a message: "a folder", "a named
    // pipe", "a device", "a socket", "a link"; empty for a regular file.
    [[nodiscard]] static QString kindOfFile(unsigned st_mode);
};
