/*
 * Holds the regular expressions for reading column types, table and index statements and the
 * clauses inside them. The fixed patterns are compiled together on first use by patterns() and
 * handed out by reference, while those that contain a table or column name are built anew on each
 * call. initialize and runSelfTest both send a list of declared types through
 * SQLTableManager::getDataType and compare the outcome; the first asserts, the second returns the
 * result.
 */
#include "SQLiteRegex.h"

#include "SQLTableManager.h"
#include "VTAssert.h"
#include "VTError.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace {

QRegularExpression compileShared(const QString& pattern)
{
    QRegularExpression expression(pattern, SQLiteRegex::patternOptions());
    VT_ASSERT(expression.isValid(), expression.errorString());
    return expression;
}

struct SharedPatterns
{
    // The whole declared type: "\z" where "$" would also let a final line feed through.
    QRegularExpression columnType = compileShared(QStringLiteral(
        R"(\A([a-zA-Z\s_0-9]+[0-9]*)\s*(['\(\[]\s*([0-9]*(\s*[,.]\s*[0-9e+]+)?)\s*[\]\)'])?\z)"));
    // For CREATE VIRTUAL TABLE docs USING fts5(body), group 1 is the name with its trailing blank
    // and group 2 is USING fts5(body).
    QRegularExpression virtualTable = compileShared(QStringLiteral(R"(CREATE\s+VIRTUAL\sTABLE\s+(.*)(USING\s+.*))"));
    QRegularExpression uniqueGroup = compileShared(QStringLiteral(R"(UNIQUE\s*\(([^)]*)\))"));
    QRegularExpression withoutRowId = compileShared(QStringLiteral(R"(WITHOUT\s+ROWID)"));
    // The class after the name is the union of the opening characters and "anything
    // but a comma", which is just [^,]: the clause may follow the name at any distance
    // within one column definition.
    QRegularExpression clause = compileShared(
        QStringLiteral(R"([\s\["\('`](%1)[^,]+(AUTOINCREMENT|COLLATE\s+[\w]+))").arg(QStringLiteral(R"(\w+)")));
    // The commas are looked at but not consumed, so one comma can end an item and start the next:
    // a,b gives a and b, both in group 2.
    QRegularExpression indexListItem =
        compileShared(QStringLiteral(R"((?:(?<=")([^"]*)(?="))|(?<=,|^)([^,]*)(?=,|$))"));
    // Every part may be empty, so a match alone does not prove that a column was found. For [first
    // name] COLLATE NOCASE DESC, group 2 is the name, group 6 NOCASE and group 7 DESC; a bare name
    // lands in group 3.
    QRegularExpression indexColumn =
        compileShared(QStringLiteral(R"((\[([\w\s]*)\]|(\w*))(\s*(collate\s*(\w*))|\s*((ASC|DESC))?)*)"));
};

const SharedPatterns& patterns()
{
    // A local static is built once, even when several threads arrive together, and lives until the
    // program ends, so the references handed out stay valid.
    static const SharedPatterns shared;
    return shared;
}

struct SelfTestCase
{
    const char* declared;
    const char* type;
    const char* size; // nullptr: no size
};

// An empty size and no size are different results: integer[] expects the first, integer the
// second.
constexpr SelfTestCase SelfTestCases[] = {
    {"varchar", "varchar", nullptr},
    {"integer", "integer", nullptr},
    {"int64", "int64", nullptr},
    {"varchar2", "varchar2", nullptr},
    {"integer2", "integer2", nullptr},
    {"varvcar2(10)", "varvcar2", "10"},
    {"varvcar2 (10)", "varvcar2", "10"},
    {"integer(10,200)", "integer", "10,200"},
    {"integer(10, 200)", "integer", "10, 200"},
    {"integer ( 10, 200)", "integer", "10, 200"},
    {"integer ( 10, 200 )", "integer", "10, 200"},
    {"varchar[10]", "varchar", "10"},
    {"varchar[ 12,9]", "varchar", "12,9"},
    {"varchar[12, 15]", "varchar", "12, 15"},
    {"integer    '0'", "integer", "0"},
    {"numeric(3 , 0)", "numeric", "3 , 0"},
    {"integer[]", "integer", ""},
    {"double  [1.2]", "double", "1.2"},
    {"double  [1.2 ]", "double", "1.2"},
    {"double  [ 1.2 ]", "double", "1.2"},
    {"varchar  [2.55e+2]", "varchar", "2.55e+2"},
};

} // namespace

QRegularExpression::PatternOptions SQLiteRegex::patternOptions()
{
    // The dot matches line feeds too, so a statement may span lines, and \w also takes letters
    // outside ASCII.
    return QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption
        | QRegularExpression::UseUnicodePropertiesOption;
}

void SQLiteRegex::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        patterns();
        for (const SelfTestCase& c : SelfTestCases) {
            const std::optional<QString> size =
                c.size ? std::optional<QString>(QString::fromUtf8(c.size)) : std::nullopt;
            VT_ASSERT(checkDataTypeRegex(QString::fromUtf8(c.declared), QString::fromUtf8(c.type), size),
                      "Failed to process regex");
        }
    });
}

