// The workspace's server-table references: the type lists and the auto-increment flag.

#include "SQLTable.h"
#include "SQLTableColumn.h"

#include <gtest/gtest.h>

TEST(TableReference, TypeListsHoldTheirNamesSortedCaseInsensitively)
{
    // The expected names are compared with their exact case, although the sort order ignores it.
    struct Case
    {
        const char* name;
        const QStringList& types;
        qsizetype count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"MySQL", SQLTableColumn::mysqlDataTypes(), 24, "BIGINT", "VARCHAR"},
        {"SQL Server", SQLTableColumn::mssqlDataTypes(), 34, "bigint", "xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.types.size(), c.count);
        EXPECT_EQ(c.types.first(), QLatin1String(c.first));
        EXPECT_EQ(c.types.last(), QLatin1String(c.last));
        // Sorting alone lets equal neighbours pass, so the set size below is what rules out exact
        // repeats.
        EXPECT_TRUE(std::is_sorted(c.types.cbegin(), c.types.cend(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        }));
        EXPECT_EQ(QSet<QString>(c.types.cbegin(), c.types.cend()).size(), c.count) << "no duplicates";
    }
    EXPECT_TRUE(SQLTableColumn::mssqlDataTypes().contains(QStringLiteral("nvarchar(max)")));
}

TEST(TableReference, ExtraTextSetsAndClearsAutoIncrement)
{
    // The word is found anywhere in the text and in any case, but a space in place of the
    // underscore does not count.
    const struct
    {
        const char* extra;
        bool autoIncrement;
    } cases[] = {
        {"AUTO_INCREMENT", true},
        {"on update CURRENT_TIMESTAMP Auto_Increment", true},
        {"auto increment", false},
        {"", false},
    };
    // One column serves all the cases, so each also tests the change from the one before: the
    // third text has to clear the flag that the second one set.
    SQLTableColumn column;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        column.setExtra(QString::fromLatin1(c.extra));
        EXPECT_EQ(column.isAutoIncrement(), c.autoIncrement);
    }
    column.setExtra(QStringLiteral("AUTO_INCREMENT"));
    // The flag is set just before, or a null text would prove nothing.
    column.setExtra(QString());
    EXPECT_FALSE(column.isAutoIncrement()) << "no text clears the flag";
}

TEST(TableReference, ANewTableIsNotLoadedAndHasNoColumns)
{
    SQLTable table;
    // An empty column list does not tell whether a table was loaded, so the flag is checked beside
    // it.
    EXPECT_FALSE(table.loaded());
    EXPECT_TRUE(table.columns().isEmpty());
    EXPECT_TRUE(table.tableName().isEmpty());
}
