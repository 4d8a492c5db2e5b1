#pragma once

#include "VTRange.h"

#include <QString>
#include <QStringList>

// One token of a tokenised text: a type code whose meaning depends on the subclass,
// and the token's characters as a range of UTF-16 units. The token does not hold its
// text; consumers cut it from the string that was tokenised.
class VTTokenizerToken
{
public:
    VTTokenizerToken() = default;
    VTTokenizerToken(quint64 type, VTRange range) : m_type(type), m_range(range) {}
    VTTokenizerToken(const VTTokenizerToken&) = default;
    VTTokenizerToken& operator=(const VTTokenizerToken&) = default;
    virtual ~VTTokenizerToken();

    [[nodiscard]] virtual QString typeString() const;
    [[nodiscard]] virtual QString description() const;
    [[nodiscard]] virtual bool isComment() const;

    [[nodiscard]] quint64 type() const { return m_type; }
    void setType(quint64 type) { m_type = type; }
    [[nodiscard]] VTRange range() const { return m_range; }
    void setRange(VTRange range) { m_range = range; }

protected:
    // "{location, length}", the notation ranges are logged in.
    [[nodiscard]] static QString rangeString(VTRange range);
    // "<name of the type> {location, length}", the name taken from `typeNames` by
    // type code, "Unknown" past its end.
    [[nodiscard]] QString describeWithTypeNames(const QStringList& typeNames) const;

private:
    quint64 m_type = 0;
    VTRange m_range;
};
