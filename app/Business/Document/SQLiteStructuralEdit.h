#pragma once

#include "SQLiteTableStatements.h"
#include "VTError.h"

#include <functional>
#include <memory>
#include <optional>

class SQLiteConnection;
class SQLiteTable;

// One structural edit of a document's table: the caller's block makes the edited
// definition, the table is rebuilt into it, and foreign-key enforcement is made again
// when the preferences ask for it. What the user sees of it (the progress sheet, the
// error sheet, the document's edited state) is SQLiteStructuralEditRunner's.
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

    // Whether the error reads like a key that two rows share after the edit.
    [[nodiscard]] static bool isUniqueConstraintFailure(const VTError& error);

    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.structuraledit");
    static constexpr int NoEditedTableErrorCode = 1;
};
