// The packed facts of a schema load give back exactly what was appended: every kind of
// text (null, empty, Latin-1, beyond Latin-1), key places beyond a byte, more distinct
// types than a packed place holds, and the UNIQUE groups and indexes of each table.
#include "SQLiteSchemaFacts.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

using Column = SQLiteSchemaFacts::Column;

// Sets the name and the type only; the other fields keep the defaults of Column, so a case states
// just what it is about.
Column column(const QString& name, const QString& type = QStringLiteral("text"))
{
    Column made;
    made.name = name;
    made.dataType = type;
    return made;
}

// Uses EXPECT rather than ASSERT, so one run reports all the fields that differ. The type and the
// collation are also compared by isNull, since == takes a null and an empty QString as equal. The
// size and the default are optionals, where unset already differs from a set but empty text.
void expectSame(const Column& expected, const Column& actual)
{
    EXPECT_EQ(expected.name, actual.name);
    EXPECT_EQ(expected.dataType, actual.dataType);
    EXPECT_EQ(expected.dataType.isNull(), actual.dataType.isNull());
    EXPECT_EQ(expected.dataTypeLength, actual.dataTypeLength);
    EXPECT_EQ(expected.collation, actual.collation);
    EXPECT_EQ(expected.collation.isNull(), actual.collation.isNull());
    EXPECT_EQ(expected.defaultValue, actual.defaultValue);
    EXPECT_EQ(expected.primaryKeyPosition, actual.primaryKeyPosition);
    EXPECT_EQ(expected.allowsNulls, actual.allowsNulls);
    EXPECT_EQ(expected.autoIncrement, actual.autoIncrement);
    EXPECT_EQ(expected.isIndividuallyUnique, actual.isIndividuallyUnique);
    EXPECT_EQ(expected.isGenerated, actual.isGenerated);
}

} // namespace

TEST(SchemaFactsTest, ColumnsComeBackAsAppended)
{
    struct Case
    {
        // Shown by SCOPED_TRACE when a check fails, as expectSame does not know which case it was
        // given.
        const char* what;
        Column column;
    };
    QList<Case> cases;
    {
        Column plain = column(QStringLiteral("id"), QStringLiteral("integer"));
        plain.primaryKeyPosition = 1;
        cases.append({"a key", plain});
    }
    {
        // The type is passed as a null QString, because leaving it out would give the helper's
        // "text".
        Column nulls = column(QStringLiteral("note"), QString());
        nulls.allowsNulls = true;
        cases.append({"no declared type, nullable", nulls});
    }
    {
        Column sized = column(QStringLiteral("price"), QStringLiteral("decimal"));
        sized.dataTypeLength = QStringLiteral("10,2");
        cases.append({"a size", sized});
    }
    {
        Column emptySize = column(QStringLiteral("odd"), QStringLiteral("char"));
        // A set optional holding an empty, non-null text. It must not come back as std::nullopt,
        // which is what the cases without a size hold.
        emptySize.dataTypeLength = QString(QLatin1String(""));
        cases.append({"an empty size is not none", emptySize});
    }
    {
        Column defaults = column(QStringLiteral("qty"), QStringLiteral("integer"));
        defaults.defaultValue = QStringLiteral("0");
        cases.append({"a default", defaults});
    }
    {
        Column emptyDefault = column(QStringLiteral("label"));
        emptyDefault.defaultValue = QString(QLatin1String(""));
        cases.append({"an empty default is not none", emptyDefault});
    }
    {
        Column collated = column(QStringLiteral("last_name"), QStringLiteral("varchar"));
        collated.collation = QStringLiteral("COLLATE NOCASE");
        collated.autoIncrement = true;
        cases.append({"a collation", collated});
    }
    {
        Column farKey = column(QStringLiteral("k300"));
        // 300 does not fit in 8 bits: cut down to a byte it would come back as 300 - 256 = 44.
        farKey.primaryKeyPosition = 300;
        cases.append({"a key place beyond a byte", farKey});
    }
    {
        // The name lies beyond Latin-1, while the type is not ASCII but still fits Latin-1, so one
        // column carries both kinds of text.
        Column flags = column(QString::fromUtf8("名前"), QString::fromUtf8("tëxt"));
        flags.isIndividuallyUnique = true;
        flags.isGenerated = true;
        cases.append({"names beyond Latin-1, flags", flags});
    }
    QList<Column> columns;
    for (const Case& each : std::as_const(cases))
        columns << each.column;

    SQLiteSchemaFacts facts;
    const SQLiteSchemaFacts::Range range = facts.append(columns, {}, {});
    // The tests here call finish() once, after the last append and before the first read; keep
    // that order when adding a case.
    facts.finish();
    ASSERT_EQ(range.columnCount, quint32(cases.size()));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases.at(i).what);
        // Positions count through all the tables of the facts, not from zero in each, so a column
        // is reached by adding its place in the table to firstColumn.
        expectSame(cases.at(i).column, facts.column(range.firstColumn + quint32(i)));
        EXPECT_EQ(facts.columnName(range.firstColumn + quint32(i)), cases.at(i).column.name);
    }
}

