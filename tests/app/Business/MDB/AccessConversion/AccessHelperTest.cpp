// The pure steps of an Access conversion, as tables of cases: the type map, the schema
// text, the quoting of values, the cell values read from libmdb's text and the payload of
// OLE values built byte by byte (short and hostile ones included).

#include "AccessHelper.h"
#include "AccessTestValues.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using AccessTestValues::oleValue;

namespace {

using Column = AccessHelper::ColumnDefinition;

// One column type code with the names that the two type maps must give for it.
struct TypeCase
{
    int code;
    // Expected from stringForColumnIndex, whose names schemaText writes.
    const char* declared;
    // Expected from mysqlStringForColumnIndex. In the table it differs from declared just for the
    // integer codes 1 to 4 and 15, which are "int" here.
    const char* mySql;
};

} // namespace

// Checks both maps over the known codes, the gaps between them and values outside the range. A
// code with no type of its own, such as 13, 255 or -1, must still give the text "unknown", so that
// a schema line is never left without a type.
TEST(AccessHelperTypeMap, EveryCodeHasItsDeclaredType)
{
    const TypeCase cases[] = {
        {1, "integer", "int"},     {2, "integer", "int"},     {3, "integer", "int"},       {4, "integer", "int"},
        {5, "double", "double"},   {6, "float", "float"},     {7, "double", "double"},     {8, "datetime", "datetime"},
        {9, "unknown", "unknown"}, {10, "nvarchar", "nvarchar"}, {11, "blob", "blob"},     {12, "text", "text"},
        {15, "integer", "int"},    {16, "double", "double"},  {0, "unknown", "unknown"},   {13, "unknown", "unknown"},
        {14, "unknown", "unknown"}, {17, "unknown", "unknown"}, {18, "unknown", "unknown"}, {255, "unknown", "unknown"},
        {-1, "unknown", "unknown"},
    };
    for (const TypeCase& c : cases) {
        // The code is added to any failure message, since the same expectations run for all the
        // cases.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(AccessHelper::stringForColumnIndex(c.code, 0), QString::fromLatin1(c.declared));
        EXPECT_EQ(AccessHelper::mysqlStringForColumnIndex(c.code, 0), QString::fromLatin1(c.mySql));
        // Only export type 0 is known.
        EXPECT_TRUE(AccessHelper::stringForColumnIndex(c.code, 1).isNull());
        // An unknown export type gives a null string, which is different from the "unknown" given
        // for an unknown column code.
        EXPECT_TRUE(AccessHelper::mysqlStringForColumnIndex(c.code, 2).isNull());
    }
}

