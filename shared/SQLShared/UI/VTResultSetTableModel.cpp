#include "VTResultSetTableModel.h"

#include "ResultSetViewControllerHelper.h"
#include "VTAssert.h"
#include "VTTableResources.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

bool isNull(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

enum Kind { NullKind, NumberKind, TextKind, BinaryKind, DateKind, OtherKind };

Kind kindOf(const QVariant& value)
{
    if (isNull(value))
        return NullKind;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::Float:
        return NumberKind;
    case QMetaType::QString:
        return TextKind;
    case QMetaType::QByteArray:
        return BinaryKind;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return DateKind;
    default:
        return OtherKind;
    }
}

bool isReal(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

template<typename T>
int sign(T a, T b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// An integer against a real, exactly: a conversion of either would tie values that
// differ and break the order's transitivity.
int compareIntegerWithReal(qint64 integer, double real)
{
    if (std::isnan(real))
        return 1; // NaN ranks below every number
    if (real >= 9223372036854775808.0)
        return -1;
    if (real < -9223372036854775808.0)
        return 1;
    const double whole = std::trunc(real);
    const auto truncated = qint64(whole);
    if (integer != truncated)
        return sign(integer, truncated);
    return sign(0.0, real - whole);
}

int compareNumbers(const QVariant& a, const QVariant& b)
{
    const bool realA = isReal(a);
    const bool realB = isReal(b);
    if (!realA && !realB)
        return sign(a.toLongLong(), b.toLongLong());
    if (realA && realB) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        if (std::isnan(x) || std::isnan(y))
            return sign(std::isnan(x) ? 0 : 1, std::isnan(y) ? 0 : 1);
        return sign(x, y);
    }
    if (realA)
        return -compareIntegerWithReal(b.toLongLong(), a.toDouble());
    return compareIntegerWithReal(a.toLongLong(), b.toDouble());
}

} // namespace

qsizetype VTResultSetTableModel::Snapshot::sourceRow(qsizetype row) const
{
    if (!rows || row < 0 || row >= size())
        return -1;
    return order ? qsizetype((*order)[size_t(row)]) : row;
}

QVariant VTResultSetTableModel::Snapshot::value(qsizetype row, qsizetype column) const
{
    const qsizetype source = sourceRow(row);
    if (source < 0)
        return {};
    const VTDatabaseResultSet::Rows::Row values = rows->at(source);
    return column >= 0 && column < values.size() ? values.at(column) : QVariant();
}

QString VTResultSetTableModel::Snapshot::stringValue(const ResultSetViewControllerHelper* helper, qsizetype row,
                                                     qsizetype column, bool allowTruncate) const
{
    const qsizetype source = sourceRow(row);
    if (source < 0)
        return {};
    if (helper)
        return helper->stringValueForRow(source, column, *rows, allowTruncate);
    return ResultSetViewControllerHelper::stringValue(value(row, column), allowTruncate);
}

VTResultSetTableModel::VTResultSetTableModel(std::shared_ptr<VTDatabaseResultSet> resultSet, QObject* parent)
    : QAbstractTableModel(parent)
    , m_resultSet(std::move(resultSet))
{
    reload();
}

VTResultSetTableModel::~VTResultSetTableModel() = default;

