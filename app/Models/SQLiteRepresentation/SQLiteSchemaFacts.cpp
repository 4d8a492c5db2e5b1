/*
 * Packs the columns and indexes of one table after another into shared arrays and rebuilds single
 * ones from them on request. append() answers a Range of positions, and column() and index() read
 * at such positions, which count over all the appended tables. Texts take two ways: intern() keeps
 * repeated ones once in m_texts and answers their place, while store() adds index names and
 * statements to the byte block m_bytes. finish() drops the look-up tables that intern() needs, so
 * it belongs after the last append().
 */
#include "SQLiteSchemaFacts.h"

#include <algorithm>
#include <cstring>
#include <limits>

// Answers the place of a text in m_texts, trying its memory address first and its characters next.
// Place 0 is taken from the start, so the first text that is not null gets 1.
quint32 SQLiteSchemaFacts::intern(const QString& text)
{
    // The null text keeps its place apart: an empty text is a value of its own.
    if (text.isNull())
        return 0;
    const auto known = m_placeOfMemory.constFind(text.constData());
    // An address alone does not settle it, since a shorter text may begin at the same memory;
    // hence the length is compared as well.
    if (known != m_placeOfMemory.cend() && known->first.size() == text.size())
        return known->second;
    quint32 place = 0;
    if (const auto found = m_placeOfText.constFind(text); found != m_placeOfText.cend()) {
        place = *found;
    } else {
        place = quint32(m_texts.size());
        // A copy of its own: the text read shares its memory with the reader's passing
        // rows, which it would otherwise keep from going back to the system.
        m_texts << QString(text.constData(), text.size());
        m_placeOfText.insert(text, place);
    }
    // Only a text whose memory is shared is likely to come again as it is.
    if (!text.isDetached())
        m_placeOfMemory.insert(text.constData(), std::pair(text, place));
    return place;
}

SQLiteSchemaFacts::Span SQLiteSchemaFacts::store(const QString& text)
{
    if (text.isNull())
        return {};
    const bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xff; });
    // The offset is taken before the append and the length counts characters. After a Latin-1 text
    // of 3 bytes, a UTF-16 text of 2 characters gets offset 3 and length 2 and fills 4 bytes.
    const Span span{quint32(m_bytes.size()), quint32(text.size()), latin1 ? Span::Latin1 : Span::Utf16};
    if (latin1)
        m_bytes.append(text.toLatin1());
    else
        m_bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
    return span;
}

QString SQLiteSchemaFacts::text(const Span& span) const
{
    switch (span.kind) {
    case Span::Null:
        return {};
    case Span::Latin1:
        return QString::fromLatin1(m_bytes.constData() + span.offset, span.length);
    case Span::Utf16:
        break;
    }
    // Copied rather than read in place: the block gives no alignment for UTF-16.
    QString text(span.length, Qt::Uninitialized);
    std::memcpy(text.data(), m_bytes.constData() + span.offset, span.length * sizeof(char16_t));
    return text;
}

SQLiteSchemaFacts::Range SQLiteSchemaFacts::append(const QList<Column>& columns, const QList<UniqueGroup>& groups,
                                                   const QList<Index>& indexes)
{
    static_assert(sizeof(PackedColumn) == 12, "A column's facts take twelve bytes.");
    // Taken before anything is pushed: after a first table of 3 columns and 1 index, the second
    // one starts at column 3 and index 1 and is table 1.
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
        // An absent length and a null one both have place 0; the flag alone tells them apart when
        // column() rebuilds the fact. The default value works the same way.
        if (column.dataTypeLength)
            flags |= HasLength;
        if (column.defaultValue)
            flags |= HasDefault;
        const WideColumn wide{intern(column.dataType), column.dataTypeLength ? intern(*column.dataTypeLength) : 0,
                              column.defaultValue ? intern(*column.defaultValue) : 0, intern(column.collation),
                              std::max(column.primaryKeyPosition, 0)};
        constexpr quint32 narrow = std::numeric_limits<quint16>::max();
        // A place above 65535, a key position above 255 or a collation that is not null makes the
        // column wide.
        const bool fits = wide.dataType <= narrow && wide.dataTypeLength <= narrow && wide.defaultValue <= narrow
                          && wide.collation == 0 && wide.primaryKeyPosition <= std::numeric_limits<quint8>::max();
        if (!fits) {
            flags |= Wide;
            // The key is the position the column is about to take, so this has to come before the
            // push below.
            m_wideColumns.insert(quint32(m_columns.size()), wide);
        }
        m_columns.push_back({intern(column.name), quint16(fits ? wide.dataType : 0),
                             quint16(fits ? wide.dataTypeLength : 0), quint16(fits ? wide.defaultValue : 0),
                             quint8(fits ? wide.primaryKeyPosition : 0), flags});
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
        m_indexes.push_back(
            {store(index.name), store(index.sql), quint32(m_indexColumns.size()), quint32(index.columns.size()), flags});
        for (const IndexColumn& column : index.columns)
            m_indexColumns.push_back({intern(column.name), intern(column.sortMode), intern(column.collation)});
    }
    return range;
}

void SQLiteSchemaFacts::finish()
{
    // m_texts stays, as the packed places point into it.
    m_placeOfText = {};
    m_placeOfMemory = {};
    m_texts.squeeze();
    m_columns.shrink_to_fit();
    m_wideColumns.squeeze();
    m_indexes.shrink_to_fit();
    m_bytes.squeeze();
    m_indexColumns.shrink_to_fit();
}

SQLiteSchemaFacts::Column SQLiteSchemaFacts::column(quint32 position) const
{
    // The position counts over the whole load, so a table passes its firstColumn plus its own
    // column number; the range is not checked here.
    const PackedColumn& packed = m_columns[position];
    const WideColumn wide = packed.flags & Wide ? m_wideColumns.value(position)
                                                : WideColumn{packed.dataType, packed.dataTypeLength,
                                                             packed.defaultValue, 0, packed.primaryKeyPosition};
    Column column;
    column.name = m_texts.at(packed.name);
    column.dataType = m_texts.at(wide.dataType);
    if (packed.flags & HasLength)
        column.dataTypeLength = m_texts.at(wide.dataTypeLength);
    column.collation = m_texts.at(wide.collation);
    if (packed.flags & HasDefault)
        column.defaultValue = m_texts.at(wide.defaultValue);
    column.primaryKeyPosition = wide.primaryKeyPosition;
    column.allowsNulls = packed.flags & AllowsNulls;
    column.autoIncrement = packed.flags & AutoIncrement;
    column.isIndividuallyUnique = packed.flags & IndividuallyUnique;
    column.isGenerated = packed.flags & Generated;
    return column;
}

QList<SQLiteSchemaFacts::UniqueGroup> SQLiteSchemaFacts::uniqueGroups(const Range& range) const
{
    // A table without groups has no entry and gets an empty list.
    return m_uniqueGroups.value(range.table);
}

SQLiteSchemaFacts::Index SQLiteSchemaFacts::index(quint32 position) const
{
    const PackedIndex& packed = m_indexes[position];
    Index index;
    index.name = text(packed.name);
    index.sql = text(packed.sql);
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
