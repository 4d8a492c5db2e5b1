#pragma once

#include "SQLiteTableStatements.h"
#include "VTError.h"

#include <functional>
#include <memory>
#include <optional>

class SQLiteConnection;
class SQLiteTable;

// One structural edit of a document's schema: the caller's block makes the edited
// definition of a table and the table is rebuilt into it, or any other change of the
// schema runs (a table renamed, a table or a column dropped); then foreign-key
// enforcement is made again when the preferences ask for it. What the user sees of it
// (the progress sheet, the error sheet, the document's edited state) is
// SQLiteStructuralEditRunner's.
class SQLiteStructuralEdit
{
public:
    SQLiteStructuralEdit() = delete;

    using ColumnMapping = SQLiteTableStatements::ColumnMapping;
    // Returns the edited deep copy of the table, named with a process-unique text that the
    // rebuild uses for its intermediate table. Through the pointer, which arrives holding
    // none, it may give the mapping of column names before the edit to names after it (an
    // added column from its own name to none); left at none, same-named columns carry
    // their values.
    using EditBlock = std::function<std::shared_ptr<SQLiteTable>(std::optional<ColumnMapping>* mapping)>;

    // Calls the block and rebuilds `table` (none: the edited definition is created) into
    // what it returned, on the calling thread. The rebuild leaves the connection outside
    // any transaction or savepoint in every outcome; with `enforceForeignKeys` the
    // connection runs "PRAGMA foreign_keys = ON" afterwards whatever the outcome (a
    // failure of it is only logged). A block that returns no table fails without
    // touching the database.
    static bool run(SQLiteConnection& database, const std::shared_ptr<SQLiteTable>& table, const EditBlock& block,
                    bool enforceForeignKeys, VTError* error);

    // A change of the schema made on the given connection, all of it or nothing; answers
    // whether it was made, the reason in `error` when not.
    using Change = std::function<bool(SQLiteConnection& database, VTError* error)>;
    // The rebuild of `table` (none: `edited` is created) into `edited` as a change; it
    // fails without touching the database when `edited` is none.
    [[nodiscard]] static Change rebuild(const std::shared_ptr<SQLiteTable>& table,
                                        const std::shared_ptr<SQLiteTable>& edited,
                                        const std::optional<ColumnMapping>& mapping);
    // Runs `change` on the calling thread, then makes enforcement again as run() does.
    static bool runChange(SQLiteConnection& database, const Change& change, bool enforceForeignKeys, VTError* error);

    // Whether the error reads like a key that two rows share after the edit.
    [[nodiscard]] static bool isUniqueConstraintFailure(const VTError& error);

    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.structuraledit");
    static constexpr int NoEditedTableErrorCode = 1;
};
