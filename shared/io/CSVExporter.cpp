#include "CSVExporter.h"

#include "CSVWriter.h"
#include "VTExportFile.h"
#include "VTLogHelper.h"

#include <QBuffer>
#include <QSaveFile>

bool CSVExporter::exportData(const VTExportRows& rows, const QStringList& headers, const QString& path,
                             QChar separator, const VTExportProgress& progress, VTError* error)
{
    VTLogHelper::sharedInstance().logMessage("CSVExporter is going to export %ld rows.", rows.count());
    std::unique_ptr<QSaveFile> file = VTExportFile::open(path, error);
    if (!file)
        return false;
    QSaveFile* target = file.get();
    // The writer quotes by the separator in use; its stream is handed back to be
    // committed, as a save file is never simply closed.
    CSVWriter writer(std::move(file), CSVWriter::UTF8StringEncoding, separator, true);
    writer.setLineTerminator(QStringLiteral("\r\n"));
    if (!headers.isEmpty())
        writer.writeLineOfFields(QVariantList(headers.cbegin(), headers.cend()));

    QVariantList row;
    QVariantList texts;
    VTError readError;
    qint64 index = 0;
    const double count = double(rows.count());
    while (rows.next(row, &readError)) {
        texts.clear();
        texts.reserve(row.size());
        for (const QVariant& value : std::as_const(row))
            texts.append(VTExportRows::defaultText(value));
        writer.writeLineOfFields(texts);
        if (writer.hadWriteError())
            break;
        if (progress && count > 0)
            progress(double(index) / count * 100.0);
        ++index;
    }
    const bool writeFailed = writer.hadWriteError();
    std::unique_ptr<QIODevice> stream = writer.releaseStream();
    if (readError.isSet())
        return VTExportFile::fail(*target, readError, error);
    if (writeFailed)
        return VTExportFile::fail(*target,
                                  VTExportFile::writeError(*target),
                                  error);
    return VTExportFile::commit(*target, error);
}

bool CSVExporter::exportData(const VTExportRows& rows, const QStringList& headers, const QString& path,
                             const VTExportProgress& progress, VTError* error)
{
    return exportData(rows, headers, path, QLatin1Char(','), progress, error);
}

QString CSVExporter::prepareField(const QString& field, QChar separator)
{
    QByteArray bytes;
    {
        CSVWriter writer(std::make_unique<QBuffer>(&bytes), CSVWriter::UTF8StringEncoding, separator, true);
        writer.writeField(field);
    }
    return QString::fromUtf8(bytes);
}
