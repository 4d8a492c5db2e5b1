#pragma once

#include "VTError.h"

#include <QString>

class SQLiteConnection;

// A named savepoint that undoes its work unless released: the destructor rolls back
// to the savepoint and releases it, so an early return or an exception leaves the
// database as it was and the connection outside the savepoint.
class SQLiteSavepoint
{
public:
    // Starts the savepoint; check isActive() (the reason is in error()).
    SQLiteSavepoint(SQLiteConnection& connection, QString name);
    ~SQLiteSavepoint();
    SQLiteSavepoint(const SQLiteSavepoint&) = delete;
    SQLiteSavepoint& operator=(const SQLiteSavepoint&) = delete;

    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] const VTError& error() const { return m_error; }
    [[nodiscard]] const QString& name() const { return m_name; }

    // Keeps the work done inside the savepoint.
    bool release();
    // Undoes the work and leaves the savepoint; one that began the transaction rolls the
    // transaction back, which leaves the file byte for byte as it was.
    bool rollback();

private:
    SQLiteConnection& m_connection;
    QString m_name;
    VTError m_error;
    bool m_active = false;
    // It began the transaction.
    bool m_outermost = false;
};
