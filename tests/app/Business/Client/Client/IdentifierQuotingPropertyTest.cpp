// Both identifier rules, over random names: a table and a column made with the quoted
// name hold exactly that name when SQLite reads them back, and statements written with
// it reach that table and column and no other.

#include "SQLiteClient.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "VTDatabaseClientClass.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using QuoteRule = std::function<QString(const QString&)>;

struct Rule
{
    const char* name;
    QuoteRule quote;
};

void PrintTo(const Rule& rule, std::ostream* os)
{
    *os << rule.name;
}

// Pieces of names: line ends (LF, CR LF, CR) and other white space, keywords and words
// SQLite reads as values, quotes and brackets of every kind, digits, SQL punctuation,
// and characters beyond ASCII (a no-break space, a line separator, a letter outside the
// BMP).
const char* const Pieces[] = {
    "t", "a", "Z", "_", "x1", "0", "42", " ", "\n", "\r\n", "\r", "\t", "SELECT", "order", "end", "CURRENT_DATE",
    "current_time", "null", "true", "rowid", "default", "\"", "'", "`", "[", "]", "(", ";", ".", "-", "--", "/*",
    "$", "@", ":", "?", "\xC3\xA9", "\xE5\x90\x8D", "\xC2\xA0", "\xE2\x80\xA8", "\xF0\x9F\x98\x80", "\xD9\xA3",
};

// Names that were read as others, and their neighbours.
const char* const Fixed[] = {
    "t\n", "CURRENT_DATE\n", "select\n", "order\n", "t\r\n", "\nt", "a\nb", "t\r", "t ", " t", "1abc", "2019", "",
    "x]", "[x]", "\"x\"", "`x`", "'x'", "a\"b", "\xD9\xA3" "a", "\xC3\xA9t\xC3\xA9", "t\n\n",
};

QString randomName(std::mt19937& random)
{
    std::uniform_int_distribution<int> count(1, 4);
    std::uniform_int_distribution<int> piece(0, int(std::size(Pieces)) - 1);
    QString name;
    for (int i = count(random); i > 0; --i)
        name += QString::fromUtf8(Pieces[piece(random)]);
    return name;
}

QStringList names()
{
    QStringList list;
    for (const char* fixed : Fixed)
        list << QString::fromUtf8(fixed);
    std::mt19937 random(20261214);
    for (int i = 0; i < 400; ++i)
        list << randomName(random);
    return list;
}

} // namespace

class IdentifierQuotingProperty : public ::testing::TestWithParam<Rule>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = SQLiteConnection::databaseWithPath(m_dir.filePath(QStringLiteral("names.sqlite")));
        ASSERT_TRUE(m_db->open());
        // Hundreds of tables come and go: no flush to disk for each.
        ASSERT_TRUE(m_db->executeUpdate(QStringLiteral("PRAGMA synchronous = OFF")));
        auto journal = m_db->executeQuery(QStringLiteral("PRAGMA journal_mode = MEMORY"));
        ASSERT_TRUE(journal && journal->next());
    }

    QStringList tableNames()
    {
        QStringList list;
        auto cursor = m_db->executeQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        while (cursor && cursor->next())
            list << cursor->value(0).toString();
        return list;
    }

    void run(const QString& sql)
    {
        ASSERT_TRUE(m_db->executeUpdate(sql)) << sql.toStdString() << ": " << m_db->lastErrorMessage().toStdString();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<SQLiteConnection> m_db;
};

TEST_P(IdentifierQuotingProperty, SQLiteReadsBackTheExactName)
{
    const QuoteRule& quote = GetParam().quote;
    for (const QString& name : names()) {
        const QString quoted = quote(name);
        SCOPED_TRACE(("name " + QString::fromLatin1(name.toUtf8().toPercentEncoding()) + " written " + quoted).toStdString());

        // A table whose name is the name without its blanks, which a misread name reaches.
        const QString decoy = name.trimmed();
        const bool hasDecoy = !decoy.isEmpty() && decoy != name;
        if (hasDecoy)
            run(QStringLiteral("CREATE TABLE %1 (decoy)").arg(quote(decoy)));

        run(QStringLiteral("CREATE TABLE %1 (%1, other)").arg(quoted));
        EXPECT_TRUE(tableNames().contains(name));
        auto info = m_db->executeQuery(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"),
                                       QVariantList{name});
        ASSERT_TRUE(info);
        QStringList columns;
        while (info->next())
            columns << info->value(0).toString();
        EXPECT_EQ(columns, (QStringList{name, QStringLiteral("other")}));
        info.reset();

        // The column, not a value of the same spelling, comes back.
        run(QStringLiteral("INSERT INTO %1 (%1, other) VALUES ('v', 1)").arg(quoted));
        auto row = m_db->executeQuery(QStringLiteral("SELECT %1, (SELECT count(*) FROM %1) FROM %1").arg(quoted));
        ASSERT_TRUE(row && row->next());
        EXPECT_EQ(row->value(0).toString(), QStringLiteral("v"));
        EXPECT_EQ(row->value(1).toLongLong(), 1);
        row.reset();

        run(QStringLiteral("DROP TABLE %1").arg(quoted));
        EXPECT_EQ(tableNames(), hasDecoy ? QStringList{decoy} : QStringList());
        if (hasDecoy)
            run(QStringLiteral("DROP TABLE %1").arg(quote(decoy)));
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, IdentifierQuotingProperty,
    ::testing::Values(Rule{"SchemaModel", [](const QString& name) { return SQLiteTable::escapeTableNamed(name); }},
                      Rule{"Client",
                           [](const QString& name) { return SQLiteClient::clientClass().escapeTableNameIfRequired(name); }}),
    [](const ::testing::TestParamInfo<Rule>& info) { return std::string(info.param.name); });
