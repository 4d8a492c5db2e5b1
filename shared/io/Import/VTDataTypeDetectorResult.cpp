/*
 * Builds the readable form of a detection result; a type code other than the two constants reads
 * as "unknown", and the decimal flag shows only for numbers.
 */
#include "VTDataTypeDetectorResult.h"

#include "VTFormat.h"

QString VTDataTypeDetectorResult::description() const
{
    QString type = QStringLiteral("unknown");
    if (m_dataType == NumericType)
        type = m_isDecimal ? QStringLiteral("numeric(decimal)") : QStringLiteral("numeric");
    else if (m_dataType == StringType)
        type = QStringLiteral("string");
    return vtFormat(QStringLiteral("VTDataTypeDetectorResult %@ (%@)"), type,
                    m_allowsNulls ? QStringLiteral("null") : QStringLiteral("not null"));
}
