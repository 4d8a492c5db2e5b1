#pragma once

#include "VTError.h"

#include <QString>

#include <memory>

class QFileDevice;
class QSaveFile;

// The target of one export: written beside the file it replaces and renamed over it
// only once every byte is down, so a failed or interrupted export never leaves half a
// file and never touches an existing one.
class VTExportFile
{
public:
    VTExportFile() = delete;

    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.export");

    // An open file for `path`; none, with the reason logged and in `error`, when it
    // cannot be made.
    [[nodiscard]] static std::unique_ptr<QSaveFile> open(const QString& path, VTError* error);
    // Puts the file in place; NO (with the reason) when a write failed or the rename did.
    static bool commit(QSaveFile& file, VTError* error);
    // Why writing `file` failed.
    [[nodiscard]] static VTError writeError(const QFileDevice& file);
    // Drops the file: the target stays as it was. `reason` goes to the log and `error`.
    static bool fail(QSaveFile& file, const VTError& reason, VTError* error);
};
