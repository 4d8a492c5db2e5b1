#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Describes blobs by content type and size instead of showing their bytes.
class Misc
{
public:
    Misc() = delete;

    // "1022 bytes", "1.00 kb", "5.000 mb", "1.0000 gb" (1024 as the step).
    [[nodiscard]] static QString stringFromFileSize(quint64 size);
    // "image/png; 2.00 kb" for a blob; "Binary Data; ..." when libmagic cannot tell;
    // the empty string for anything that is not a blob.
    [[nodiscard]] static QString displayForData(const QVariant& value);
    // Writes the blob to a temporary file and opens it with the desktop's default application.
    static void previewData(const QByteArray& data);
    // The file previewData writes (with the extension it chooses), or a null string
    // when libmagic cannot describe the data.
    static QString previewFileForData(const QByteArray& data);
    // The usual extension of the blob's MIME type, or "unknown".
    [[nodiscard]] static QString extensionForData(const QByteArray& data);
};
