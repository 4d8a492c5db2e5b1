#pragma once

#include "VTSelectToken.h"

// A result field of a SELECT statement: its words before AS as the name and those
// after AS as the alias (empty without AS).
class VTSelectTokenField : public VTSelectToken
{
public:
    VTSelectTokenField() { setTokenType(TypeField); }

    [[nodiscard]] const QString& columnName() const { return m_columnName; }
    void setColumnName(const QString& columnName) { m_columnName = columnName; }
    [[nodiscard]] const QString& columnAlias() const { return m_columnAlias; }
    void setColumnAlias(const QString& columnAlias) { m_columnAlias = columnAlias; }

    // The base description followed by "[name] AS {alias}", or "[name] NO ALIAS".
    [[nodiscard]] QString description() const override;

private:
    QString m_columnName;
    QString m_columnAlias;
};
