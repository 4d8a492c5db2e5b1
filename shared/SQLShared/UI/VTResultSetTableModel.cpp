#include "VTResultSetTableModel.h"

#include "VTAssert.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <limits>

namespace {

constexpr int BlobBytesShown = 64;

bool isNull(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

} // namespace

VTResultSetTableModel::VTResultSetTableModel(std::shared_ptr<VTDatabaseResultSet> resultSet, QObject* parent)
    : QAbstractTableModel(parent)
    , m_resultSet(std::move(resultSet))
{
    reload();
}

void VTResultSetTableModel::reload()
{
    VT_ASSERT_MAIN_THREAD();
    const QStringList names = m_resultSet ? m_resultSet->columnNames().value_or(QStringList()) : QStringList();
    auto rows = m_resultSet ? m_resultSet->rows() : nullptr;
    const qsizetype available = rows ? rows->size() : 0;

    if (names != m_columnNames || available < m_shownRows) {
        beginResetModel();
        m_columnNames = names;
        m_rows = std::move(rows);
        m_shownRows = 0;
        endResetModel();
    } else if (rows != m_rows) {
        m_rows = std::move(rows);
        // A new snapshot may hold other values in the rows already shown.
        if (m_shownRows > 0 && !m_columnNames.isEmpty())
            emit dataChanged(index(0, 0), index(m_shownRows - 1, int(m_columnNames.size()) - 1));
    }
    // A batch the view has only in part is completed from the new rows; further
    // batches come when the view asks for them.
    const qsizetype batchEnd = (qsizetype(m_shownRows) + BatchSize - 1) / BatchSize * BatchSize;
    showRowsUpTo(m_shownRows == 0 ? BatchSize : batchEnd);
}

void VTResultSetTableModel::showRowsUpTo(qsizetype count)
{
    if (m_columnNames.isEmpty())
        return;
    const qsizetype limit = std::min<qsizetype>({count, availableRowCount(), std::numeric_limits<int>::max()});
    if (limit <= m_shownRows)
        return;
    beginInsertRows(QModelIndex(), m_shownRows, int(limit) - 1);
    m_shownRows = int(limit);
    endInsertRows();
}

QString VTResultSetTableModel::displayText(const QVariant& value)
{
    if (isNull(value))
        return QStringLiteral("NULL");
    switch (value.metaType().id()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        QString text = QStringLiteral("x'") + QString::fromLatin1(bytes.left(BlobBytesShown).toHex()) + QLatin1Char('\'');
        if (bytes.size() > BlobBytesShown)
            text += QChar(0x2026);
        return text;
    }
    case QMetaType::QString: {
        QString text = value.toString();
        if (text.size() > DisplayLimit) {
            text.truncate(DisplayLimit);
            text += QChar(0x2026);
        }
        // One line per row: line breaks show as pilcrows.
        text.replace(QLatin1String("\r\n"), QString(QChar(0x00B6)));
        text.replace(QLatin1Char('\n'), QChar(0x00B6));
        text.replace(QLatin1Char('\r'), QChar(0x00B6));
        return text;
    }
    default:
        return value.toString();
    }
}

int VTResultSetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

int VTResultSetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columnNames.size());
}

QVariant VTResultSetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shownRows || index.column() >= m_columnNames.size() || !m_rows)
        return {};
    const auto& row = m_rows->at(index.row());
    const QVariant value = index.column() < row.size() ? row.at(index.column()) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return displayText(value);
    case Qt::ForegroundRole:
        return isNull(value) ? QVariant(QBrush(Qt::gray)) : QVariant();
    default:
        return {};
    }
}

QVariant VTResultSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columnNames.size() ? QVariant(m_columnNames.at(section)) : QVariant();
    return section + 1;
}

Qt::ItemFlags VTResultSetTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

bool VTResultSetTableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_columnNames.isEmpty() && m_shownRows < availableRowCount()
           && m_shownRows < std::numeric_limits<int>::max();
}

void VTResultSetTableModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        showRowsUpTo(qsizetype(m_shownRows) + BatchSize);
}