void VTResultSetTableModel::reload()
{
    VT_ASSERT_MAIN_THREAD();
    const QStringList names = m_resultSet ? m_resultSet->columnNames().value_or(QStringList()) : QStringList();
    auto rows = m_resultSet ? m_resultSet->rows() : nullptr;
    if (m_order && names == m_columnNames)
        rows = m_rows; // the sorted rows stay until the next sort
    const qsizetype available = m_order && names == m_columnNames ? qsizetype(m_order->size()) : rows ? rows->size() : 0;

    if (names != m_columnNames || available < m_shownRows) {
        beginResetModel();
        m_columnNames = names;
        m_rows = std::move(rows);
        if (m_order && qsizetype(m_order->size()) != available) {
            m_order.reset();
            m_sortColumn = -1;
        }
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

void VTResultSetTableModel::fetchAll()
{
    showRowsUpTo(availableRowCount());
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

void VTResultSetTableModel::setPrimaryKeyColumns(const QSet<int>& columns)
{
    m_primaryKeyColumns = columns;
    if (m_shownRows > 0 && !m_columnNames.isEmpty())
        emit dataChanged(index(0, 0), index(m_shownRows - 1, int(m_columnNames.size()) - 1));
}

void VTResultSetTableModel::setEditable(bool editable)
{
    m_editable = editable;
}

QVariant VTResultSetTableModel::value(qsizetype row, qsizetype column) const
{
    return snapshot().value(row, column);
}

QString VTResultSetTableModel::stringValue(qsizetype row, qsizetype column, bool allowTruncate) const
{
    return snapshot().stringValue(m_helper, row, column, allowTruncate);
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
    switch (role) {
    case Qt::DisplayRole: {
        const QString text = stringValue(index.row(), index.column(), true);
        return text.isNull() ? VTTableResources::nullAttributedString().string : text;
    }
    case Qt::EditRole:
        return stringValue(index.row(), index.column(), false);
    case Qt::ToolTipRole: {
        const QString text = stringValue(index.row(), index.column(), false);
        return text.isNull() ? QVariant() : QVariant(text);
    }
    case Qt::ForegroundRole: {
        const bool selected = isSelected(index.row(), index.column());
        if (isNull(value(index.row(), index.column())))
            return QBrush(selected ? VTTableResources::selectedNullAttributedString().foregroundColor
                                   : VTTableResources::nullAttributedString().foregroundColor);
        if (m_primaryKeyColumns.contains(index.column()))
            return QBrush(selected ? QColor(Qt::white) : VTTableResources::primaryKeyColor());
        return {};
    }
    default:
        return {};
    }
}

QVariant VTResultSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole && orientation == Qt::Horizontal)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columnNames.size() ? QVariant(m_columnNames.at(section)) : QVariant();
    return section + 1;
}

Qt::ItemFlags VTResultSetTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (m_canEdit ? m_canEdit(index.row(), index.column()) : m_editable)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool VTResultSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_setValue)
        return false;
    m_setValue(value, index.row(), index.column());
    return true;
}

void VTResultSetTableModel::setEditHandlers(CanEditCell canEdit, SetCellValue setValue)
{
    m_canEdit = std::move(canEdit);
    m_setValue = std::move(setValue);
}

namespace {

// The rows with some changed: `change` gets each source row's values and answers
// whether to keep the row.
std::shared_ptr<VTDatabaseResultSet::Rows>
rewrittenRows(const VTDatabaseResultSet::Rows* rows, const std::function<bool(qsizetype, QVariantList&)>& change)
{
    auto result = std::make_shared<VTDatabaseResultSet::Rows>();
    if (!rows)
        return result;
    result->reserve(rows->size() + 1);
    for (qsizetype source = 0; source < rows->size(); ++source) {
        QVariantList values = rows->at(source).toList();
        if (change(source, values))
            result->append(values);
    }
    return result;
}

} // namespace

void VTResultSetTableModel::replaceRow(qsizetype row, const QVariantList& values)
{
    VT_ASSERT_MAIN_THREAD();
    const qsizetype source = snapshot().sourceRow(row);
    if (source < 0)
        return;
    m_rows = rewrittenRows(m_rows.get(), [&](qsizetype at, QVariantList& list) {
        if (at == source)
            list = values;
        return true;
    });
    if (m_resultSet)
        m_resultSet->setRows(m_rows);
    if (row < m_shownRows && !m_columnNames.isEmpty())
        emit dataChanged(index(int(row), 0), index(int(row), int(m_columnNames.size()) - 1));
}

