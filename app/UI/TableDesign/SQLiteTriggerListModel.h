#pragma once

#include "VTMutableAttributedString.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>

class SQLiteTable;

// The triggers of a table or view, one row each: the name, and the CREATE TRIGGER text
// on one line, coloured by the owner's colourer.
class SQLiteTriggerListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NameColumn = 0, SQLColumn = 1 };
    // The coloured one-line text of the SQL cell (a VTMutableAttributedString).
    static constexpr int AttributedTextRole = Qt::UserRole + 20;

    // Colours the one-line text of `row`.
    using Colourer = std::function<VTMutableAttributedString(const QString& line, int row)>;

    explicit SQLiteTriggerListModel(QObject* parent = nullptr);

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    void setTable(const std::shared_ptr<SQLiteTable>& table);
    void reloadData();
    void setColourer(Colourer colourer) { m_colourer = std::move(colourer); }

    // The SQL as one line: white space and line breaks trimmed from both ends and every
    // line feed made a blank; carriage returns stay.
    [[nodiscard]] static QString oneLine(const QString& sql);
    // Compared ignoring case: "triggerName" the name, "triggerSQL" the one-line text; any
    // other identifier is answered with itself; rows past the end give the empty text.
    [[nodiscard]] QString objectValue(const QString& identifier, int row) const;
    [[nodiscard]] static QString identifier(int column);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<SQLiteTable> m_table;
    Colourer m_colourer;
};
