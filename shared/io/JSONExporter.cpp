#include "JSONExporter.h"

#include "VTExportFile.h"
#include "VTExportNames.h"
#include "VTLogHelper.h"
#include "VTUndecodedText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

bool JSONExporter::exportData(const VTExportRows& rows, const QStringList& headers, const QString& path,
                              const VTExportProgress& progress, VTError* error)
{
    return exportCountingUndecoded(rows, headers, path, progress, error, nullptr);
}

bool JSONExporter::exportCountingUndecoded(const VTExportRows& rows, const QStringList& headers, const QString& path,
                                           const VTExportProgress& progress, VTError* error,
                                           VTUndecodedTextCount* undecoded)
{
    std::unique_ptr<QSaveFile> file = VTExportFile::open(path, error);
    if (!file)
        return false;
    VTLogHelper::sharedInstance().logMessage("There are %ld headers.", qint64(headers.size()));

    // One key per column: two columns of one name (a query may give them) keep both values.
    const QStringList keys = VTExportNames::distinct(headers);
    // The array is written piece by piece: the platform writer serialises one object at
    // a time, so the whole result is never held.
    bool written = file->write("[\n") == 2;
    QVariantList row;
    VTError readError;
    qint64 index = 0;
    const double count = double(rows.count());
    while (written && rows.next(row, &readError)) {
        QJsonObject object;
        const qsizetype columns = std::min(headers.size(), row.size());
        for (qsizetype j = 0; j < columns; ++j) {
            if (undecoded && VTUndecodedText::isUndecodedText(row.at(j)))
                undecoded->add(j);
            object.insert(keys.at(j), displayForObject(row.at(j)));
        }
        QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
        text.chop(1); // the final line feed: a comma may follow
        if (index > 0)
            text.prepend(",\n");
        written = file->write(text) == text.size();
        if (progress && count > 0)
            progress(double(index) / count * 100.0);
        ++index;
    }
    written = written && file->write("\n]\n") == 3;
    if (readError.isSet())
        return VTExportFile::fail(*file, readError, error);
    if (!written)
        return VTExportFile::fail(*file,
                                  VTExportFile::writeError(*file),
                                  error);
    return VTExportFile::commit(*file, error);
}
