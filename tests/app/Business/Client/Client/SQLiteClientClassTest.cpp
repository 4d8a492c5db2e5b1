/*
 * Pins down how the SQLite rules turn names and values into SQL text. A table of names is quoted
 * and unquoted again, values are compared with their expected literals, and a last test puts both
 * kinds of output into real statements. That test needs the database from ClientFixture; the
 * others need only the rules object from SQLiteClient::clientClass().
 */
#include "ClientTestSupport.h"

#include "SQLiteClientClass.h"

struct NameCase
{
    // Becomes the end of the generated test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    const char* identifier;
    const char* escaped;
};

// GoogleTest finds this by argument type and shows the name in reports instead of the raw bytes of
// the struct.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class SQLiteClientNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SQLiteClientNameTest, EscapesAndUnescapesBack)
{
    const VTDatabaseClientClass& rules = SQLiteClient::clientClass();
    const QString identifier = QString::fromUtf8(GetParam().identifier);
    const QString escaped = rules.escapeTableNameIfRequired(identifier);
    EXPECT_EQ(escaped, QString::fromUtf8(GetParam().escaped));
    // The way back must restore the input exactly: a"b is written "a""b", and unescaping drops the
    // outer quotes and halves the inner pair.
    EXPECT_EQ(rules.unescapeTableNameIfRequired(escaped), identifier);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SQLiteClientNameTest,
    ::testing::Values(NameCase{"Word", "actor_1", "actor_1"}, NameCase{"OtherScript", "café_größe", "café_größe"},
                      NameCase{"Space", "my table", "\"my table\""},
                      NameCase{"InnerQuote", "a\"b", "\"a\"\"b\""}, NameCase{"Empty", "", "\"\""},
                      NameCase{"Keyword", "order", "\"order\""}, NameCase{"KeywordUpper", "SELECT", "\"SELECT\""},
                      NameCase{"LeadingDigit", "2019", "\"2019\""}, NameCase{"Dot", "main.t", "\"main.t\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SQLiteClientClassTest, UnescapeLeavesOtherTextsAlone)
{
    const VTDatabaseClientClass& rules = SQLiteClient::clientClass();
    // A lone quote is both first and last character, yet it is not a quoted name; a pair of quotes
    // takes at least two characters, as in the last case, which gives an empty name.
    EXPECT_EQ(rules.unescapeTableNameIfRequired(QStringLiteral("\"")), QStringLiteral("\""));
    EXPECT_EQ(rules.unescapeTableNameIfRequired(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(rules.unescapeTableNameIfRequired(QStringLiteral("\"half")), QStringLiteral("\"half"));
    EXPECT_EQ(rules.unescapeTableNameIfRequired(QStringLiteral("\"\"")), QString());
}

TEST(SQLiteClientClassTest, ValuesBecomeSQLiteLiterals)
{
    const VTDatabaseClientClass& rules = SQLiteClient::clientClass();
    EXPECT_EQ(rules.escapeColumnValue(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    EXPECT_EQ(rules.escapeColumnValue(QVariant()), QStringLiteral("NULL"));
    // A QVariant holding nullptr has a type, unlike the default one above, but must give NULL as
    // well.
    EXPECT_EQ(rules.escapeColumnValue(QVariant::fromValue(nullptr)), QStringLiteral("NULL"));
    EXPECT_EQ(rules.escapeColumnValue(QByteArray("\x0a\xff", 2)), QStringLiteral("X'0aff'"));
    EXPECT_EQ(rules.escapeColumnValue(qint64(42)), QStringLiteral("42"));
    // A null QString still counts as text and becomes an empty literal, not NULL.
    EXPECT_EQ(rules.escapeColumnValue(QString()), QStringLiteral("''"));
    SQLiteClient client;
    EXPECT_EQ(client.escapeColumnValue(QStringLiteral("x")), QStringLiteral("'x'"));
}

class SQLiteClientGeneratedSQLTest : public ClientFixture {};

// Statements built with the rules run against tables with awkward names and values.
TEST_F(SQLiteClientGeneratedSQLTest, GeneratedUpdateAndDeleteWork)
{
    const VTDatabaseClientClass& rules = details->databaseClientClass();
    // One keyword, one name with spaces and inner quotes, and one that starts with a digit: each
    // fails as a bare name. The column is a keyword too.
    for (const QString& table : {QStringLiteral("order"), QStringLiteral("my \"odd\" table"), QStringLiteral("2019")}) {
        SCOPED_TRACE(table.toStdString());
        const QString name = rules.escapeTableNameIfRequired(table);
        const QString column = rules.escapeTableNameIfRequired(QStringLiteral("group"));
        exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, column));
        exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(name, rules.escapeColumnValue(QStringLiteral("it's"))));
        // The arguments go into one arg() call, which fills all places in a single pass, so a
        // percent sign inside a value would not be taken for a place marker.
        EXPECT_TRUE(client->executeNonQuery(
            QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 = %4")
                .arg(name, column, rules.escapeColumnValue(QByteArray("\x01", 1)),
                     rules.escapeColumnValue(QStringLiteral("it's"))),
            &error))
            << error.localizedDescription().toStdString();
        // SQLite does not treat text and blob as equal, so a count of 1 shows that the value was
        // stored as a blob.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = X'01'").arg(name, column)).toLongLong(), 1);
        EXPECT_TRUE(client->executeNonQuery(QStringLiteral("DELETE FROM %1").arg(name), &error))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(name)).toLongLong(), 0);
    }
}
