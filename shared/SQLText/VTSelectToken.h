#pragma once

#include "VTRange.h"

#include <QString>

// One piece of a SELECT statement as the SELECT parser found it: the trimmed text as
// written and where it stands in the parsed text.
class VTSelectToken
{
public:
    enum : quint64 {
        TypeUnknown = 0,
        TypeKeyword = 1,
        TypeField = 2,
        TypeTable = 3,
    };

    VTSelectToken() = default;
    VTSelectToken(const VTSelectToken&) = default;
    VTSelectToken& operator=(const VTSelectToken&) = default;
    virtual ~VTSelectToken();

    [[nodiscard]] const QString& token() const { return m_token; }
    void setToken(const QString& token) { m_token = token; }
    [[nodiscard]] quint64 tokenType() const { return m_tokenType; }
    void setTokenType(quint64 tokenType) { m_tokenType = tokenType; }
    [[nodiscard]] VTRange tokenRange() const { return m_tokenRange; }
    void setTokenRange(VTRange tokenRange) { m_tokenRange = tokenRange; }

    // "UNKNOWN", "KEYWORD", "FIELD" or "TABLE"; empty for any other type.
    [[nodiscard]] QString typeDisplay() const;
    // "{location, length} (TYPE) - RAW (text)".
    [[nodiscard]] virtual QString description() const;

private:
    QString m_token;
    quint64 m_tokenType = TypeUnknown;
    VTRange m_tokenRange;
};
