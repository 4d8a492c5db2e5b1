#include "SQLiteSavepoint.h"

#include "SQLiteConnection.h"

SQLiteSavepoint::SQLiteSavepoint(SQLiteConnection& connection, QString name)
    : m_connection(connection)
    , m_name(std::move(name))
    , m_outermost(!connection.inTransaction())
{
    m_active = m_connection.startSavePoint(m_name, &m_error);
}

SQLiteSavepoint::~SQLiteSavepoint()
{
    if (m_active)
        rollback();
}

bool SQLiteSavepoint::release()
{
    if (!m_active)
        return false;
    if (!m_connection.releaseSavePoint(m_name, &m_error))
        return false;
    m_active = false;
    return true;
}

bool SQLiteSavepoint::rollback()
{
    if (!m_active)
        return false;
    // The savepoint that began the transaction ends it with ROLLBACK: the file is put
    // back from the journal byte for byte, where ROLLBACK TO and RELEASE would commit
    // an empty transaction that still writes the file's change counter.
    if (m_outermost) {
        m_active = false;
        if (m_connection.rollback())
            return true;
        VTError::assign(&m_error, m_connection.lastError());
        // Not rolled back: leave the savepoint the usual way.
        m_active = true;
    }
    const bool rolledBack = m_connection.rollbackToSavePoint(m_name, &m_error);
    // Leave the savepoint even when the rollback failed, so the connection is not
    // stuck inside it.
    const bool released = m_connection.releaseSavePoint(m_name, rolledBack ? &m_error : nullptr);
    m_active = false;
    return rolledBack && released;
}
