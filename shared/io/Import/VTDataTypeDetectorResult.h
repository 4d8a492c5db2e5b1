#pragma once

#include <QString>
#include <QtGlobal>

// What the type detection found in one column of imported values.
class VTDataTypeDetectorResult
{
public:
    static constexpr qint32 StringType = 0;
    static constexpr qint32 NumericType = 1;

    // At least one value was absent, the null marker, or a NULL text.
    [[nodiscard]] bool allowsNulls() const { return m_allowsNulls; }
    void setAllowsNulls(bool allowsNulls) { m_allowsNulls = allowsNulls; }
    // NumericType or StringType.
    [[nodiscard]] qint32 dataType() const { return m_dataType; }
    void setDataType(qint32 dataType) { m_dataType = dataType; }
    // Meaningful only for NumericType: a value carried the locale's decimal separator.
    [[nodiscard]] bool isDecimal() const { return m_isDecimal; }
    void setIsDecimal(bool isDecimal) { m_isDecimal = isDecimal; }
    // UTF-16 length of the longest non-NULL value; 0 when there is none.
    [[nodiscard]] quint64 maxLength() const { return m_maxLength; }
    void setMaxLength(quint64 maxLength) { m_maxLength = maxLength; }

    // "VTDataTypeDetectorResult numeric(decimal) (null)" and the like.
    [[nodiscard]] QString description() const;

    friend bool operator==(const VTDataTypeDetectorResult&, const VTDataTypeDetectorResult&) = default;

private:
    bool m_allowsNulls = false;
    qint32 m_dataType = StringType;
    bool m_isDecimal = false;
    quint64 m_maxLength = 0;
};
