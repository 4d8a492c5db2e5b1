#pragma once

#include "VTError.h"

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
    virtual void parserDidEndLine(qint64 recordNumber) = 0;
    virtual void parserDidEndDocument() = 0;
    virtual void parserDidFailWithError(const VTError& error) = 0;
};
