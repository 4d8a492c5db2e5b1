#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The columns and indexes of the tables of one schema load as the reader found them,
// packed: a few bytes a column or index, each column name or type kept once for the whole
// load, the indexes' names and statements one after another in one block. A table
// keeps the range of its facts here until their models are first asked for
// (SQLiteTable): a schema of thousands of tables has tens of thousands of columns and
// indexes, and the interface looks at those of the few tables the user opens.
//
// One thread appends during the load and calls finish(); from then on the facts are only
// read, from any thread.
class SQLiteSchemaFacts
{
public:
    // One column as read.
    struct Column
    {
        QString name;
        QString dataType;
        std::optional<QString> dataTypeLength;
        QString collation;
        std::optional<QString> defaultValue;
        // The column's place in the PRIMARY KEY clause, from 1; 0 when it is no key.
        int primaryKeyPosition = 0;
        bool allowsNulls = false;
        bool autoIncrement = false;
        bool isIndividuallyUnique = false;
        bool isGenerated = false;
    };
    // A member of a UNIQUE group: a column by its place in its table.
    struct UniqueMember
    {
        qsizetype column = 0;
        std::optional<QString> sortOrder;
    };
    using UniqueGroup = QList<UniqueMember>;
    // A key column of an index, by name.
    struct IndexColumn
    {
        QString name;
        // "DESC", or empty.
        QString sortMode;
        // Empty for none.
        QString collation;
    };
    // One explicit index as read.
    struct Index
    {
        QString name;
        // As stored; null when SQLite stores none.
        QString sql;
        bool unique = false;
        bool isPartial = false;
        bool hasExpressions = false;
        QList<IndexColumn> columns;
    };
    // Where the facts of one table are.
    struct Range
    {
        quint32 firstColumn = 0;
        quint32 columnCount = 0;
        quint32 firstIndex = 0;
        quint32 indexCount = 0;
        // The table's place among the appended tables.
        quint32 table = 0;
    };

    // Appends the facts of one table and answers where they are.
    Range append(const QList<Column>& columns, const QList<UniqueGroup>& groups, const QList<Index>& indexes);
    // Lets go of what only appending needs.
    void finish();

    [[nodiscard]] Column column(quint32 position) const;
    [[nodiscard]] const QString& columnName(quint32 position) const
    {
        return m_texts.at(m_columns[position].name);
    }
    // The UNIQUE groups of the table whose facts are `range`.
    [[nodiscard]] QList<UniqueGroup> uniqueGroups(const Range& range) const;
    [[nodiscard]] Index index(quint32 position) const;

private:
    enum ColumnFlag : quint8 {
        AllowsNulls = 1,
        AutoIncrement = 2,
        IndividuallyUnique = 4,
        Generated = 8,
        HasLength = 16,
        HasDefault = 32,
        // The texts and key place are in m_wideColumns rather than in the packed column.
        Wide = 64,
    };
    enum IndexFlag : quint8 {
        Unique = 1,
        Partial = 2,
        HasExpressions = 4,
    };
    // A text in m_bytes.
    struct Span
    {
        enum Kind : quint8 { Null, Latin1, Utf16 };
        quint32 offset = 0;
        // In characters.
        quint32 length = 0;
        Kind kind = Null;
    };
    // Texts by their place in m_texts. A schema has few distinct types, sizes and
    // defaults: their places fit in 16 bits, and a column with a collation (rare) or
    // with a place or key position that does not fit keeps them in m_wideColumns.
    struct PackedColumn
    {
        quint32 name;
        quint16 dataType;
        quint16 dataTypeLength;
        quint16 defaultValue;
        quint8 primaryKeyPosition;
        quint8 flags;
    };
    struct WideColumn
    {
        quint32 dataType = 0;
        quint32 dataTypeLength = 0;
        quint32 defaultValue = 0;
        quint32 collation = 0;
        int primaryKeyPosition = 0;
    };
    struct PackedIndexColumn
    {
        quint32 name;
        quint32 sortMode;
        quint32 collation;
    };
    struct PackedIndex
    {
        Span name;
        Span sql;
        quint32 firstColumn;
        quint32 columnCount;
        quint8 flags;
    };

    quint32 intern(const QString& text);
    // Appends a text to m_bytes, one byte a character where every character fits in one.
    Span store(const QString& text);
    [[nodiscard]] QString text(const Span& span) const;

    // Place 0 is the null text.
    QStringList m_texts{QString()};
    QHash<QString, quint32> m_placeOfText;
    // Until finish(): the places of texts by their memory, for the texts the reader hands
    // over again and again sharing one copy (names and types of columns), so that those
    // are found without hashing their characters. Each entry keeps its text, so that its
    // memory cannot pass to another text meanwhile.
    // (A hash that keeps its entries in blocks: one allocation an entry, made among the
    // copies that stay and freed at finish(), would leave a gap beside each of them.)
    QHash<const QChar*, std::pair<QString, quint32>> m_placeOfMemory;
    std::vector<PackedColumn> m_columns;
    // By the column's place.
    QHash<quint32, WideColumn> m_wideColumns;
    std::vector<PackedIndex> m_indexes;
    std::vector<PackedIndexColumn> m_indexColumns;
    // The texts of the spans.
    QByteArray m_bytes;
    quint32 m_tableCount = 0;
    // By the table's place; only tables with groups have an entry.
    QHash<quint32, QList<UniqueGroup>> m_uniqueGroups;
};
