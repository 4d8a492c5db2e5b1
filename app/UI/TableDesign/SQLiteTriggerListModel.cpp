/*
 * Presents the triggers of one table as two text columns, read from the table at each request and
 * not cached. A cell is found in two steps: the column number gives an identifier, and objectValue
 * turns identifier and row into text. Code that changes the table's triggers must therefore call
 * reloadData, so that attached views ask again.
 */
#include "SQLiteTriggerListModel.h"

#include "SQLiteTable.h"
#include "SQLiteTableTrigger.h"

SQLiteTriggerListModel::SQLiteTriggerListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void SQLiteTriggerListModel::setTable(const std::shared_ptr<SQLiteTable>& table)
{
    beginResetModel();
    m_table = table;
    endResetModel();
}

void SQLiteTriggerListModel::reloadData()
{
    // The reset is empty on purpose: the table stays the same, but views drop their row count and
    // selection and read the rows anew.
    beginResetModel();
    endResetModel();
}

QString SQLiteTriggerListModel::identifier(int column)
{
    switch (column) {
    case NameColumn:
        return QStringLiteral("triggerName");
    case SQLColumn:
        return QStringLiteral("triggerSQL");
    default:
        return QString();
    }
}

QString SQLiteTriggerListModel::oneLine(const QString& sql)
{
    // Trimmed as white space and line breaks: blanks, tabs, CR, LF and the other breaks.
    qsizetype begin = 0;
    qsizetype end = sql.size();
    while (begin < end && sql.at(begin).isSpace())
        ++begin;
    while (end > begin && sql.at(end - 1).isSpace())
        --end;
    QString line = sql.mid(begin, end - begin);
    // Trimming came first, so only inner line feeds are left: a line feed between "a" and "b"
    // gives "a b", while one at the end has gone without leaving a blank.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString SQLiteTriggerListModel::objectValue(const QString& identifier, int row) const
{
    // Without a table an empty list stands in, so the range test below turns every row away.
    const auto triggers = m_table ? m_table->triggers() : QList<std::shared_ptr<SQLiteTableTrigger>>();
    if (row < 0 || row >= triggers.size())
        return QString();
    if (identifier.compare(QLatin1String("triggerName"), Qt::CaseInsensitive) == 0)
        return triggers.at(row)->name();
    if (identifier.compare(QLatin1String("triggerSQL"), Qt::CaseInsensitive) == 0)
        return oneLine(triggers.at(row)->sql());
    return identifier;
}

int SQLiteTriggerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_table ? 0 : int(m_table->triggers().size());
}

int SQLiteTriggerListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant SQLiteTriggerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const QString value = objectValue(identifier(index.column()), index.row());
    if (role == Qt::DisplayRole)
        return value;
    if (role == AttributedTextRole && index.column() == SQLColumn) {
        // Without a colourer the plain line is wrapped, so the role still yields an attributed
        // text.
        return QVariant::fromValue(m_colourer ? m_colourer(value, index.row()) : VTMutableAttributedString(value));
    }
    return QVariant();
}

QVariant SQLiteTriggerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case SQLColumn:
        return QStringLiteral("SQL");
    default:
        return QVariant();
    }
}
