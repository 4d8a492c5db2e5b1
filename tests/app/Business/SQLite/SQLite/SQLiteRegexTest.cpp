/*
 * Pins down the regular expressions and type-splitting helpers that read SQLite schema text, by
 * feeding them small SQL fragments and comparing captured groups. The parameterised suite runs
 * checkDataTypeRegex over a table of declared types, and the later tests cover getDataType and
 * splitDeclaredType, which treat an unreadable type differently. The remaining tests take one
 * pattern each and fix the group numbers and the exact text, blanks included, that a caller would
 * receive. The tests share no state and can run in any order.
 */
#include "SQLTableManager.h"
#include "SQLiteRegex.h"
#include "VTException.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One declared column type with the type and size it must split into. A null size means that no
// size was written, while "" means that delimiters were present with nothing between them, as in
// integer[].
struct SplitCase
{
    const char* declared;
    const char* type;
    const char* size; // nullptr: no size
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of SplitCase. Without it a failing case would be reported as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << '"' << c.declared << '"';
}

// Collects one capture group from each successive match, in text order. Group 0 gives the whole
// match, and no match at all gives an empty list.
QStringList allMatches(const QRegularExpression& expression, const QString& text, int group)
{
    QStringList found;
    QRegularExpressionMatchIterator it = expression.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(group);
    return found;
}

} // namespace

TEST(SQLiteRegexTest, SelfTestPassesAtInitialisation)
{
    EXPECT_NO_THROW(SQLiteRegex::initialize());
    EXPECT_NO_THROW(SQLTableManager::initialize());
    EXPECT_TRUE(SQLiteRegex::runSelfTest());
}

// Holds no state of its own; it exists so that TEST_P can reach the current case through GetParam.
class SQLiteTypeSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SQLiteTypeSplitTest, SplitsTypeAndSize)
{
    const SplitCase& c = GetParam();
    // The null pointer has to become nullopt before any QString is built from it, because an empty
    // string is a different expectation: integer[] demands "", varchar demands nothing.
    const std::optional<QString> size = c.size ? std::optional<QString>(QString::fromUtf8(c.size)) : std::nullopt;
    EXPECT_TRUE(SQLiteRegex::checkDataTypeRegex(QString::fromUtf8(c.declared), QString::fromUtf8(c.type), size));
}

// The size loses its delimiters and the blanks next to them but keeps its inner spacing: "integer
// ( 10, 200 )" gives "10, 200" and "numeric(3 , 0)" gives "3 , 0". Round brackets, square brackets
// and single quotes all delimit a size. Digits at the end of a word belong to the type, so
// varchar2 has no size, and a type may be several words, as in unsigned big int.
INSTANTIATE_TEST_SUITE_P(
    SelfTestCases, SQLiteTypeSplitTest,
    ::testing::Values(SplitCase{"varchar", "varchar", nullptr}, SplitCase{"integer", "integer", nullptr},
                      SplitCase{"int64", "int64", nullptr}, SplitCase{"varchar2", "varchar2", nullptr},
                      SplitCase{"integer2", "integer2", nullptr}, SplitCase{"varvcar2(10)", "varvcar2", "10"},
                      SplitCase{"varvcar2 (10)", "varvcar2", "10"}, SplitCase{"integer(10,200)", "integer", "10,200"},
                      SplitCase{"integer(10, 200)", "integer", "10, 200"},
                      SplitCase{"integer ( 10, 200)", "integer", "10, 200"},
                      SplitCase{"integer ( 10, 200 )", "integer", "10, 200"},
                      SplitCase{"varchar[10]", "varchar", "10"}, SplitCase{"varchar[ 12,9]", "varchar", "12,9"},
                      SplitCase{"varchar[12, 15]", "varchar", "12, 15"}, SplitCase{"integer    '0'", "integer", "0"},
                      SplitCase{"numeric(3 , 0)", "numeric", "3 , 0"}, SplitCase{"integer[]", "integer", ""},
                      SplitCase{"double  [1.2]", "double", "1.2"}, SplitCase{"double  [1.2 ]", "double", "1.2"},
                      SplitCase{"double  [ 1.2 ]", "double", "1.2"},
                      SplitCase{"varchar  [2.55e+2]", "varchar", "2.55e+2"},
                      SplitCase{"VarChar(10)", "VarChar", "10"}, SplitCase{"unsigned big int", "unsigned big int", nullptr}));

TEST(SQLiteRegexTest, CheckReportsEveryKindOfMismatch)
{
    // Each call spoils one expectation: the type, a size that was not expected, a size that is
    // missing, and a different size.
    EXPECT_FALSE(SQLiteRegex::checkDataTypeRegex(QStringLiteral("varchar(10)"), QStringLiteral("char"), QStringLiteral("10")));
    EXPECT_FALSE(SQLiteRegex::checkDataTypeRegex(QStringLiteral("varchar(10)"), QStringLiteral("varchar"), std::nullopt));
    // An expected empty size must not be satisfied by an absent one, so the two stay distinct here
    // as well.
    EXPECT_FALSE(SQLiteRegex::checkDataTypeRegex(QStringLiteral("varchar"), QStringLiteral("varchar"), QStringLiteral("")));
    EXPECT_FALSE(SQLiteRegex::checkDataTypeRegex(QStringLiteral("varchar(10)"), QStringLiteral("varchar"), QStringLiteral("11")));
    // This fails even though no size is expected, because the declared text cannot be split in the
    // first place.
    EXPECT_FALSE(SQLiteRegex::checkDataTypeRegex(QStringLiteral("nvarchar(max)"), QStringLiteral("nvarchar"), std::nullopt));
}