void VTResultSetTableModel::removeRows(const QList<qsizetype>& rows)
{
    VT_ASSERT_MAIN_THREAD();
    QSet<qsizetype> sources;
    for (const qsizetype row : rows) {
        const qsizetype source = snapshot().sourceRow(row);
        if (source >= 0)
            sources.insert(source);
    }
    if (sources.isEmpty())
        return;
    const int shown = m_shownRows;
    beginResetModel();
    if (m_order) {
        // Each remaining index moves down by the removed rows before it.
        std::vector<qsizetype> removed(sources.cbegin(), sources.cend());
        std::sort(removed.begin(), removed.end());
        auto order = std::make_shared<std::vector<quint32>>();
        order->reserve(m_order->size());
        for (const quint32 source : *m_order) {
            if (sources.contains(source))
                continue;
            const auto before = std::lower_bound(removed.begin(), removed.end(), qsizetype(source)) - removed.begin();
            order->push_back(quint32(source - before));
        }
        m_order = std::move(order);
    }
    m_rows = rewrittenRows(m_rows.get(), [&](qsizetype at, QVariantList&) { return !sources.contains(at); });
    if (m_resultSet)
        m_resultSet->setRows(m_rows);
    m_shownRows = 0;
    endResetModel();
    showRowsUpTo(std::max<qsizetype>(shown - sources.size(), BatchSize));
}

void VTResultSetTableModel::appendRow(const QVariantList& values)
{
    VT_ASSERT_MAIN_THREAD();
    const qsizetype count = m_rows ? m_rows->size() : 0;
    auto rows = rewrittenRows(m_rows.get(), [](qsizetype, QVariantList&) { return true; });
    rows->append(values);
    const int shown = m_shownRows;
    beginResetModel();
    m_rows = std::move(rows);
    if (m_order) {
        auto order = std::make_shared<std::vector<quint32>>(*m_order);
        order->push_back(quint32(count));
        m_order = std::move(order);
    }
    if (m_resultSet)
        m_resultSet->setRows(m_rows);
    m_shownRows = 0;
    endResetModel();
    // Every row up to the new one, so that the view can scroll to it.
    showRowsUpTo(std::max<qsizetype>(shown + 1, availableRowCount()));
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

int VTResultSetTableModel::compareValues(const QVariant& a, const QVariant& b)
{
    const Kind kindA = kindOf(a);
    const Kind kindB = kindOf(b);
    if (kindA != kindB)
        return sign(int(kindA), int(kindB));
    switch (kindA) {
    case NullKind:
        return 0;
    case NumberKind:
        return compareNumbers(a, b);
    case TextKind: {
        const int order = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        return sign(order, 0);
    }
    case BinaryKind:
        return sign(a.toByteArray(), b.toByteArray());
    case DateKind:
        return sign(a.toDateTime(), b.toDateTime());
    case OtherKind:
        return sign(QString::compare(a.toString(), b.toString()), 0);
    }
    return 0;
}

std::vector<quint32> VTResultSetTableModel::sortedRowIndex(const VTDatabaseResultSet::Rows& rows, int column,
                                                           Qt::SortOrder order)
{
    // The column is read once; comparing rows then compares prepared values.
    std::vector<QVariant> keys;
    keys.reserve(size_t(rows.size()));
    for (const VTDatabaseResultSet::Rows::Row row : rows)
        keys.push_back(column < row.size() ? row.at(column) : QVariant());
    std::vector<quint32> index(keys.size());
    std::iota(index.begin(), index.end(), 0u);
    if (order == Qt::AscendingOrder)
        std::stable_sort(index.begin(), index.end(),
                         [&keys](quint32 a, quint32 b) { return compareValues(keys[a], keys[b]) < 0; });
    else
        std::stable_sort(index.begin(), index.end(),
                         [&keys](quint32 a, quint32 b) { return compareValues(keys[b], keys[a]) < 0; });
    return index;
}

void VTResultSetTableModel::sort(int column, Qt::SortOrder order)
{
    VT_ASSERT_MAIN_THREAD();
    const int shown = m_shownRows;
    beginResetModel();
    if (column < 0 || column >= m_columnNames.size()) {
        m_order.reset();
        m_sortColumn = -1;
        // Unsorted, the grid shows the record's rows as they are now.
        if (m_resultSet && m_resultSet->rows())
            m_rows = m_resultSet->rows();
    } else {
        // Every row of the record is sorted, also those the view does not have yet.
        if (m_resultSet && m_resultSet->rows())
            m_rows = m_resultSet->rows();
        m_order = m_rows ? std::make_shared<const std::vector<quint32>>(sortedRowIndex(*m_rows, column, order))
                         : nullptr;
        m_sortColumn = column;
        m_sortOrder = order;
    }
    m_shownRows = 0;
    endResetModel();
    showRowsUpTo(std::max<qsizetype>(shown, BatchSize));
}
