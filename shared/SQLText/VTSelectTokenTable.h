#pragma once

#include "VTSelectToken.h"

// A source table of a SELECT statement: its words before AS as the name and those
// after AS as the alias (empty without AS).
class VTSelectTokenTable : public VTSelectToken
{
public:
    VTSelectTokenTable() { setTokenType(TypeTable); }

    [[nodiscard]] const QString& tableName() const { return m_tableName; }
    void setTableName(const QString& tableName) { m_tableName = tableName; }
    [[nodiscard]] const QString& tableAlias() const { return m_tableAlias; }
    void setTableAlias(const QString& tableAlias) { m_tableAlias = tableAlias; }

    // The base description followed by "[name] AS {alias}", or "[name] NO ALIAS".
    [[nodiscard]] QString description() const override;

private:
    QString m_tableName;
    QString m_tableAlias;
};