TEST(SQLiteRegexTest, UnparsableTypesFailWithTheParseError)
{
    // Whatever follows the size fails the split, a final line feed as much as a blank.
    for (const char* declared : {"nvarchar(max)", "decimal(10,-2)", "int unsigned(11) zerofill", "\"quoted\"", "número",
                                 "varchar(10) ", "varchar(10)\n"}) {
        QString type = QStringLiteral("untouched");
        std::optional<QString> size;
        // A fresh error for each round ensures that the domain, code and message checked below
        // come from this call and not from the previous type.
        VTError error;
        EXPECT_FALSE(SQLTableManager::getDataType(&type, &size, QString::fromUtf8(declared), &error)) << declared;
        EXPECT_EQ(error.domain(), QStringLiteral("SQLiteParse"));
        EXPECT_EQ(error.code(), 200);
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("Invalid column data for column: ") + QString::fromUtf8(declared));
    }
    QString type;
    // With null passed for both the size and the error, the call must raise instead of returning
    // false.
    EXPECT_THROW(SQLTableManager::getDataType(&type, nullptr, QStringLiteral("int"), nullptr), VTException);
}

// In contrast to getDataType, splitDeclaredType has no error to fill: it returns false and hands
// back the declared text as the type, so número(3) keeps its "(3)" and reports no size.
TEST(SQLiteRegexTest, SchemaSplitKeepsAnUnparsableTypeWhole)
{
    for (const char* declared : {"decimal(10,-2)", "\"quoted type\"", "número(3)", "nvarchar(max)"}) {
        QString type;
        // Preset so that the check below proves a failed split clears the size, not merely that it
        // leaves it alone.
        std::optional<QString> size = QStringLiteral("stale");
        EXPECT_FALSE(SQLTableManager::splitDeclaredType(QString::fromUtf8(declared), &type, &size));
        EXPECT_EQ(type, QString::fromUtf8(declared));
        EXPECT_FALSE(size.has_value());
    }
    QString type;
    std::optional<QString> size;
    EXPECT_TRUE(SQLTableManager::splitDeclaredType(QStringLiteral("varchar(10)"), &type, &size));
    EXPECT_EQ(type, QStringLiteral("varchar"));
    EXPECT_EQ(size, QStringLiteral("10"));
}

TEST(SQLiteRegexTest, VirtualTablePatternTakesTheModuleClause)
{
    // Lower-case keywords and line breaks, both before using and inside the argument list, must
    // not stop the match. Group 2 then runs from using to the closing bracket with its line break
    // intact.
    const QRegularExpressionMatch match = SQLiteRegex::virtualTableRegex().match(
        QStringLiteral("create virtual table people\nusing csvfile(filename='/tmp/p.csv',\nheader=yes)"));
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(match.captured(2), QStringLiteral("using csvfile(filename='/tmp/p.csv',\nheader=yes)"));
    EXPECT_FALSE(SQLiteRegex::virtualTableRegex().match(QStringLiteral("CREATE TABLE t (a)")).hasMatch());
}

TEST(SQLiteRegexTest, UniqueGroupPatternTakesEachMemberList)
{
    // Group 1 is the text between the brackets as written, so quotes and sort order remain in it
    // and a caller has to take them apart. Both the upper-case and the lower-case clause are
    // found.
    EXPECT_EQ(allMatches(SQLiteRegex::uniqueGroupRegex(),
                         QStringLiteral("CREATE TABLE t (a, b, c, UNIQUE (a, b), unique(\"c\" DESC))"), 1),
              QStringList({QStringLiteral("a, b"), QStringLiteral("\"c\" DESC")}));
}

TEST(SQLiteRegexTest, WithoutRowIdPatternSpansBlanksAndLines)
{
    EXPECT_TRUE(SQLiteRegex::withoutRowIdRegex().match(QStringLiteral("CREATE TABLE t (a PRIMARY KEY) without\n  rowid")).hasMatch());
    // The underscore makes this a column name and not the two separate words, so it must not count
    // as the table option.
    EXPECT_FALSE(SQLiteRegex::withoutRowIdRegex().match(QStringLiteral("CREATE TABLE t (without_rowid)")).hasMatch());
}

