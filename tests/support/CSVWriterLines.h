#pragma once
// The bytes an export to CSV must write, made the slow and plain way: every cell's
// default text through the CSV writer (UTF-8, quoting by the separator in use, CR LF).

#include "CSVWriter.h"
#include "VTExportRows.h"

#include <QBuffer>

inline QByteArray csvWriterLines(const QList<QVariantList>& rows, const QStringList& headers, QChar separator)
{
    QByteArray bytes;
    {
        CSVWriter writer(std::make_unique<QBuffer>(&bytes), CSVWriter::UTF8StringEncoding, separator, true);
        writer.setLineTerminator(QStringLiteral("\r\n"));
        if (!headers.isEmpty())
            writer.writeLineOfFields(QVariantList(headers.cbegin(), headers.cend()));
        for (const QVariantList& row : rows) {
            QVariantList texts;
            for (const QVariant& value : row)
                texts.append(VTExportRows::defaultText(value));
            writer.writeLineOfFields(texts);
        }
    }
    return bytes;
}
