#pragma once

#include "VTImportTableColumnModel.h"

#include <QList>
#include <QString>

// A table that imported rows can go into: an existing table of the connection, or the
// new table that the mapping sheet proposes from the data (`isCreationTable`) until it
// has been created.
class VTImportTableModel
{
public:
    VTImportTableModel() = default;
    VTImportTableModel(QString name, QList<VTImportTableColumnModel> columns, bool isCreationTable = false)
        : m_name(std::move(name))
        , m_columns(std::move(columns))
        , m_isCreationTable(isCreationTable)
    {
    }

    [[nodiscard]] const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // In table order.
    [[nodiscard]] const QList<VTImportTableColumnModel>& columns() const { return m_columns; }
    [[nodiscard]] QList<VTImportTableColumnModel>& columns() { return m_columns; }
    void setColumns(const QList<VTImportTableColumnModel>& columns) { m_columns = columns; }
    [[nodiscard]] bool isCreationTable() const { return m_isCreationTable; }
    void setIsCreationTable(bool isCreationTable) { m_isCreationTable = isCreationTable; }

    friend bool operator==(const VTImportTableModel&, const VTImportTableModel&) = default;

private:
    QString m_name;
    QList<VTImportTableColumnModel> m_columns;
    bool m_isCreationTable = false;
};
