#pragma once

#include <QString>

// One column of a table that imported rows can go into.
class VTImportTableColumnModel
{
public:
    VTImportTableColumnModel() = default;
    VTImportTableColumnModel(QString name, QString dataTypeDisplay, bool allowsNulls)
        : m_name(std::move(name))
        , m_dataTypeDisplay(std::move(dataTypeDisplay))
        , m_allowsNulls(allowsNulls)
    {
    }

    [[nodiscard]] const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // The engine's type name as the user sees it.
    [[nodiscard]] const QString& dataTypeDisplay() const { return m_dataTypeDisplay; }
    void setDataTypeDisplay(const QString& dataTypeDisplay) { m_dataTypeDisplay = dataTypeDisplay; }
    [[nodiscard]] bool allowsNulls() const { return m_allowsNulls; }
    void setAllowsNulls(bool allowsNulls) { m_allowsNulls = allowsNulls; }

    // "ImportTableColumnModel - name, type".
    [[nodiscard]] QString description() const;

    friend bool operator==(const VTImportTableColumnModel&, const VTImportTableColumnModel&) = default;

private:
    QString m_name;
    QString m_dataTypeDisplay;
    bool m_allowsNulls = false;
};