bool SQLiteRegex::runSelfTest()
{
    bool allPassed = true;
    for (const SelfTestCase& c : SelfTestCases) {
        const std::optional<QString> size = c.size ? std::optional<QString>(QString::fromUtf8(c.size)) : std::nullopt;
        // The check stands before the && so that it runs, and logs, for each case even after one
        // has failed.
        allPassed = checkDataTypeRegex(QString::fromUtf8(c.declared), QString::fromUtf8(c.type), size) && allPassed;
    }
    return allPassed;
}

// Group 1 is the type and group 3 the size without its brackets. Group 1 also takes blanks, so for
// "double  [1.2]" it ends in the two blanks before the bracket.
const QRegularExpression& SQLiteRegex::columnTypeRegex()
{
    return patterns().columnType;
}

const QRegularExpression& SQLiteRegex::virtualTableRegex()
{
    return patterns().virtualTable;
}

const QRegularExpression& SQLiteRegex::uniqueGroupRegex()
{
    return patterns().uniqueGroup;
}

const QRegularExpression& SQLiteRegex::withoutRowIdRegex()
{
    return patterns().withoutRowId;
}

const QRegularExpression& SQLiteRegex::clauseRegex()
{
    return patterns().clause;
}

QRegularExpression SQLiteRegex::columnUniqueRegex(const QString& columnName)
{
    // A name with a quote in it stands in the text with that quote doubled, as its
    // quoting asks; the name may be quoted with double quotes, backticks or brackets.
    QStringList spellings{QRegularExpression::escape(columnName)};
    for (const QChar quote : {QLatin1Char('"'), QLatin1Char('`')}) {
        if (columnName.contains(quote)) {
            QString doubled = columnName;
            doubled.replace(quote, QString(2, quote));
            spellings << QRegularExpression::escape(doubled);
        }
    }
    // The characters required on both sides keep id from matching inside user_id. Without the
    // group around the spellings, the | between them would split the whole pattern.
    return QRegularExpression(QStringLiteral(R"([\s\[\('"`](?:%1)[\s\]\[\('"`][^,]+UNIQUE)")
                                  .arg(spellings.join(QLatin1Char('|'))),
                              patternOptions());
}

// For CREATE UNIQUE INDEX idx ON users (name), group 1 is UNIQUE, group 2 idx, each with its
// trailing blank, and group 3 the rest after the table's name. A closing quote of that name falls
// into group 3 as well.
QRegularExpression SQLiteRegex::indexStatementRegex(const QString& tableName)
{
    return QRegularExpression(QStringLiteral(R"(CREATE\s+(UNIQUE\s+)?INDEX\s+(.*)ON\s+.*%1(.*))")
                                  .arg(QRegularExpression::escape(tableName)),
                              patternOptions());
}

const QRegularExpression& SQLiteRegex::indexListItemRegex()
{
    return patterns().indexListItem;
}

const QRegularExpression& SQLiteRegex::indexColumnRegex()
{
    return patterns().indexColumn;
}

bool SQLiteRegex::checkDataTypeRegex(const QString& declaredType, const QString& expectedType,
                                     const std::optional<QString>& expectedSize)
{
    QString type;
    std::optional<QString> size;
    VTError error;
    if (!SQLTableManager::getDataType(&type, &size, declaredType, &error)) {
        spdlog::error("Failed to call getDataType with error: {}", error.toString().toStdString());
        return false;
    }
    if (type != expectedType) {
        spdlog::error("Out data type did not match. [{}] vs [{}]", type.toStdString(), expectedType.toStdString());
        return false;
    }
    // This has to come before the values are compared: past it, a size that is present means an
    // expected one is too, so both can be dereferenced.
    if (expectedSize.has_value() != size.has_value()) {
        spdlog::error("Data sizes did not match");
        return false;
    }
    if (size && *size != *expectedSize) {
        spdlog::error("Data sizes did not match. {} vs {}", size->toStdString(), expectedSize->toStdString());
        return false;
    }
    return true;
}