TEST(SQLiteRegexTest, ClausePatternFindsClausesWithinOneColumn)
{
    // Group 1 is the word after the opening character nearest before the clause within
    // one comma-separated part, so the pattern runs over the column list.
    const QString sql =
        QStringLiteral("(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT DEFAULT 'x' COLLATE NOCASE, other TEXT)");
    QRegularExpressionMatchIterator it = SQLiteRegex::clauseRegex().globalMatch(sql);
    QStringList pairs;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Joining both groups lets a single comparison check which column each clause was given
        // to. The column other has no clause and so adds no pair, and DEFAULT 'x' is passed over
        // on the way to COLLATE.
        pairs << m.captured(1) + QLatin1Char('=') + m.captured(2);
    }
    EXPECT_EQ(pairs, QStringList({QStringLiteral("id=AUTOINCREMENT"), QStringLiteral("name=COLLATE NOCASE")}));
    // Never across a comma: the clause of b is not given to a.
    const QRegularExpressionMatch m =
        SQLiteRegex::clauseRegex().match(QStringLiteral("CREATE TABLE t (a TEXT, b TEXT COLLATE rtrim)"));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), QStringLiteral("b"));
    EXPECT_EQ(m.captured(2), QStringLiteral("COLLATE rtrim"));
}

TEST(SQLiteRegexTest, ColumnUniquePatternMatchesTheNameLiterally)
{
    const QString sql = QStringLiteral("CREATE TABLE t (a TEXT UNIQUE, b TEXT, \"c+d\" INT unique)");
    EXPECT_TRUE(SQLiteRegex::columnUniqueRegex(QStringLiteral("a")).match(sql).hasMatch());
    // Column b is followed by a later column that is unique, so this fails if the pattern ever
    // reaches past the comma.
    EXPECT_FALSE(SQLiteRegex::columnUniqueRegex(QStringLiteral("b")).match(sql).hasMatch());
    // Were the name inserted unescaped, the plus would be a quantifier: c+d would match cd and
    // miss the real column name. The check with cd below covers the opposite direction.
    const QRegularExpression special = SQLiteRegex::columnUniqueRegex(QStringLiteral("c+d"));
    ASSERT_TRUE(special.isValid());
    EXPECT_TRUE(special.match(sql).hasMatch());
    EXPECT_FALSE(SQLiteRegex::columnUniqueRegex(QStringLiteral("cd")).match(sql).hasMatch());
    // An unescaped opening bracket would leave an unclosed group and make the whole expression
    // invalid.
    EXPECT_TRUE(SQLiteRegex::columnUniqueRegex(QStringLiteral("(")).isValid());
}

TEST(SQLiteRegexTest, IndexStatementPatternSplitsTheStatement)
{
    // Groups 1 and 2 keep their trailing blank and group 3 its leading one, so a caller that needs
    // the bare index name has to trim it.
    const QRegularExpressionMatch m = SQLiteRegex::indexStatementRegex(QStringLiteral("people")).match(
        QStringLiteral("CREATE UNIQUE INDEX idx_people ON people (last_name COLLATE NOCASE DESC, first_name)"));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), QStringLiteral("UNIQUE "));
    EXPECT_EQ(m.captured(2), QStringLiteral("idx_people "));
    EXPECT_EQ(m.captured(3), QStringLiteral(" (last_name COLLATE NOCASE DESC, first_name)"));
    // The table name is pattern input too: a raw "[" would open a character class that never ends.
    EXPECT_TRUE(SQLiteRegex::indexStatementRegex(QStringLiteral("a.b[c")).isValid());
}

TEST(SQLiteRegexTest, IndexListItemPatternSplitsAtCommas)
{
    // Group 0 is used because the whole match is the item. The separating commas belong to no
    // item, and the blank inside the quoted name does not split it.
    EXPECT_EQ(allMatches(SQLiteRegex::indexListItemRegex(),
                         QStringLiteral("last_name COLLATE NOCASE DESC,\"first name\" ASC,age"), 0),
              QStringList({QStringLiteral("last_name COLLATE NOCASE DESC"), QStringLiteral("\"first name\" ASC"),
                           QStringLiteral("age")}));
}

TEST(SQLiteRegexTest, IndexColumnPatternReadsCollationAndOrder)
{
    // The group that holds the name depends on how it was written: group 2 for a bracketed name,
    // already without its brackets, and group 3 for a bare one. Group 5 is the whole collate
    // clause, group 6 just the collation name and group 8 the sort order.
    QRegularExpressionMatch m = SQLiteRegex::indexColumnRegex().match(QStringLiteral("[first name] collate NOCASE DESC"));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(2), QStringLiteral("first name"));
    EXPECT_EQ(m.captured(5), QStringLiteral("collate NOCASE"));
    EXPECT_EQ(m.captured(6), QStringLiteral("NOCASE"));
    EXPECT_EQ(m.captured(8), QStringLiteral("DESC"));

    m = SQLiteRegex::indexColumnRegex().match(QStringLiteral("last_name asc"));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(3), QStringLiteral("last_name"));
    // A group that took no part in the match reads as empty, which is how a missing collation
    // shows.
    EXPECT_TRUE(m.captured(5).isEmpty());
    EXPECT_EQ(m.captured(8), QStringLiteral("asc"));
}
