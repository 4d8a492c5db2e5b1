/*
 * Stores columns as fixed-size records that hold numbers into one shared text list, and rebuilds a
 * full Column on request. append hands back a Range, whose positions and table number the readers
 * later resolve. finish drops the lookup map, so it belongs after the last append: a later one
 * would store known texts again.
 */
#include "SQLiteColumnFacts.h"

#include <algorithm>
#include <limits>

quint32 SQLiteColumnFacts::intern(const QString& text)
{
    // The null text keeps its place apart: an empty text is a value of its own.
    if (text.isNull())
        return 0;
    const auto found = m_placeOfText.constFind(text);
    if (found != m_placeOfText.cend())
        return *found;
    // Taken before the text is added, so it is that text's index; the first one gets 1.
    const auto place = quint32(m_texts.size());
    m_texts << text;
    m_placeOfText.insert(text, place);
    return place;
}

SQLiteColumnFacts::Range SQLiteColumnFacts::append(const QList<Column>& columns, const QList<UniqueGroup>& groups)
{
    // The start is read before the loop grows m_columns: after tables of 3 and 2 columns, the next
    // gets first 5 and table 2.
    const Range range{quint32(m_columns.size()), quint32(columns.size()), m_tableCount++};
    for (const Column& column : columns) {
        quint8 flags = 0;
        if (column.allowsNulls)
            flags |= AllowsNulls;
        if (column.autoIncrement)
            flags |= AutoIncrement;
        if (column.isIndividuallyUnique)
            flags |= IndividuallyUnique;
        if (column.isGenerated)
            flags |= Generated;
        if (column.dataTypeLength)
            flags |= HasLength;
        if (column.defaultValue)
            flags |= HasDefault;
        // Clamping keeps the cast from wrapping: 65536 would become 0, which reads as no key.
        constexpr int largestPosition = std::numeric_limits<quint16>::max();
        m_columns.push_back({intern(column.name), intern(column.dataType),
                             column.dataTypeLength ? intern(*column.dataTypeLength) : 0, intern(column.collation),
                             column.defaultValue ? intern(*column.defaultValue) : 0,
                             quint16(std::clamp(column.primaryKeyPosition, 0, largestPosition)), flags});
    }
    if (!groups.isEmpty())
        m_uniqueGroups.insert(range.table, groups);
    return range;
}

void SQLiteColumnFacts::finish()
{
    m_placeOfText = {};
    m_texts.squeeze();
    m_columns.shrink_to_fit();
}

SQLiteColumnFacts::Column SQLiteColumnFacts::column(quint32 position) const
{
    // The position counts through the whole load, so a table's column i is at range.first + i, and
    // it must be below the number of columns appended.
    const Packed& packed = m_columns[position];
    Column column;
    column.name = m_texts.at(packed.name);
    column.dataType = m_texts.at(packed.dataType);
    // Place 0 may also stand for a length that is present but null, so the flag decides.
    if (packed.flags & HasLength)
        column.dataTypeLength = m_texts.at(packed.dataTypeLength);
    column.collation = m_texts.at(packed.collation);
    if (packed.flags & HasDefault)
        column.defaultValue = m_texts.at(packed.defaultValue);
    column.primaryKeyPosition = packed.primaryKeyPosition;
    column.allowsNulls = packed.flags & AllowsNulls;
    column.autoIncrement = packed.flags & AutoIncrement;
    column.isIndividuallyUnique = packed.flags & IndividuallyUnique;
    column.isGenerated = packed.flags & Generated;
    return column;
}

QList<SQLiteColumnFacts::UniqueGroup> SQLiteColumnFacts::uniqueGroups(Range range) const
{
    // A table without groups has no entry and gets an empty list.
    return m_uniqueGroups.value(range.table);
}