TEST(SchemaFactsTest, MoreDistinctTypesThanAPackedPlaceHolds)
{
    // More than the 65536 values that 16 bits can tell apart, with a new type and a new default
    // for each column, so no text repeats.
    constexpr int count = 70000;
    QList<Column> columns;
    columns.reserve(count);
    for (int i = 0; i < count; ++i) {
        Column made = column(QStringLiteral("c%1").arg(i), QStringLiteral("type%1").arg(i));
        made.defaultValue = QStringLiteral("d%1").arg(i);
        columns << made;
    }
    SQLiteSchemaFacts facts;
    const SQLiteSchemaFacts::Range range = facts.append(columns, {}, {});
    facts.finish();
    // The first and last columns and those on both sides of the 16-bit limit. A place cut to 16
    // bits would turn 65536 into 0, and that column would come back with "type0" instead of
    // "type65536".
    for (const int i : {0, 65533, 65534, 65535, 65536, count - 1}) {
        SCOPED_TRACE(i);
        expectSame(columns.at(i), facts.column(range.firstColumn + quint32(i)));
    }
}

TEST(SchemaFactsTest, EachTableKeepsItsOwnGroupsAndIndexes)
{
    SQLiteSchemaFacts facts;
    // A table without columns sits where the next table's columns begin.
    const SQLiteSchemaFacts::Range none = facts.append({}, {SQLiteSchemaFacts::UniqueGroup{}}, {});
    SQLiteSchemaFacts::Index byName;
    byName.name = QStringLiteral("t_name");
    byName.sql = QStringLiteral("CREATE INDEX t_name ON t (name COLLATE NOCASE DESC)");
    // The three texts of an index column are its name, its sort mode and its collation, in that
    // order.
    byName.columns = {{QStringLiteral("name"), QStringLiteral("DESC"), QStringLiteral("NOCASE")}};
    SQLiteSchemaFacts::Index wide;
    // Differs from byName in all that can differ: text beyond Latin-1, the three flags set, and
    // two columns whose sort mode and collation are null.
    wide.name = QString::fromUtf8("索引");
    wide.sql = QString::fromUtf8("CREATE UNIQUE INDEX \"索引\" ON t (a, name) WHERE a > 0");
    wide.unique = true;
    wide.isPartial = true;
    wide.hasExpressions = true;
    wide.columns = {{QStringLiteral("a"), QString(), QString()}, {QStringLiteral("name"), QString(), QString()}};
    // Has neither SQL nor columns; its sql stays a null QString, and the isNull check below makes
    // sure it does not come back as an empty text.
    SQLiteSchemaFacts::Index unstored;
    unstored.name = QStringLiteral("made_by_sqlite");
    // The group names column 1 before column 0, against the order of the table, so a group that
    // came back sorted would fail the check of its first member. Only one member has a sort order;
    // the other is unset.
    const SQLiteSchemaFacts::Range t =
        facts.append({column(QStringLiteral("a")), column(QStringLiteral("name"))},
                     {{{1, QStringLiteral("ASC")}, {0, std::nullopt}}}, {byName, wide, unstored});
    // Follows a table that has a group and three indexes, and must show none of them as its own.
    const SQLiteSchemaFacts::Range u = facts.append({column(QStringLiteral("x"))}, {}, {});
    facts.finish();

    // With no columns of its own, the first table shares its firstColumn with t, so that number
    // alone cannot tell whose groups are whose.
    EXPECT_EQ(none.firstColumn, t.firstColumn);
    // One group without members is not the same as no groups: the list has one entry, and that
    // entry is empty.
    ASSERT_EQ(facts.uniqueGroups(none).size(), 1);
    EXPECT_TRUE(facts.uniqueGroups(none).first().isEmpty());
    const QList<SQLiteSchemaFacts::UniqueGroup> groups = facts.uniqueGroups(t);
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(groups.first().size(), 2);
    EXPECT_EQ(groups.first().at(0).column, 1);
    EXPECT_EQ(groups.first().at(0).sortOrder, QStringLiteral("ASC"));
    EXPECT_EQ(groups.first().at(1).sortOrder, std::nullopt);
    EXPECT_TRUE(facts.uniqueGroups(u).isEmpty());

    ASSERT_EQ(t.indexCount, 3u);
    EXPECT_EQ(u.indexCount, 0u);
    // Indexes keep the order in which they were appended, so the three sit at firstIndex,
    // firstIndex + 1 and firstIndex + 2.
    for (const auto& [expected, position] : {std::pair{byName, t.firstIndex}, std::pair{wide, t.firstIndex + 1},
                                              std::pair{unstored, t.firstIndex + 2}}) {
        SCOPED_TRACE(expected.name.toStdString());
        const SQLiteSchemaFacts::Index actual = facts.index(position);
        EXPECT_EQ(actual.name, expected.name);
        EXPECT_EQ(actual.sql, expected.sql);
        EXPECT_EQ(actual.sql.isNull(), expected.sql.isNull());
        EXPECT_EQ(actual.unique, expected.unique);
        EXPECT_EQ(actual.isPartial, expected.isPartial);
        EXPECT_EQ(actual.hasExpressions, expected.hasExpressions);
        // ASSERT ends the test here on a wrong count, since the loop below would otherwise call
        // at() beyond the end of the list.
        ASSERT_EQ(actual.columns.size(), expected.columns.size());
        for (qsizetype i = 0; i < expected.columns.size(); ++i) {
            EXPECT_EQ(actual.columns.at(i).name, expected.columns.at(i).name);
            EXPECT_EQ(actual.columns.at(i).sortMode, expected.columns.at(i).sortMode);
            EXPECT_EQ(actual.columns.at(i).collation, expected.columns.at(i).collation);
        }
    }
}

