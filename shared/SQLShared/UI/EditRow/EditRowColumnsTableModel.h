#pragma once

#include "VTEditRowColumn.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>

// The two columns of the edit-row sheet's table, "Column" and "Value", over the sheet's
// own copy of the column records: the data source's records are written by its queue
// while they load and save, and never read by the table.
//
// Key columns are named in the key colour; values the database will fill in (the
// default, "<auto increment>") and NULL are grey. The selected row draws all of them
// white, so the model is told which row is selected.
class EditRowColumnsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColumnName = 0, ColumnValue = 1 };

    explicit EditRowColumnsTableModel(QObject* parent = nullptr);

    [[nodiscard]] const QList<VTEditRowColumn>& columns() const { return m_columns; }
    // Replaces every record and resets the view.
    void setColumns(const QList<VTEditRowColumn>& columns);
    [[nodiscard]] const VTEditRowColumn& columnAt(int row) const { return m_columns.at(row); }
    // Replaces one record and redraws its row.
    void setColumnAt(int row, const VTEditRowColumn& column);

    // -1 when no row is selected.
    [[nodiscard]] int selectedRow() const { return m_selectedRow; }
    void setSelectedRow(int row);

    // The text of a value cell: a string as it is; a number's digits; NULL; bytes as
    // "0x" and hexadecimal digits (the first 1024 bytes, then "..."); a date; otherwise
    // the name of the value's type. Without a value: the default when there is one,
    // else "<auto increment>" for an identity column, else NULL.
    [[nodiscard]] static QString valueText(const VTEditRowColumn& column);
    // Whether the value cell is drawn grey (the default, "<auto increment>", NULL).
    [[nodiscard]] static bool isValueGrey(const VTEditRowColumn& column);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

private:
    [[nodiscard]] QVariant foreground(int row, int column) const;

    QList<VTEditRowColumn> m_columns;
    int m_selectedRow = -1;
};
