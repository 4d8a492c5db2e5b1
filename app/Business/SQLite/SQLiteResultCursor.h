#pragma once

#include "VTError.h"
#include "VTResultRows.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <vector>

struct sqlite3_stmt;
class SQLiteConnection;

// The rows of one query, walked forward once. Values: qint64 for integers, double for
// reals, QString for valid UTF-8 text, QByteArray for blobs (an empty one for a
// zero-length blob) and for text that is not valid UTF-8 (a VTUndecodedText instead on a
// cursor that keeps the storage class, see setKeepsStorageClass), an invalid QVariant
// only for SQL NULL. A step failure (an interruption included) simply ends the rows. A cursor of
// background work also ends, with the interrupted error, as soon as another statement
// wants the connection.
class SQLiteResultCursor
{
public:
    ~SQLiteResultCursor();
    SQLiteResultCursor(const SQLiteResultCursor&) = delete;
    SQLiteResultCursor& operator=(const SQLiteResultCursor&) = delete;

    // Advances to the next row; NO at the end, after a step failure and once closed.
    bool next();
    [[nodiscard]] int columnCount() const;
    [[nodiscard]] QString columnName(int index) const;
    // The position of the column with that name (case-insensitive), or -1.
    [[nodiscard]] int columnIndexForName(const QString& name) const;
    // The value of a column of the current row; NULL when there is no current row.
    [[nodiscard]] QVariant value(int index) const;
    [[nodiscard]] QVariant value(const QString& columnName) const;
    // Appends the current row to `rows`, every column as value() gives it, straight
    // from SQLite's buffers (no variant is made on the way). NO, and nothing appended,
    // when there is no current row.
    bool appendRow(VTResultRows& rows);
    // The current row as cells that point into SQLite's buffers (and into texts this
    // cursor decoded), valid until the cursor moves on or reads the row again (next(),
    // cells(), appendRow()). NO, and `row` empty, when there is no current row.
    bool cells(std::vector<VTResultRows::Cell>& row);
    // The result code of the step that ended the rows (SQLITE_DONE after a full walk).
    [[nodiscard]] int stepResultCode() const { return m_lastStep; }
    // SQLite's result code and message of the step that failed; empty while no step failed.
    [[nodiscard]] const VTError& stepError() const { return m_stepError; }
    // Whether SQLite knows the statement cannot change the database file (answered
    // from the prepared statement, before any step).
    [[nodiscard]] bool isReadOnly() const;

    // Text that is not valid UTF-8 comes as a VTUndecodedText (its bytes, still a text)
    // from value() and appendRow() instead of as binary data: what the grids read keeps
    // every value's storage class, so that a row is named by what the file holds.
    void setKeepsStorageClass(bool keeps) { m_keepsStorageClass = keeps; }
    [[nodiscard]] bool keepsStorageClass() const { return m_keepsStorageClass; }

    // Finalises the statement; further calls of next() answer NO.
    void close();

private:
    friend class SQLiteConnection;
    SQLiteResultCursor(SQLiteConnection* connection, sqlite3_stmt* statement, bool background);
    // Called by the connection with its cursor lock held.
    void finalizeStatement();
    // Fills the first `count` cells from the current row.
    void fillCells(VTResultRows::Cell* cells, int count);

    std::atomic<SQLiteConnection*> m_connection;
    sqlite3_stmt* m_statement;
    // A cursor of background work stops, as if interrupted, rather than step while
    // another statement wants the connection.
    const bool m_background;
    bool m_onRow = false;
    bool m_keepsStorageClass = false;
    int m_lastStep = 0;
    VTError m_stepError;
    // Texts of the current row that had to be decoded, one place per column.
    std::vector<QString> m_decoded;
};
