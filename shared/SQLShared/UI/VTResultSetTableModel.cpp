#include "VTResultSetTableModel.h"
#include "VTNull.h"

#include "ResultSetViewControllerHelper.h"
#include "VTAssert.h"
#include "VTCoreTasks.h"
#include "VTLargeBlocks.h"
#include "VTTableResources.h"
#include "VTUndecodedText.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

using VTNull::isNull;

namespace {

// The ranks of the sort: integers and reals are one kind there, compared as numbers.
enum Kind { NullKind, NumberKind, TextKind, BinaryKind, DateKind, OtherKind };

Kind kindOf(const QVariant& value)
{
    switch (VTResultSetTableModel::valueKind(value)) {
    case VTResultSetTableModel::ValueKind::Null:
        return NullKind;
    case VTResultSetTableModel::ValueKind::Integer:
    case VTResultSetTableModel::ValueKind::Real:
        return NumberKind;
    case VTResultSetTableModel::ValueKind::Text:
        return TextKind;
    case VTResultSetTableModel::ValueKind::Binary:
        return BinaryKind;
    case VTResultSetTableModel::ValueKind::Date:
        return DateKind;
    case VTResultSetTableModel::ValueKind::Other:
        break;
    }
    return OtherKind;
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

// An array of `count` plain values for one sort, left unwritten. A large one is a block
// mapped on its own with huge pages, whose pages come with the first writes of the
// threads that fill its parts side by side: the heap would hand fresh pages over one
// fault at a time, or have one thread write them all first.
template<typename T>
class ScratchArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit ScratchArray(size_t count)
        : m_count(count)
    {
        const size_t bytes = std::max<size_t>(count * sizeof(T), 1);
        if (bytes >= VTLargeBlocks::HugePageSize) {
            m_length = VTLargeBlocks::pageRounded(bytes);
            m_data = reinterpret_cast<T*>(VTLargeBlocks::map(m_length, false));
        } else {
            m_data = static_cast<T*>(std::malloc(bytes));
        }
        if (!m_data)
            throw std::bad_alloc();
    }
    ~ScratchArray()
    {
        if (m_length > 0)
            VTLargeBlocks::unmap(reinterpret_cast<char*>(m_data), m_length);
        else
            std::free(m_data);
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    void swap(ScratchArray& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
        std::swap(m_length, other.m_length);
    }
    [[nodiscard]] T* begin() const { return m_data; }
    [[nodiscard]] T* end() const { return m_data + m_count; }
    [[nodiscard]] T& operator[](size_t at) const { return m_data[at]; }

private:
    T* m_data = nullptr;
    size_t m_count = 0;
    size_t m_length = 0; // of a mapped block; 0 for one of the heap
};

// A text as the rows store it, read in place: Latin-1 bytes, or UTF-16 units (`wide`) in
// the processor's order and at any alignment. Its order is QString's: by UTF-16 code
// units, a Latin-1 byte being the unit of the same value.
struct StoredText
{
    const char* data;
    quint32 size; // units
    bool wide;
    bool null;

    [[nodiscard]] char16_t unit(qsizetype at) const
    {
        if (!wide)
            return char16_t(static_cast<unsigned char>(data[at]));
        char16_t value = 0;
        std::memcpy(&value, data + 2 * at, 2);
        return value;
    }
};

int compareStoredTexts(const StoredText& a, const StoredText& b)
{
    const qsizetype common = std::min(a.size, b.size);
    if (!a.wide && !b.wide) {
        const int compared = common > 0 ? std::memcmp(a.data, b.data, size_t(common)) : 0;
        if (compared != 0)
            return compared < 0 ? -1 : 1;
    } else {
        for (qsizetype at = 0; at < common; ++at) {
            const char16_t x = a.unit(at);
            const char16_t y = b.unit(at);
            if (x != y)
                return x < y ? -1 : 1;
        }
    }
    return sign(a.size, b.size);
}

// The units `a` and `b` share at their start, up to `most`.
qsizetype sharedStart(const StoredText& a, const StoredText& b, qsizetype most)
{
    most = std::min<qsizetype>({most, a.size, b.size});
    qsizetype same = 0;
    while (same < most && a.unit(same) == b.unit(same))
        ++same;
    return same;
}

// A text's sort key: the units from `skip` on packed most significant first, twelve of
// them (sixteen bits each), or twenty-four when every text of the column is Latin-1
// (eight bits each), so that most comparisons of a sort are three integer comparisons in
// the key array instead of two trips to the texts' memory. A missing unit packs as 0,
// below every unit but U+0000, so keys that differ order as their texts do; equal keys
// leave the order to the texts themselves, and then to their positions, which makes the
// order total: any sort, and any merge of sorted parts, gives the one stable result.
struct TextSortKey
{
    quint64 packed[3];
    quint32 position;
};

TextSortKey textSortKey(const StoredText& text, qsizetype skip, int unitBits, quint32 position)
{
    TextSortKey key{{0, 0, 0}, position};
    const int perWord = 64 / unitBits;
    const qsizetype end = std::min<qsizetype>(text.size, skip + 3 * perWord);
    for (qsizetype i = skip; i < end; ++i) {
        const qsizetype at = i - skip;
        key.packed[at / perWord] |= quint64(text.unit(i)) << (unitBits * (perWord - 1 - at % perWord));
    }
    return key;
}

// Rows sorted in parts of this many at the least, each part by a thread of its own.
constexpr size_t RowsPerSortPart = 1 << 15;

// The sort of a column whose cells are all texts or NULLs, read in place from the rows
// (no QString is made): the rows at `index` in the order of their texts, ascending or
// descending, equal texts in the order `index` has them; NULL first ascending and last
// descending, in that order too. Nothing when a cell holds another kind of value.
std::optional<std::vector<quint32>> sortedStoredTexts(const VTResultRows& rows, const std::vector<quint32>& index,
                                                      int column, Qt::SortOrder order)
{
    const size_t count = index.size();
    const size_t parts = std::clamp<size_t>(count / RowsPerSortPart, 1, std::max(1U, std::thread::hardware_concurrency()));
    const auto partBegin = [&](size_t part) { return count * part / parts; };

    // Each part reads its cells and what its texts share at their start.
    ScratchArray<StoredText> texts(count);
    struct Part
    {
        bool wide = false;
        size_t nonNull = 0;
        qsizetype firstText = -1; // its first text's place in `texts`
        qsizetype shared = 0;     // the units its texts share at their start
        size_t keysFrom = 0;      // where its keys go
        std::vector<quint32> nulls;
    };
    std::vector<Part> partInfo(parts);
    std::atomic<bool> otherKind{false};
    VTCoreTasks::run(parts, [&](size_t p) {
        Part& part = partInfo[p];
        VTResultRows::Cell cell;
        for (size_t i = partBegin(p); i < partBegin(p + 1) && !otherKind.load(std::memory_order_relaxed); ++i) {
            const VTResultRows::Row row = rows.at(index[i]);
            StoredText text{nullptr, 0, false, true};
            if (column < row.size()) {
                if (!row.storedCell(column, &cell)) {
                    // A value kept as it came may still be a NULL of another form.
                    if (!isNull(row.at(column))) {
                        otherKind.store(true, std::memory_order_relaxed);
                        return;
                    }
                    cell.type = VTResultRows::Cell::Null;
                }
                if (cell.type == VTResultRows::Cell::Latin1Text || cell.type == VTResultRows::Cell::Utf16Text) {
                    text = {static_cast<const char*>(cell.data), quint32(cell.size),
                            cell.type == VTResultRows::Cell::Utf16Text, false};
                } else if (cell.type != VTResultRows::Cell::Null) {
                    otherKind.store(true, std::memory_order_relaxed);
                    return;
                }
            }
            texts[i] = text;
            if (text.null) {
                part.nulls.push_back(index[i]);
                continue;
            }
            part.wide = part.wide || text.wide;
            ++part.nonNull;
            if (part.firstText < 0) {
                part.firstText = qsizetype(i);
                part.shared = text.size;
            } else if (part.shared > 0) {
                part.shared = sharedStart(texts[size_t(part.firstText)], text, part.shared);
            }
        }
    });
    if (otherKind.load())
        return std::nullopt;

    // Units every text shares at its start decide nothing: the keys begin after them.
    qsizetype shared = -1;
    const StoredText* first = nullptr;
    bool wide = false;
    size_t nonNull = 0;
    for (Part& part : partInfo) {
        part.keysFrom = nonNull;
        nonNull += part.nonNull;
        wide = wide || part.wide;
        if (part.firstText < 0)
            continue;
        const StoredText& text = texts[size_t(part.firstText)];
        if (!first) {
            first = &text;
            shared = part.shared;
        } else {
            shared = std::min(part.shared, sharedStart(*first, text, shared));
        }
    }
    shared = std::max<qsizetype>(shared, 0);
    const int unitBits = wide ? 16 : 8;

    const auto less = [&texts, order](const TextSortKey& a, const TextSortKey& b) {
        for (int word = 0; word < 3; ++word) {
            if (a.packed[word] != b.packed[word])
                return order == Qt::AscendingOrder ? a.packed[word] < b.packed[word] : a.packed[word] > b.packed[word];
        }
        const int compared = compareStoredTexts(texts[a.position], texts[b.position]);
        if (compared != 0)
            return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
        return a.position < b.position;
    };
    // Each part's keys sorted by its thread, then the sorted parts merged pairwise, the
    // merges of a round side by side.
    ScratchArray<TextSortKey> keys(nonNull);
    VTCoreTasks::run(parts, [&](size_t p) {
        const Part& part = partInfo[p];
        TextSortKey* out = keys.begin() + part.keysFrom;
        for (size_t i = partBegin(p); i < partBegin(p + 1); ++i) {
            if (!texts[i].null)
                *out++ = textSortKey(texts[i], shared, unitBits, quint32(i));
        }
        std::sort(keys.begin() + part.keysFrom, keys.begin() + part.keysFrom + part.nonNull, less);
    });
    std::vector<size_t> bounds;
    for (const Part& part : partInfo)
        bounds.push_back(part.keysFrom);
    bounds.push_back(nonNull);
    ScratchArray<TextSortKey> merged(bounds.size() > 2 ? nonNull : 0);
    while (bounds.size() > 2) {
        const size_t runs = bounds.size() - 1;
        VTCoreTasks::run((runs + 1) / 2, [&](size_t pair) {
            const size_t from = bounds[2 * pair];
            const size_t middle = bounds[std::min(2 * pair + 1, runs)];
            const size_t to = bounds[std::min(2 * pair + 2, runs)];
            std::merge(keys.begin() + from, keys.begin() + middle, keys.begin() + middle, keys.begin() + to,
                       merged.begin() + from, less);
        });
        keys.swap(merged);
        std::vector<size_t> next;
        for (size_t at = 0; at < bounds.size(); at += 2)
            next.push_back(bounds[at]);
        if (next.back() != nonNull)
            next.push_back(nonNull);
        bounds = std::move(next);
    }

    std::vector<quint32> sorted;
    sorted.reserve(count);
    const auto putNulls = [&] {
        for (const Part& part : partInfo)
            sorted.insert(sorted.end(), part.nulls.cbegin(), part.nulls.cend());
    };
    if (order == Qt::AscendingOrder)
        putNulls();
    for (const TextSortKey& key : keys)
        sorted.push_back(index[key.position]);
    if (order != Qt::AscendingOrder)
        putNulls();
    return sorted;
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

// A number's sort key, read out of its value once: comparing two of them touches no
// QVariant. `position` is the value's place in the rows being sorted.
struct NumberSortKey
{
    qint64 integer;
    double real;
    quint32 position;
    bool isReal;
};

int compareNumberKeys(const NumberSortKey& a, const NumberSortKey& b)
{
    if (!a.isReal && !b.isReal)
        return sign(a.integer, b.integer);
    if (a.isReal && b.isReal) {
        if (std::isnan(a.real) || std::isnan(b.real))
            return sign(std::isnan(a.real) ? 0 : 1, std::isnan(b.real) ? 0 : 1);
        return sign(a.real, b.real);
    }
    if (a.isReal)
        return -compareIntegerWithReal(b.integer, a.real);
    return compareIntegerWithReal(a.integer, b.real);
}

// The positions of `numbers` (keys whose positions point into `positions`) in the order
// of their values, stably: equal values keep the order they have.
std::vector<quint32> sortedNumberPositions(std::vector<NumberSortKey>& numbers, const std::vector<quint32>& positions,
                                           Qt::SortOrder order)
{
    const bool integers = std::none_of(numbers.cbegin(), numbers.cend(), [](const NumberSortKey& key) { return key.isReal; });
    // The position breaks ties, which makes the plain sort stable.
    if (integers && order == Qt::AscendingOrder)
        std::sort(numbers.begin(), numbers.end(), [](const NumberSortKey& a, const NumberSortKey& b) {
            return a.integer != b.integer ? a.integer < b.integer : a.position < b.position;
        });
    else if (integers)
        std::sort(numbers.begin(), numbers.end(), [](const NumberSortKey& a, const NumberSortKey& b) {
            return a.integer != b.integer ? a.integer > b.integer : a.position < b.position;
        });
    else
        std::sort(numbers.begin(), numbers.end(), [order](const NumberSortKey& a, const NumberSortKey& b) {
            const int compared = order == Qt::AscendingOrder ? compareNumberKeys(a, b) : compareNumberKeys(b, a);
            return compared != 0 ? compared < 0 : a.position < b.position;
        });
    std::vector<quint32> sorted;
    sorted.reserve(numbers.size());
    for (const NumberSortKey& key : numbers)
        sorted.push_back(positions[key.position]);
    return sorted;
}

// The positions `index` holds in the order of their values, read as keys by `keyOf`
// (from the value and its place among the keys) and sorted by `sortKeys` (the keys, the
// positions they stand for, the order); NULL comes first ascending and last descending,
// in the order the rows have.
template<typename Key, typename KeyOf, typename SortKeys>
std::vector<quint32> sortedBesideNulls(const std::vector<QVariant>& values, const std::vector<quint8>& kinds,
                                       const std::vector<quint32>& index, Qt::SortOrder order, KeyOf keyOf,
                                       SortKeys sortKeys)
{
    std::vector<quint32> nulls;
    std::vector<quint32> positions;
    std::vector<Key> keys;
    positions.reserve(values.size());
    keys.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (kinds[i] == NullKind) {
            nulls.push_back(index[i]);
            continue;
        }
        keys.push_back(keyOf(values[i], quint32(positions.size())));
        positions.push_back(index[i]);
    }
    std::vector<quint32> sorted = sortKeys(keys, positions, order);
    sorted.insert(order == Qt::AscendingOrder ? sorted.begin() : sorted.end(), nulls.cbegin(), nulls.cend());
    return sorted;
}

} // namespace

VTResultSetTableModel::ValueKind VTResultSetTableModel::valueKind(const QVariant& value)
{
    if (isNull(value))
        return ValueKind::Null;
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
        return ValueKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueKind::Real;
    case QMetaType::QString:
        return ValueKind::Text;
    case QMetaType::QByteArray:
        return ValueKind::Binary;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return ValueKind::Date;
    default:
        // A text whose bytes are no UTF-8 is still a text, shown and sorted as it shows.
        return VTUndecodedText::isUndecodedText(value) ? ValueKind::Text : ValueKind::Other;
    }
}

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
        rows = m_rows; // the sorted or filtered rows stay until the next sort or filter
    const qsizetype available = m_order && names == m_columnNames ? qsizetype(m_order->size()) : rows ? rows->size() : 0;

    if (names != m_columnNames || available < m_shownRows) {
        beginResetModel();
        if (names != m_columnNames) {
            // Other columns: an order or a filter was about the old ones.
            m_filter.reset();
            m_order.reset();
            m_sortColumn = -1;
        }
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
    // The view has every row read so far: its scroll bar covers the whole result, so the
    // end is one drag away.
    fetchAll();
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
    case Qt::TextAlignmentRole: {
        // Numbers line up on their last digit, as in a spreadsheet.
        const ValueKind kind = valueKind(value(index.row(), index.column()));
        const bool number = kind == ValueKind::Integer || kind == ValueKind::Real;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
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
    if (!m_rows || source >= m_rows->size())
        return;
    // Only the chunk that holds the row is written anew: an edit of a million-row table
    // copies a few thousand rows, not all of them.
    m_rows = std::make_shared<VTDatabaseResultSet::Rows>(m_rows->replacing(source, values));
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
    beginResetModel();
    // Each remaining index moves down by the removed rows before it.
    std::vector<qsizetype> removed(sources.cbegin(), sources.cend());
    std::sort(removed.begin(), removed.end());
    const auto remaining = [&](const std::shared_ptr<const std::vector<quint32>>& index)
        -> std::shared_ptr<const std::vector<quint32>> {
        if (!index)
            return nullptr;
        auto result = std::make_shared<std::vector<quint32>>();
        result->reserve(index->size());
        for (const quint32 source : *index) {
            if (sources.contains(source))
                continue;
            const auto before = std::lower_bound(removed.begin(), removed.end(), qsizetype(source)) - removed.begin();
            result->push_back(quint32(source - before));
        }
        return result;
    };
    m_order = remaining(m_order);
    m_filter = remaining(m_filter);
    m_rows = rewrittenRows(m_rows.get(), [&](qsizetype at, QVariantList&) { return !sources.contains(at); });
    if (m_resultSet)
        m_resultSet->setRows(m_rows);
    m_shownRows = 0;
    endResetModel();
    fetchAll();
}

void VTResultSetTableModel::appendRow(const QVariantList& values)
{
    VT_ASSERT_MAIN_THREAD();
    const qsizetype count = m_rows ? m_rows->size() : 0;
    auto rows = rewrittenRows(m_rows.get(), [](qsizetype, QVariantList&) { return true; });
    rows->append(values);
    beginResetModel();
    m_rows = std::move(rows);
    // The new row shows, also under a filter it may not pass.
    const auto withNewRow = [count](const std::shared_ptr<const std::vector<quint32>>& index)
        -> std::shared_ptr<const std::vector<quint32>> {
        if (!index)
            return nullptr;
        auto result = std::make_shared<std::vector<quint32>>(*index);
        result->push_back(quint32(count));
        return result;
    };
    m_order = withNewRow(m_order);
    m_filter = withNewRow(m_filter);
    if (m_resultSet)
        m_resultSet->setRows(m_rows);
    m_shownRows = 0;
    endResetModel();
    fetchAll();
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
    return sortedRowIndex(rows, nullptr, column, order);
}

std::vector<quint32> VTResultSetTableModel::sortedRowIndex(const VTDatabaseResultSet::Rows& rows,
                                                           const std::vector<quint32>* subset, int column,
                                                           Qt::SortOrder order)
{
    std::vector<quint32> index;
    if (subset) {
        index = *subset;
    } else {
        index.resize(size_t(rows.size()));
        std::iota(index.begin(), index.end(), 0u);
    }
    // A column of texts (and NULLs) is read and sorted in place.
    if (std::optional<std::vector<quint32>> texts = sortedStoredTexts(rows, index, column, order))
        return std::move(*texts);
    // Otherwise the column is read once; comparing rows then compares prepared values.
    std::vector<QVariant> keys;
    keys.reserve(index.size());
    for (const quint32 source : index) {
        const VTDatabaseResultSet::Rows::Row row = rows.at(source);
        QVariant key = column < row.size() ? row.at(column) : QVariant();
        // A text of bytes that are no UTF-8 sorts as the text it shows.
        if (VTUndecodedText::isUndecodedText(key))
            key = QVariant(key.toString());
        keys.push_back(std::move(key));
    }
    // Each value's rank is found once too, and texts are compared in place: a sort of a
    // million rows compares some twenty million pairs.
    std::vector<quint8> kinds(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        kinds[i] = quint8(kindOf(keys[i]));
    const auto compare = [&keys, &kinds](quint32 a, quint32 b) {
        if (kinds[a] != kinds[b])
            return kinds[a] < kinds[b] ? -1 : 1;
        switch (kinds[a]) {
        case NullKind:
            return 0;
        case TextKind:
            return QStringView(*static_cast<const QString*>(keys[a].constData()))
                .compare(QStringView(*static_cast<const QString*>(keys[b].constData())), Qt::CaseSensitive);
        default:
            return compareValues(keys[a], keys[b]);
        }
    };
    // A column of numbers (and NULLs) sorts by keys read out of its values.
    if (std::all_of(kinds.cbegin(), kinds.cend(), [](quint8 kind) { return kind == NullKind || kind == NumberKind; }))
        return sortedBesideNulls<NumberSortKey>(keys, kinds, index, order, [](const QVariant& value, quint32 position) {
            const bool real = isReal(value);
            return NumberSortKey{real ? 0 : value.toLongLong(), real ? value.toDouble() : 0.0, position, real};
        }, sortedNumberPositions);
    std::vector<quint32> positions(keys.size());
    std::iota(positions.begin(), positions.end(), 0u);
    if (order == Qt::AscendingOrder)
        std::stable_sort(positions.begin(), positions.end(),
                         [&compare](quint32 a, quint32 b) { return compare(a, b) < 0; });
    else
        std::stable_sort(positions.begin(), positions.end(),
                         [&compare](quint32 a, quint32 b) { return compare(b, a) < 0; });
    for (quint32& position : positions)
        position = index[position];
    return positions;
}

void VTResultSetTableModel::updateOrder(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_columnNames.size() || !m_rows) {
        m_order = m_filter;
        m_sortColumn = -1;
        return;
    }
    m_order = std::make_shared<const std::vector<quint32>>(sortedRowIndex(*m_rows, m_filter.get(), column, order));
    m_sortColumn = column;
    m_sortOrder = order;
}

void VTResultSetTableModel::reorder(const std::function<void()>& change)
{
    beginResetModel();
    change();
    m_shownRows = 0;
    endResetModel();
    fetchAll();
}

void VTResultSetTableModel::sort(int column, Qt::SortOrder order)
{
    VT_ASSERT_MAIN_THREAD();
    reorder([&] {
        // Every row of the record is sorted, also those the view does not have yet; a
        // filter's indexes belong to the rows it tested, so those stay.
        if (!m_filter && m_resultSet && m_resultSet->rows())
            m_rows = m_resultSet->rows();
        updateOrder(column, order);
    });
}

qsizetype VTResultSetTableModel::setFilter(const RowFilter& accepts)
{
    VT_ASSERT_MAIN_THREAD();
    reorder([&] {
        if (m_resultSet && m_resultSet->rows())
            m_rows = m_resultSet->rows();
        auto passed = std::make_shared<std::vector<quint32>>();
        const qsizetype count = m_rows ? m_rows->size() : 0;
        for (qsizetype source = 0; source < count; ++source) {
            if (!accepts || accepts(m_rows->at(source).toList()))
                passed->push_back(quint32(source));
        }
        m_filter = std::move(passed);
        updateOrder(m_sortColumn, m_sortOrder);
    });
    return qsizetype(m_filter->size());
}

void VTResultSetTableModel::clearFilter()
{
    VT_ASSERT_MAIN_THREAD();
    if (!m_filter)
        return;
    reorder([&] {
        m_filter.reset();
        if (m_resultSet && m_resultSet->rows())
            m_rows = m_resultSet->rows();
        updateOrder(m_sortColumn, m_sortOrder);
    });
}
