#pragma once

#include <QString>
#include <QVariantList>

// The server table a workspace table-designer tab works on: its schema and name, and its
// columns once the designer has loaded them.
class SQLTable
{
public:
    [[nodiscard]] const QString& schema() const { return m_schema; }
    void setSchema(const QString& schema) { m_schema = schema; }
    [[nodiscard]] const QString& tableName() const { return m_tableName; }
    void setTableName(const QString& name) { m_tableName = name; }
    // For the engine's designer to fill; empty (never missing) until then.
    [[nodiscard]] const QVariantList& columns() const { return m_columns; }
    void setColumns(const QVariantList& columns) { m_columns = columns; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    void setLoaded(bool loaded) { m_loaded = loaded; }

private:
    QString m_schema;
    QString m_tableName;
    QVariantList m_columns;
    bool m_loaded = false;
};