TEST(SchemaFactsTest, RandomTablesComeBackAsAppended)
{
    std::mt19937 random(62);
    // Both ends are included, so pick(0, 1) gives 0 or 1. The draws share one generator: adding or
    // moving a call changes all the data drawn after it.
    const auto pick = [&random](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    // Texts from a small pool, so that they repeat as a schema's names and types do.
    const auto text = [&]() -> QString {
        // One draw in six is null, one empty and one beyond Latin-1; the other three take one of
        // 51 ASCII words.
        switch (pick(0, 5)) {
        case 0:
            return {};
        case 1:
            return QString(QLatin1String(""));
        case 2:
            return QString::fromUtf8("名%1").arg(pick(0, 20));
        default:
            return QStringLiteral("w%1").arg(pick(0, 50));
        }
    };
    const auto maybe = [&]() -> std::optional<QString> {
        // Unset one time in three. Otherwise the optional is set, though the text in it may itself
        // be null or empty.
        if (pick(0, 2) == 0)
            return std::nullopt;
        return text();
    };
    SQLiteSchemaFacts facts;
    QList<QPair<SQLiteSchemaFacts::Range, QList<Column>>> tables;
    // Runs parallel to tables: the entry at t holds the indexes of the table at t.
    QList<QList<SQLiteSchemaFacts::Index>> indexesOfTables;
    for (int t = 0; t < 300; ++t) {
        QList<Column> columns;
        // The count is drawn once, when the loop starts, and then counted down; a draw of 0 makes
        // a table without columns.
        for (int c = pick(0, 8); c > 0; --c) {
            Column made;
            made.name = text();
            made.dataType = text();
            made.dataTypeLength = maybe();
            made.collation = pick(0, 4) == 0 ? text() : QString();
            made.defaultValue = maybe();
            // Three columns in four are given 0; the others draw up to 400, so some places go
            // beyond the 255 a byte can hold.
            made.primaryKeyPosition = pick(0, 3) == 0 ? pick(0, 400) : 0;
            made.allowsNulls = pick(0, 1);
            made.autoIncrement = pick(0, 1);
            made.isIndividuallyUnique = pick(0, 1);
            made.isGenerated = pick(0, 1);
            columns << made;
        }
        QList<SQLiteSchemaFacts::Index> indexes;
        for (int i = pick(0, 3); i > 0; --i) {
            SQLiteSchemaFacts::Index index;
            index.name = text();
            index.sql = text();
            index.unique = pick(0, 1);
            index.isPartial = pick(0, 1);
            index.hasExpressions = pick(0, 1);
            for (int k = pick(0, 3); k > 0; --k)
                index.columns.append({text(), text(), text()});
            indexes << index;
        }
        // Keeps the range together with the columns that went in, to compare them once all the
        // tables are stored. No UNIQUE groups are passed here.
        tables.append({facts.append(columns, {}, indexes), columns});
        indexesOfTables << indexes;
    }
    // Reading starts only after all 300 tables are in, so the range given for the first one must
    // still hold after 299 more appends.
    facts.finish();
    for (qsizetype t = 0; t < tables.size(); ++t) {
        SCOPED_TRACE(t);
        const auto& [range, columns] = tables.at(t);
        ASSERT_EQ(range.columnCount, quint32(columns.size()));
        for (qsizetype c = 0; c < columns.size(); ++c)
            expectSame(columns.at(c), facts.column(range.firstColumn + quint32(c)));
        const QList<SQLiteSchemaFacts::Index>& indexes = indexesOfTables.at(t);
        ASSERT_EQ(range.indexCount, quint32(indexes.size()));
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            const SQLiteSchemaFacts::Index actual = facts.index(range.firstIndex + quint32(i));
            EXPECT_EQ(actual.name, indexes.at(i).name);
            // Names are drawn null as well as empty here, so for an index this difference is
            // checked too.
            EXPECT_EQ(actual.name.isNull(), indexes.at(i).name.isNull());
            EXPECT_EQ(actual.sql, indexes.at(i).sql);
            EXPECT_EQ(actual.sql.isNull(), indexes.at(i).sql.isNull());
            EXPECT_EQ(actual.unique, indexes.at(i).unique);
            EXPECT_EQ(actual.isPartial, indexes.at(i).isPartial);
            EXPECT_EQ(actual.hasExpressions, indexes.at(i).hasExpressions);
            ASSERT_EQ(actual.columns.size(), indexes.at(i).columns.size());
            for (qsizetype k = 0; k < actual.columns.size(); ++k) {
                EXPECT_EQ(actual.columns.at(k).name, indexes.at(i).columns.at(k).name);
                EXPECT_EQ(actual.columns.at(k).sortMode, indexes.at(i).columns.at(k).sortMode);
                EXPECT_EQ(actual.columns.at(k).collation, indexes.at(i).columns.at(k).collation);
            }
        }
    }
}
