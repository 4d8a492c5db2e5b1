#pragma once

#include "MachTimer.h"
#include "SQLiteTable.h"
#include "VTError.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class SQLiteConnection;
class SQLiteTableColumn;

// Class operations that read, generate and dump SQLite schemas.
class SQLTableManager
{
public:
    SQLTableManager() = delete;

    // Compiles the schema patterns (running their self-test) and builds the quote
    // sets; every operation that needs them calls it, so calling it is only needed to
    // surface a broken pattern early.
    static void initialize();

    // The characters that may open and close a quoted identifier: " ' ` [ and " ' ` ].
    [[nodiscard]] static const QSet<QChar>& beginQuoteCharacterSet();
    [[nodiscard]] static const QSet<QChar>& endQuoteCharacterSet();

    // Splits a declared column type such as "varchar(10)" into "varchar" and "10".
    // The size is none when the type has none ("integer") and empty for an empty
    // bracket pair ("integer[]"). A text the split cannot parse fails with domain
    // "SQLiteParse", code 200. `error` is required.
    static bool getDataType(QString* type, std::optional<QString>* size, const QString& declaredType,
                            VTError* error);
    // The split a schema read uses: a declared type that getDataType cannot parse
    // (decimal(10,-2), a quoted or non-ASCII type) keeps its whole text as the type and
    // has no size, so that the read can go on. Answers whether the split parsed it.
    static bool splitDeclaredType(const QString& declaredType, QString* type, std::optional<QString>* size);

    // The statement with every comment replaced by a blank and every single-quoted
    // string literal by '' (double-quoted identifiers stay), so that patterns run over
    // it only see what SQLite reads as code.
    [[nodiscard]] static QString sqlWithoutCommentsAndStrings(const QString& sql);

    // Schema reader. Reads every table and view of the main and temporary schemas
    // (tables first, each group by name) into models. A table that cannot be read is
    // left out and named in `error` (required), the others are still returned; a failed
    // listing returns nothing with the connection's error. `systemTables`, when given,
    // receives sqlite_master and, when the file has one, sqlite_sequence.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteTable>>
    tablesForDatabase(SQLiteConnection* database, QList<std::shared_ptr<SQLiteTable>>* systemTables, VTError* error);
    // One table from its description: "tableName", "tableType" ("table" or "view"),
    // "sql" and "schema" ("main" when absent). None with `error` set when SQLite cannot
    // list its columns or indexes.
    [[nodiscard]] static std::shared_ptr<SQLiteTable> processTable(const QVariantMap& description,
                                                                   SQLiteConnection& database, VTError* error);
    // One column from its description: "name", "defaultValue", "type" (lower case),
    // "pk", "notNull", "generated" (absent or invalid values count as none / NO). A
    // column-level UNIQUE adds a one-entry group to `uniqueColumns`.
    [[nodiscard]] static std::shared_ptr<SQLiteTableColumn>
    processColumns(const QVariantMap& column, const std::shared_ptr<SQLiteTable>& table, VTError* error,
                   const QString& regexTarget, QList<SQLiteTable::UniqueGroup>* uniqueColumns);
    // Marks the column unique when its definition in `regexTarget` carries UNIQUE.
    static bool processUniqueColumns(const std::shared_ptr<SQLiteTableColumn>& column, const SQLiteTable& table,
                                     VTError* error, const QString& regexTarget,
                                     QList<SQLiteTable::UniqueGroup>* uniqueColumns);
    // AUTOINCREMENT and COLLATE of each column, as SQLite itself parsed them.
    static bool processUniqueAndAutoIncrement(const QList<std::shared_ptr<SQLiteTableColumn>>& columns,
                                              SQLiteConnection& database, const QString& schema,
                                              const QString& tableName);
    [[nodiscard]] static QList<std::shared_ptr<SQLiteTable>> loadSystemTables(SQLiteConnection& database,
                                                                             bool hasSequence);
    // The triggers of the table's own schema; false when they cannot be queried.
    static bool loadTriggersForTable(SQLiteTable& table, SQLiteConnection& database,
                                     const QString& schema = QStringLiteral("main"));

    // Runs a row statement meant for exactly one row inside a savepoint. When SQLite
    // reports another number of changed rows, the change is undone and the result is
    // false with an error of SQLiteTable::RowStatementErrorDomain.
    static bool executeSingleRowStatement(SQLiteConnection& database, const QString& sql,
                                          const QVariantMap& parameters, VTError* error);

    // The clock of the reader's slow-operation reports; an empty source restores the
    // steady clock.
    static void setStopwatchTickSource(MachTimer::TickSource ticks);

    // Every table (by name) and then every view (by name) of the main schema as its
    // stored CREATE statement; unless `structureOnly`, each table is followed by one
    // INSERT line per row. Failed queries leave their part out; `error` is not set.
    [[nodiscard]] static QString queryForDatabase(SQLiteConnection& database, bool structureOnly,
                                                  VTError* error = nullptr);

    // A cell value as a MySQL-style literal: NULL, numbers as written, text in single
    // quotes with backslash escapes, bytes as X'..' in lower-case hexadecimal.
    [[nodiscard]] static QString prepareObjectForInsertStatement(const QVariant& value);

    static inline const QString ParseErrorDomain = QStringLiteral("SQLiteParse");
    static constexpr int ParseErrorCode = 200;
    // Tables that could not be read; userInfo "tableNames" lists them.
    static constexpr int UnreadableTableErrorCode = 201;
};
