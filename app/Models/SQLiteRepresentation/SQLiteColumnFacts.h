#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The columns of the tables of one schema load as the reader found them, packed: a few
// bytes a column, each text kept once for the whole load. A table keeps the range of its
// columns here until its column models are first asked for (SQLiteTable): a schema of
// thousands of tables has tens of thousands of columns, and the interface looks at those
// of the few tables the user opens.
//
// One thread appends during the load and calls finish(); from then on the facts are only
// read, from any thread.
class SQLiteColumnFacts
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
    // Where the columns of one table are.
    struct Range
    {
        quint32 first = 0;
        quint32 count = 0;
        // The table's place among the appended tables.
        quint32 table = 0;
    };

    // Appends the columns and UNIQUE groups of one table and answers where they are.
    Range append(const QList<Column>& columns, const QList<UniqueGroup>& groups);
    // Lets go of what only appending needs.
    void finish();

    [[nodiscard]] Column column(quint32 position) const;
    [[nodiscard]] const QString& name(quint32 position) const { return m_texts.at(m_columns[position].name); }
    [[nodiscard]] bool isPrimaryKey(quint32 position) const { return m_columns[position].primaryKeyPosition != 0; }
    // The UNIQUE groups of the table whose columns are `range`.
    [[nodiscard]] QList<UniqueGroup> uniqueGroups(Range range) const;

private:
    enum Flag : quint8 {
        AllowsNulls = 1,
        AutoIncrement = 2,
        IndividuallyUnique = 4,
        Generated = 8,
        HasLength = 16,
        HasDefault = 32,
    };
    // Texts by their place in m_texts.
    struct Packed
    {
        quint32 name;
        quint32 dataType;
        quint32 dataTypeLength;
        quint32 collation;
        quint32 defaultValue;
        quint16 primaryKeyPosition;
        quint8 flags;
    };

    quint32 intern(const QString& text);

    // Place 0 is the null text.
    QStringList m_texts{QString()};
    QHash<QString, quint32> m_placeOfText;
    std::vector<Packed> m_columns;
    quint32 m_tableCount = 0;
    // By the table's place; only tables with groups have an entry.
    QHash<quint32, QList<UniqueGroup>> m_uniqueGroups;
};
