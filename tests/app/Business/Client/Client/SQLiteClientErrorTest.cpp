/*
 * Feeds pairs of SQLite message and statement to the client's processError and checks which text,
 * if any, the returned error marks. The cases are plain data for one parameterised test, which
 * builds the query details and the error, processes them and reads the marked range back. A name
 * is marked when it occurs once in code with the same case; its copies in strings, comments or
 * double quotes do not count.
 */
#include "ClientTestSupport.h"

#include <sqlite3.h>

struct ErrorCase
{
    const char* name;
    const char* message;
    const char* statement;
    // The marked text, or nullptr for no entry.
    const char* marked;
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class SQLiteClientErrorTest : public ClientFixture, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SQLiteClientErrorTest, MarksTheOffendingNameWhenItIsUnique)
{
    const ErrorCase& c = GetParam();
    const QString statement = QString::fromUtf8(c.statement);
    // The statement sits after 10 characters of other text in the editor.
    const VTQueryDetails query = queryDetails(statement, 10);
    const VTError given(QStringLiteral("SQLite"), SQLITE_ERROR, QString::fromUtf8(c.message),
                        {{QStringLiteral("kept"), 1}});
    const VTError processed = client->processError(given, query);

    // Must hold for marked cases too, so a range entry added to the user info may not affect
    // equality.
    EXPECT_EQ(processed, given);
    EXPECT_EQ(processed.userInfo().value(QStringLiteral("kept")), QVariant(1));
    const auto range = errorRange(processed);
    // Without a mark the key itself must be absent, not present with an empty list.
    if (!c.marked) {
        EXPECT_FALSE(processed.userInfo().contains(SQLiteClient::QueryErrorRangesKey));
        return;
    }
    ASSERT_TRUE(range);
    // Ranges count from the start of the editor: zz sits at 7 in "SELECT zz FROM t", so its
    // location is 17 and subtracting 10 leads back to it.
    ASSERT_GE(range->location, 10);
    EXPECT_EQ(statement.mid(range->location - 10, range->length), QString::fromUtf8(c.marked));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SQLiteClientErrorTest,
    ::testing::Values(
        ErrorCase{"SyntaxError", "near \"SELEC\": syntax error", "SELEC 1", "SELEC"},
        ErrorCase{"SyntaxErrorPadded", "  near \"FORM\": syntax error\n", "SELECT a FORM t", "FORM"},
        ErrorCase{"NoSuchTable", "no such table: nosuch", "SELECT * FROM nosuch", "nosuch"},
        ErrorCase{"NoSuchColumn", "no such column: zz", "SELECT zz FROM t", "zz"},
        ErrorCase{"OnlyInStringAndComment", "no such column: zz", "SELECT 'zz' /* zz */", nullptr},
        ErrorCase{"QuotedNameIsAString", "no such column: zz", "SELECT \"zz\" FROM t", nullptr},
        ErrorCase{"TwiceInCode", "no such column: ab", "SELECT ab, abc FROM t", nullptr},
        ErrorCase{"CaseSensitive", "no such column: zz", "SELECT ZZ, zz FROM t", "zz"},
        ErrorCase{"NoTablesSpecified", "no tables specified", "SELECT *", "SELECT *"},
        ErrorCase{"PunctuationToken", "near \";\": syntax error", "SELECT ;", nullptr},
        ErrorCase{"OtherMessage", "datatype mismatch", "INSERT INTO t VALUES (1)", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });
