#pragma once

#include <QString>

// One choice of an enumeration cell: what the picker shows and what the cell gets.
class VTEnumEditorEntry
{
public:
    VTEnumEditorEntry() = default;
    VTEnumEditorEntry(QString displayName, QString value)
        : m_displayName(std::move(displayName))
        , m_value(std::move(value))
    {
    }

    [[nodiscard]] const QString& displayName() const { return m_displayName; }
    void setDisplayName(const QString& displayName) { m_displayName = displayName; }
    [[nodiscard]] const QString& value() const { return m_value; }
    void setValue(const QString& value) { m_value = value; }

    friend bool operator==(const VTEnumEditorEntry&, const VTEnumEditorEntry&) = default;

private:
    QString m_displayName;
    QString m_value;
};
