// The UNIQUE constraints the schema reader finds in a table's CREATE text (with the SQL
// tokenizer) must be the ones SQLite made of it: every input that SQLite takes as a CREATE
// TABLE statement is made in an in-memory database, and each index SQLite made for a UNIQUE
// constraint (origin "u") must be among the constraints read from the text SQLite stored,
// over the same columns; each constraint read must name columns the table has. Any other
// input is only read, which must not fail. The text is taken from its first CREATE TABLE on. The first difference stops the run with both
// answers and the text.
//
// Run it through scripts/fuzz.sh TableDefinition.

#include "SQLiteLexer.h"
#include "SQLiteTableDefinitionParser.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The rows of a one-column query, as text.
QStringList column(sqlite3* db, const char* sql, const QString& argument)
{
    QStringList values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return values;
    const QByteArray bound = argument.toUtf8();
    sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        values << QString::fromUtf8(text ? text : "");
    }
    sqlite3_finalize(statement);
    return values;
}

// A set of columns as one key, compared as SQLite compares names.
QString key(QStringList names)
{
    for (QString& name : names)
        name = name.toLower();
    return names.join(QChar(0x1f));
}

[[noreturn]] void differ(const QString& sql, const QString& what)
{
    std::fprintf(stderr, "The reader differs from SQLite: %s\nText: %s\n", qPrintable(what), qPrintable(sql));
    std::abort();
}

// Stops a statement that runs too long (CREATE TABLE ... AS SELECT).
int stopLongRuns(void* steps)
{
    return ++*static_cast<int*>(steps) > 1000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)SQLiteTableDefinitionParser::clausesOfCreateStatement(input);
    (void)SQLiteTableDefinitionParser::uniqueConstraints(input);
    // From the first CREATE TABLE on: the seeds are the heads of database files, whose
    // schema pages hold such texts.
    const qsizetype start = input.indexOf(QLatin1String("CREATE TABLE"), 0, Qt::CaseInsensitive);
    if (start < 0)
        return 0;
    const QString sql = input.mid(start);

    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        std::abort();
    int steps = 0;
    sqlite3_progress_handler(db, 100, stopLongRuns, &steps);
    const QByteArray bytes = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const char* rest = nullptr;
    const bool made = sqlite3_prepare_v2(db, bytes.constData(), int(bytes.size()), &statement, &rest) == SQLITE_OK
        && statement && sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    const QStringList tables =
        made ? column(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND sql IS NOT NULL", QString())
             : QStringList();
    if (tables.size() == 1) {
        const QString table = tables.first();
        const QString stored = column(db, "SELECT sql FROM sqlite_master WHERE name = ?1", table).value(0);
        const QStringList columns = column(db, "SELECT name FROM pragma_table_xinfo(?1)", table);
        QSet<QString> read;
        for (const auto& constraint : SQLiteTableDefinitionParser::uniqueConstraints(stored)) {
            QStringList names;
            for (const auto& [name, order] : constraint.columns) {
                const bool known = std::any_of(columns.begin(), columns.end(), [&name](const QString& other) {
                    return SQLiteLexer::sameText(other, name);
                });
                if (!known)
                    differ(stored, QStringLiteral("UNIQUE names %1, which the table does not have").arg(name));
                names << name;
            }
            read.insert(key(names));
        }
        for (const QString& index :
             column(db, "SELECT name FROM pragma_index_list(?1) WHERE origin = 'u'", table)) {
            const QString made = key(column(db, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno", index));
            if (!read.contains(made))
                differ(stored, QStringLiteral("SQLite's UNIQUE index %1 (%2) was not read")
                                   .arg(index, QString(made).replace(QChar(0x1f), QLatin1Char(','))));
        }
    }
    sqlite3_close(db);
    return 0;
}
