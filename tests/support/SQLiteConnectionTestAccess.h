#pragma once

#include "SQLiteConnection.h"

// Tests and benchmarks install SQLite hooks of their own (authorizers, update hooks,
// modules) and measure bare step loops: the one door to the wrapper's raw handle.
struct SQLiteConnectionTestAccess
{
    [[nodiscard]] static sqlite3* handle(const SQLiteConnection& connection) { return connection.sqliteHandle(); }
};
