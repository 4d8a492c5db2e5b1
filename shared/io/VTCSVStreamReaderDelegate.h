#pragma once

#include "VTError.h"

#include <QByteArrayView>
#include <QString>

// What a VTCSVStreamReader reports, in this order: the document begins; for each record
// its beginning (records counted from 1), one call per field (fields counted from 0) and
// its end; then the document ends, or, on error, the failure instead. Every call comes on
// the reading thread.
class VTCSVStreamReaderDelegate
{
public:
    virtual ~VTCSVStreamReaderDelegate() = default;

    virtual void parserDidBeginDocument() {}
    virtual void parserDidBeginLine(qint64 recordNumber) = 0;
    virtual void parserDidReadField(const QString& field, qint64 fieldIndex) = 0;
    // What the reader calls for each field: its UTF-8 bytes, valid only during the call.
    // By default the bytes are decoded for parserDidReadField; a delegate that can use
    // them as they are (an import binding text straight into SQLite) overrides this and
    // spares a string per field.
    virtual void parserDidReadUTF8Field(QByteArrayView utf8, qint64 fieldIndex)
    {
        // An empty field stays an empty text, never a null one.
        const QString field = utf8.isEmpty() ? QStringLiteral("") : QString::fromUtf8(utf8);
        parserDidReadField(field, fieldIndex);
    }
    virtual void parserDidEndLine(qint64 recordNumber) = 0;
    virtual void parserDidEndDocument() = 0;
    virtual void parserDidFailWithError(const VTError& error) = 0;
};