// Compares whole schema texts, including the two spaces between name and type, the CRLF line ends
// and the missing comma after the last column. A change to the layout therefore shows up here even
// when the SQL still means the same.
TEST(AccessHelperSchemaText, NamesAreQuotedAndSizesFollowTypes)
{
    // The entries are name, type code and size, so {"Unit Price", 5, 8} becomes "Unit Price"
    // double (8). The names cover the reasons for quoting: a space, a keyword (Group) and a letter
    // outside ASCII (Kürzel), while OrderID stays bare. The columns with size 0 are written
    // without parentheses.
    const QList<Column> columns{{QStringLiteral("OrderID"), 4, 4},     {QStringLiteral("Unit Price"), 5, 8},
                                {QStringLiteral("Group"), 10, 40},     {QStringLiteral("Notes"), 12, 0},
                                {QStringLiteral("Picture"), 11, 0},    {QStringLiteral("Odd"), 13, 0},
                                {QStringLiteral("Kürzel"), 10, 5}};
    struct Case
    {
        const char* name;
        QString table;
        QList<Column> columns;
        // Passed as the third argument of schemaText; it asks for the DROP TABLE IF EXISTS line,
        // which comes before the CREATE TABLE.
        bool drops;
        // Passed as the fourth argument; it asks for the CREATE TABLE statement. With both flags
        // off the text is empty, whatever the columns are.
        bool creates;
        QString expected;
    };
    // In the hostile case the quote inside the name is doubled: x"; becomes "x""; and the
    // identifier goes on to its real closing quote. The DROP TABLE y after it is then part of the
    // name and not a statement.
    const Case cases[] = {
        {"both", QStringLiteral("Order Details"), columns, true, true,
         QStringLiteral("DROP TABLE IF EXISTS \"Order Details\";\r\n"
                        "CREATE TABLE \"Order Details\"\r\n"
                        " (\r\n"
                        "  OrderID  integer (4),\r\n"
                        "  \"Unit Price\"  double (8),\r\n"
                        "  \"Group\"  nvarchar (40),\r\n"
                        "  Notes  text,\r\n"
                        "  Picture  blob,\r\n"
                        "  Odd  unknown,\r\n"
                        "  \"Kürzel\"  nvarchar (5)\r\n"
                        ");\r\n")},
        {"drops only", QStringLiteral("Customers"), columns, true, false,
         QStringLiteral("DROP TABLE IF EXISTS Customers;\r\n")},
        {"creates only", QStringLiteral("Customers"), {{QStringLiteral("ID"), 4, 4}}, false, true,
         QStringLiteral("CREATE TABLE Customers\r\n (\r\n  ID  integer (4)\r\n);\r\n")},
        {"neither", QStringLiteral("Customers"), columns, false, false, QString()},
        {"hostile names", QStringLiteral("x\"; DROP TABLE y; --"), {{QStringLiteral("a\" TEXT); --"), 10, 1}},
         true, true,
         QStringLiteral("DROP TABLE IF EXISTS \"x\"\"; DROP TABLE y; --\";\r\n"
                        "CREATE TABLE \"x\"\"; DROP TABLE y; --\"\r\n"
                        " (\r\n"
                        "  \"a\"\" TEXT); --\"  nvarchar (1)\r\n"
                        ");\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QString compares a null and an empty string as equal, so the "neither" case accepts
        // both.
        EXPECT_EQ(AccessHelper::schemaText(c.table, c.columns, c.drops, c.creates), c.expected);
    }
}

// The MySQL form differs from schemaText in three ways that these cases show: names are in
// backquotes even when they are plain, the integer type is "int", and integers, doubles, floats
// and dates lose their size. {"ID", 4, 4} gives `ID`  int here, where schemaText gives ID  integer
// (4).
TEST(AccessHelperSchemaText, TheMySqlFormLeavesSizesOffNumbersAndDates)
{
    // Every column has a size other than 0, so a size missing from the expected text was left off
    // because of the type. The nvarchar column and the one of unknown type keep theirs.
    const QList<Column> columns{{QStringLiteral("ID"), 4, 4},        {QStringLiteral("Price"), 5, 8},
                                {QStringLiteral("Rate"), 6, 4},      {QStringLiteral("When"), 8, 8},
                                {QStringLiteral("Na`me"), 10, 40},   {QStringLiteral("Raw"), 9, 255}};
    // The backquote in Na`me is doubled, just as schemaText doubles a double quote, so it cannot
    // end the identifier early.
    EXPECT_EQ(AccessHelper::mySqlSchemaText(QStringLiteral("Order Details"), columns, true, true),
              QStringLiteral("DROP TABLE IF EXISTS `Order Details`;\r\n"
                             "CREATE TABLE `Order Details`\r\n"
                             " (\r\n"
                             "  `ID`  int,\r\n"
                             "  `Price`  double,\r\n"
                             "  `Rate`  float,\r\n"
                             "  `When`  datetime,\r\n"
                             "  `Na``me`  nvarchar (40),\r\n"
                             "  `Raw`  unknown (255)\r\n"
                             ");\r\n"));
}

// The type held by the variant chooses the form of the literal: an invalid variant is NULL, a byte
// array is a hex blob, and a string is put in apostrophes with those inside it doubled. Nothing
// else in a string is escaped, because SQLite takes backslashes and line breaks in a literal as
// they are.
TEST(AccessHelperValues, LiteralsKeepEveryValueAsItIs)
{
    struct Case
    {
        const char* name;
        QVariant value;
        QString expected;
    };
    // A default QByteArray still makes a valid variant, so it gives X'' and not NULL. The digits
    // "14" come from a string and stay quoted, which leaves any conversion to the column's
    // affinity in SQLite. For Bon app' the inner apostrophe becomes two and the closing one
    // follows, hence three at the end.
    const Case cases[] = {
        {"NULL", QVariant(), QStringLiteral("NULL")},
        {"bytes", QByteArray("\x00\xff\x10", 3), QStringLiteral("X'00ff10'")},
        {"no bytes", QByteArray(), QStringLiteral("X''")},
        {"apostrophe", QStringLiteral("Bon app'"), QStringLiteral("'Bon app'''")},
        {"line breaks stay", QStringLiteral("a\r\nb\nc"), QStringLiteral("'a\r\nb\nc'")},
        {"backslashes stay", QStringLiteral("C:\\n"), QStringLiteral("'C:\\n'")},
        {"a statement inside", QStringLiteral("'); DROP TABLE t; --"), QStringLiteral("'''); DROP TABLE t; --'")},
        {"a number's text", QStringLiteral("14"), QStringLiteral("'14'")},
        {"empty text", QStringLiteral(""), QStringLiteral("''")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccessHelper::sqlLiteral(c.value), c.expected);
    }
    // The statement lists no column names, so the values must be in the order of the table's
    // columns, one for each. The table name is quoted as in schemaText, which is what lets the two
    // pieces be joined into one script.
    EXPECT_EQ(AccessHelper::insertStatement(QStringLiteral("Order Details"),
                                            {QStringLiteral("1"), QVariant(), QByteArray("\x01", 1)}),
              QStringLiteral("INSERT INTO \"Order Details\" VALUES('1',NULL,X'01');\r\n"));
}

// The script's pieces run in SQLite exactly as they read: one table under the hostile
// name, and every value back as it was written.
TEST(AccessHelperValues, HostileNamesAndValuesRoundTripThroughSQLite)
{
    // Builds one script from schemaText and insertStatement, runs it in a single batch, and then
    // reads back first the list of tables and then the rows. The comparison is with the values
    // that went in, so the quoting is judged by SQLite and not by an expected text.
    QTemporaryDir dir;
    auto db = SQLiteConnection::databaseWithPath(dir.filePath(QStringLiteral("round.db")));
    ASSERT_TRUE(db->open());
    const QString table = QStringLiteral("x\"; DROP TABLE victim; --");
    const QList<Column> columns{{QStringLiteral("v\" TEXT); --"), 10, 0}, {QStringLiteral("b"), 11, 0}};
    // One value per column, in the order v, b. The second column covers a blob with a zero byte
    // and an apostrophe, a NULL, an empty blob and a byte that is not valid UTF-8; the third text
    // has U+0000 in its middle.
    const QList<QVariantList> rows{
        {QStringLiteral("'); DROP TABLE victim; --"), QByteArray("\x00\x01'", 3)},
        {QStringLiteral("line\r\nbreak\nand\\n"), QVariant()},
        {QString(QStringLiteral("nul%1inside")).arg(QChar(0)), QByteArray()},
        {QStringLiteral("Käse 🧀"), QByteArray(1, '\xff')},
    };
    // The victim table has to exist before the hostile pieces run. If one of them broke out of its
    // quotes, its DROP TABLE would have something to remove, and the list of tables below would
    // show it.
    QString script = QStringLiteral("CREATE TABLE victim(a);\r\n");
    // The DROP that this adds is harmless on the new database, since it says IF EXISTS.
    script += AccessHelper::schemaText(table, columns, true, true);
    for (const QVariantList& row : rows)
        script += AccessHelper::insertStatement(table, row);
    VTError error;
    ASSERT_TRUE(db->executeBatch(script, &error)) << error.localizedDescription().toStdString();

    auto names = db->executeQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    ASSERT_TRUE(names);
    QStringList tables;
    while (names->next())
        tables << names->value(0).toString();
    // In the order by name, "victim" comes before the hostile name, which starts with x.
    EXPECT_EQ(tables, QStringList({QStringLiteral("victim"), table}));

    // The identifier is quoted by hand here, so the name of the table is checked without relying
    // on the helper that created it.
    auto cursor = db->executeQuery(QStringLiteral("SELECT * FROM \"x\"\"; DROP TABLE victim; --\" ORDER BY rowid"));
    ASSERT_TRUE(cursor);
    for (const QVariantList& row : rows) {
        ASSERT_TRUE(cursor->next());
        EXPECT_EQ(cursor->value(0).toString(), row.at(0).toString());
        // Keeps NULL apart from an empty blob: the row with QVariant() must come back invalid, and
        // the row with QByteArray() must come back as a byte array of no bytes.
        if (row.at(1).isValid()) {
            EXPECT_EQ(cursor->value(1).typeId(), QMetaType::QByteArray);
            EXPECT_EQ(cursor->value(1).toByteArray(), row.at(1).toByteArray());
        } else {
            EXPECT_FALSE(cursor->value(1).isValid());
        }
    }
    EXPECT_FALSE(cursor->next());
    cursor.reset();
    db->close();
}

// Runs libmdb's cell texts through cellValue. Text, memo and date columns keep their decoded text;
// the other types give a number rewritten in plain decimal form, or no value at all when the text
// is not one.
TEST(AccessHelperValues, CellValuesFollowTheirColumnType)
{
    struct Case
    {
        const char* name;
        int type;
        QByteArray text;
        // A string even for number columns, because cellValue hands on text. An invalid variant
        // means that the cell is NULL.
        QVariant expected;
    };
    const QVariant null;
    // Numbers are rewritten in a short form: "14.0000" becomes "14", "+5" becomes "5" and ".5"
    // becomes "0.5". The largest 64-bit integer keeps its 19 digits, but one more no longer fits
    // and takes the precision of a double, 9223372036854776000. Separators, blanks around the
    // number, inf, nan and an overflow such as 1e999 give null. Bytes that are not UTF-8 are read
    // as Latin-1, so E9 74 E9 is "été".
    const Case cases[] = {
        {"text", AccessHelper::TextType, "Bon app'", QStringLiteral("Bon app'")},
        {"memo with a line break", AccessHelper::MemoType, "a\r\nb", QStringLiteral("a\r\nb")},
        {"date as libmdb writes it", AccessHelper::DateTimeType, "11/16/94 00:00:00", QStringLiteral("11/16/94 00:00:00")},
        {"UTF-8 text", AccessHelper::TextType, "K\xc3\xb6nigliche", QStringLiteral("Königliche")},
        {"Latin-1 when not UTF-8", AccessHelper::TextType, "\xe9t\xe9", QStringLiteral("été")},
        {"no text", AccessHelper::TextType, "", null},
        {"no number", AccessHelper::LongIntType, "", null},
        {"money", AccessHelper::MoneyType, "14.0000", QStringLiteral("14")},
        {"money with cents", AccessHelper::MoneyType, "1995.5000", QStringLiteral("1995.5")},
        {"single", AccessHelper::FloatType, "0.0099999998", QStringLiteral("0.0099999998")},
        {"single above", AccessHelper::FloatType, "0.15000001", QStringLiteral("0.15000001")},
        {"long", AccessHelper::LongIntType, "10248", QStringLiteral("10248")},
        {"negative", AccessHelper::IntType, "-12", QStringLiteral("-12")},
        {"signed", AccessHelper::IntType, "+5", QStringLiteral("5")},
        {"bare fraction", AccessHelper::DoubleType, ".5", QStringLiteral("0.5")},
        {"trailing point", AccessHelper::DoubleType, "5.", QStringLiteral("5")},
        {"largest integer", AccessHelper::NumericType, "9223372036854775807", QStringLiteral("9223372036854775807")},
        {"past the integers", AccessHelper::NumericType, "9223372036854775808", QStringLiteral("9223372036854776000")},
        {"exponent", AccessHelper::DoubleType, "1e+20", QStringLiteral("100000000000000000000")},
        {"small exponent", AccessHelper::DoubleType, "2.5E-3", QStringLiteral("0.0025")},
        {"boolean", AccessHelper::BoolType, "1", QStringLiteral("1")},
        {"byte", AccessHelper::ByteType, "255", QStringLiteral("255")},
        {"a decimal comma is no number", AccessHelper::DoubleType, "1,5", null},
        {"grouping is no number", AccessHelper::DoubleType, "1,234.5", null},
        {"German grouping", AccessHelper::MoneyType, "1.234,50", null},
        {"words", AccessHelper::DoubleType, "abc", null},
        {"blank around", AccessHelper::DoubleType, " 1.5", null},
        {"infinity", AccessHelper::DoubleType, "inf", null},
        {"NaN", AccessHelper::DoubleType, "nan", null},
        {"overflow", AccessHelper::DoubleType, "1e999", null},
        {"replication id", AccessHelper::RepIDType, "{6B29FC40-CA47-1067-B31D-00DD010662DA}", null},
        {"binary", AccessHelper::BinaryType, "\x01\x02", null},
        {"unknown type", 99, "12", QStringLiteral("12")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant value = AccessHelper::cellValue(c.type, c.text);
        // Validity is compared on its own, because toString gives an empty string for an invalid
        // variant and would hide the difference between NULL and empty text.
        EXPECT_EQ(value.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            // toString would also convert a variant holding a number, so the type is checked as
            // well.
            EXPECT_EQ(value.typeId(), QMetaType::QString);
            EXPECT_EQ(value.toString(), c.expected.toString());
        }
    }
}

// Starts from one well-formed object and damages it one field or one cut at a time, so that a
// failing case points to the bounds check concerned.
TEST(AccessHelperOLE, ThePayloadIsTakenOnlyWhenEveryFieldFits)
{
    // The length is given because the payload contains a zero byte, where a plain C string would
    // end.
    const QByteArray payload("BM\x01\x02\x00\x03", 6);
    const QByteArray good = oleValue(payload);
    struct Case
    {
        const char* name;
        QByteArray value;
        // nullopt means that no payload was found, which is not the same as a payload of no bytes.
        std::optional<QByteArray> payload;
    };
    // Works on a copy of good, so the damage from one case does not carry over to the next.
    const auto withField16 = [&](qsizetype offset, quint16 field) {
        QByteArray v = good;
        AccessTestValues::put16(v, offset, field);
        return v;
    };
    // The 32-bit length of the type name is 8 bytes after the start of the object. Cutting at 6
    // bytes past this position leaves the 4-byte length and just 2 bytes of what follows.
    const qsizetype typeNameLengthAt = AccessTestValues::oleStart(good) + 8;
    const qsizetype dataLengthAt = AccessTestValues::dataLengthOffset(good);
    const auto withField32 = [&](qsizetype offset, quint32 field) {
        QByteArray v = good;
        AccessTestValues::put32(v, offset, field);
        return v;
    };
    // Large field values must fail however they are read: 0xffff at offset 14 is -1 as a signed
    // number and 65535 as an unsigned one, and both lie outside the value. For the length of the
    // data the limit is exact. The payload has 6 bytes, so 7 is refused, while 2 is accepted and
    // gives "BM". Bytes after the payload are ignored.
    const Case cases[] = {
        {"a whole object", good, payload},
        {"bytes after the payload", good + QByteArray("trailing"), payload},
        {"an empty payload", oleValue(QByteArray()), QByteArray()},
        {"one byte", QByteArray(1, '\x15'), std::nullopt},
        {"too short for the class offset", good.left(15), std::nullopt},
        {"just the header", good.left(16), std::nullopt},
        {"cut inside the type name", good.left(typeNameLengthAt + 6), std::nullopt},
        {"cut before the data length", good.left(dataLengthAt + 3), std::nullopt},
        {"cut inside the payload", good.left(good.size() - 1), std::nullopt},
        {"negative class offset", withField16(14, 0xffff), std::nullopt},
        {"class offset past the end", withField16(14, 0x7fff), std::nullopt},
        {"negative class length", withField16(10, 0x8000), std::nullopt},
        {"huge type name", withField32(typeNameLengthAt, 0x7fffffff), std::nullopt},
        {"negative type name", withField32(typeNameLengthAt, 0xfffffff0), std::nullopt},
        {"huge payload", withField32(dataLengthAt, 0x7fffffff), std::nullopt},
        {"negative payload", withField32(dataLengthAt, 0xffffffff), std::nullopt},
        {"payload one byte too long", withField32(dataLengthAt, quint32(payload.size() + 1)), std::nullopt},
        {"shorter payload", withField32(dataLengthAt, 2), QByteArray("BM")},
        // Zeros name an object at offset 0 with an empty type name and payload, all inside.
        {"all zeros", QByteArray(64, '\0'), QByteArray()},
        {"all ones", QByteArray(64, '\xff'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> found = AccessHelper::olePayload(c.value);
        // Stops the test on a mismatch, because the next check dereferences both optionals on the
        // strength of found alone.
        ASSERT_EQ(found.has_value(), c.payload.has_value());
        if (found) {
            EXPECT_EQ(*found, *c.payload);
        }
        // The cell keeps the payload, or the whole value when it holds none that fits.
        const QVariant cell = AccessHelper::oleCellValue(c.value);
        ASSERT_EQ(cell.typeId(), QMetaType::QByteArray);
        EXPECT_EQ(cell.toByteArray(), c.payload ? *c.payload : c.value);
    }
    // An empty value gives an invalid variant, whereas an object with an empty payload gives a
    // valid byte array of no bytes, as the loop above checks.
    EXPECT_FALSE(AccessHelper::oleCellValue(QByteArray()).isValid()) << "no value is NULL";
}
