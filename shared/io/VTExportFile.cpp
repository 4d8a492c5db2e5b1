/*
 * Opens, commits and abandons the QSaveFile an export writes through, and turns a file's error
 * code and text into a VTError. A caller opens first, writes, then ends with either commit or
 * fail; an open, commit or fail that ends the export logs the reason and hands it to the
 * out-parameter.
 */
#include "VTExportFile.h"

#include "VTLogHelper.h"

#include <QSaveFile>

namespace {

VTError fileError(const QFileDevice& file, const QString& path)
{
    return VTError(VTExportFile::ErrorDomain, qint64(file.error()),
                   QStringLiteral("The file \"%1\" could not be written: %2").arg(path, file.errorString()));
}

} // namespace

std::unique_ptr<QSaveFile> VTExportFile::open(const QString& path, VTError* error)
{
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        // Taken while the file object still lives: returning null destroys it, and its error text
        // with it.
        const VTError reason = fileError(*file, path);
        VTLogHelper::sharedInstance().logMessage("Unable to open file for export. Error: %@",
                                                 reason.localizedDescription());
        VTError::assign(error, reason);
        return nullptr;
    }
    return file;
}

bool VTExportFile::commit(QSaveFile& file, VTError* error)
{
    if (file.commit())
        return true;
    const VTError reason = fileError(file, file.fileName());
    VTLogHelper::sharedInstance().logMessage("Unable to write export file. Error: %@", reason.localizedDescription());
    VTError::assign(error, reason);
    return false;
}

VTError VTExportFile::writeError(const QFileDevice& file)
{
    return fileError(file, file.fileName());
}

bool VTExportFile::fail(QSaveFile& file, const VTError& reason, VTError* error)
{
    // After this a later commit() discards the temporary file instead of renaming it.
    file.cancelWriting();
    VTLogHelper::sharedInstance().logMessage("Export failed. Error: %@", reason.localizedDescription());
    VTError::assign(error, reason);
    return false;
}
