#pragma once

#include "MachTimer.h"
#include "SQLiteTable.h"
#include "VTError.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class SQLiteConnection;
class SQLiteTableColumn;

// Turns an open connection into the schema model: every table and view with its
// columns, keys, unique groups, indexes, foreign keys and triggers. Facts that SQLite
// reports through pragmas come from the pragmas; UNIQUE constraints are read from the
// stored CREATE text with the SQL tokenizer, the rest with the schema patterns. A load
// reads the schema table and the pragmas once for the whole database
// (SQLiteSchemaCatalog), so its time grows with the schema's size and not with its square.
class SQLiteSchemaReader
{
public:
    SQLiteSchemaReader() = delete;

    static inline const QString ParseErrorDomain = QStringLiteral("SQLiteParse");
    static constexpr int ParseErrorCode = 200;
    // Tables that could not be read; userInfo "tableNames" lists them.
    static constexpr int UnreadableTableErrorCode = 201;

    // Compiles the schema patterns (running their self-test) and builds the quote sets.
    static void initialize();
    // The characters that may open and close a quoted identifier: " ' ` [ and " ' ` ].
    [[nodiscard]] static const QSet<QChar>& beginQuoteCharacterSet();
    [[nodiscard]] static const QSet<QChar>& endQuoteCharacterSet();

    // Splits a declared column type such as "varchar(10)" into "varchar" and "10".
    // The size is none when the type has none ("integer") and empty for an empty
    // bracket pair ("integer[]"). A text the split cannot parse fails with
    // ParseErrorDomain, ParseErrorCode. `error` is required.
    static bool getDataType(QString* type, std::optional<QString>* size, const QString& declaredType,
                            VTError* error);
    // The split a schema read uses: a declared type that getDataType cannot parse keeps
    // its whole text as the type and has no size. Answers whether the split parsed it.
    static bool splitDeclaredType(const QString& declaredType, QString* type, std::optional<QString>* size);

    // Every table and view of the main and temporary schemas (tables first, each group
    // by name). A table that cannot be read is left out and named in `error` (required),
    // the others are still returned; a failed listing returns nothing with the
    // connection's error. `systemTables`, when given, receives sqlite_master and, when
    // the file has one, sqlite_sequence.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteTable>>
    tablesForDatabase(SQLiteConnection* database, QList<std::shared_ptr<SQLiteTable>>* systemTables, VTError* error);
    // One table from its description: "tableName", "tableType" ("table" or "view"),
    // "sql" and "schema" ("main" when absent), read with statements of its own. None
    // with `error` set when SQLite cannot list its columns or indexes.
    [[nodiscard]] static std::shared_ptr<SQLiteTable> processTable(const QVariantMap& description,
                                                                   SQLiteConnection& database, VTError* error);
    // One column from its description: "name", "defaultValue", "type" (lower case),
    // "pk", "notNull", "generated" (absent or invalid values count as none / NO). A
    // column-level UNIQUE adds a one-entry group to `uniqueColumns`.
    [[nodiscard]] static std::shared_ptr<SQLiteTableColumn>
    processColumns(const QVariantMap& column, const std::shared_ptr<SQLiteTable>& table, VTError* error,
                   const QString& regexTarget, QList<SQLiteTable::UniqueGroup>* uniqueColumns);
    // Marks the column unique when its definition in `regexTarget` (a table's text from its
    // column list on) carries UNIQUE, read with the SQL tokenizer.
    static bool processUniqueColumns(const std::shared_ptr<SQLiteTableColumn>& column, const SQLiteTable& table,
                                     VTError* error, const QString& regexTarget,
                                     QList<SQLiteTable::UniqueGroup>* uniqueColumns);
    // AUTOINCREMENT and COLLATE of each column, as SQLite itself parsed them.
    static bool processUniqueAndAutoIncrement(const QList<std::shared_ptr<SQLiteTableColumn>>& columns,
                                              SQLiteConnection& database, const QString& schema,
                                              const QString& tableName);
    [[nodiscard]] static QList<std::shared_ptr<SQLiteTable>> loadSystemTables(SQLiteConnection& database,
                                                                             bool hasSequence);
    // The TEMP triggers on a table of the file, flagged temporary, in the order they were
    // made; none when there are none or they cannot be queried.
    [[nodiscard]] static QList<std::shared_ptr<SQLiteTableTrigger>> temporaryTriggersOfTable(const SQLiteTable& table,
                                                                                           SQLiteConnection& database);
    // The triggers of the table's own schema; false when they cannot be queried.
    static bool loadTriggersForTable(SQLiteTable& table, SQLiteConnection& database,
                                     const QString& schema = QStringLiteral("main"));

    // The clock of the reader's slow-operation reports; an empty source restores the
    // steady clock.
    static void setStopwatchTickSource(MachTimer::TickSource ticks);
};
