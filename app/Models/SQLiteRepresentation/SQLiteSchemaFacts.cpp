#include "SQLiteSchemaFacts.h"

#include <algorithm>
#include <limits>

quint32 SQLiteSchemaFacts::intern(const QString& text)
{
    // The null text keeps its place apart: an empty text is a value of its own.
    if (text.isNull())
        return 0;
    const auto found = m_placeOfText.constFind(text);
    if (found != m_placeOfText.cend())
        return *found;
    const auto place = quint32(m_texts.size());
    // A copy of its own: the text read shares its memory with the reader's passing rows,
    // which it would otherwise keep from going back to the system.
    m_texts << QString(text.constData(), text.size());
    m_placeOfText.insert(text, place);
    return place;
}

SQLiteSchemaFacts::Range SQLiteSchemaFacts::append(const QList<Column>& columns, const QList<UniqueGroup>& groups,
                                                   const QList<Index>& indexes)
{
    const Range range{quint32(m_columns.size()), quint32(columns.size()), quint32(m_indexes.size()),
                      quint32(indexes.size()), m_tableCount++};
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
        constexpr int largestPosition = std::numeric_limits<quint16>::max();
        m_columns.push_back({intern(column.name), intern(column.dataType),
                             column.dataTypeLength ? intern(*column.dataTypeLength) : 0, intern(column.collation),
                             column.defaultValue ? intern(*column.defaultValue) : 0,
                             quint16(std::clamp(column.primaryKeyPosition, 0, largestPosition)), flags});
    }
    if (!groups.isEmpty())
        m_uniqueGroups.insert(range.table, groups);
    for (const Index& index : indexes) {
        quint8 flags = 0;
        if (index.unique)
            flags |= Unique;
        if (index.isPartial)
            flags |= Partial;
        if (index.hasExpressions)
            flags |= HasExpressions;
        m_indexes.push_back({intern(index.name), quint32(m_indexColumns.size()), quint32(index.columns.size()), flags});
        m_indexStatements.emplace_back(index.sql);
        for (const IndexColumn& column : index.columns)
            m_indexColumns.push_back({intern(column.name), intern(column.sortMode), intern(column.collation)});
    }
    return range;
}

void SQLiteSchemaFacts::finish()
{
    m_placeOfText = {};
    m_texts.squeeze();
    m_columns.shrink_to_fit();
    m_indexes.shrink_to_fit();
    m_indexStatements.shrink_to_fit();
    m_indexColumns.shrink_to_fit();
}

SQLiteSchemaFacts::Column SQLiteSchemaFacts::column(quint32 position) const
{
    const PackedColumn& packed = m_columns[position];
    Column column;
    column.name = m_texts.at(packed.name);
    column.dataType = m_texts.at(packed.dataType);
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

QList<SQLiteSchemaFacts::UniqueGroup> SQLiteSchemaFacts::uniqueGroups(const Range& range) const
{
    return m_uniqueGroups.value(range.table);
}

SQLiteSchemaFacts::Index SQLiteSchemaFacts::index(quint32 position) const
{
    const PackedIndex& packed = m_indexes[position];
    Index index;
    index.name = m_texts.at(packed.name);
    index.sql = m_indexStatements[position].toString();
    index.unique = packed.flags & Unique;
    index.isPartial = packed.flags & Partial;
    index.hasExpressions = packed.flags & HasExpressions;
    index.columns.reserve(packed.columnCount);
    for (quint32 i = 0; i < packed.columnCount; ++i) {
        const PackedIndexColumn& column = m_indexColumns[packed.firstColumn + i];
        index.columns.append({m_texts.at(column.name), m_texts.at(column.sortMode), m_texts.at(column.collation)});
    }
    return index;
}
