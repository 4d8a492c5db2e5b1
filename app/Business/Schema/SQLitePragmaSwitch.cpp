#include "SQLitePragmaSwitch.h"

#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "VTError.h"
#include "VTFormat.h"

SQLitePragmaSwitch::SQLitePragmaSwitch(SQLiteConnection& database, const char* pragma)
    : m_database(database)
    , m_pragma(pragma)
{
}

SQLitePragmaSwitch::~SQLitePragmaSwitch()
{
    if (m_changed)
        m_database.executeUpdate(vtFormat("PRAGMA %@ = %@", m_pragma, m_on ? "OFF" : "ON"));
}

bool SQLitePragmaSwitch::isOn() const
{
    std::unique_ptr<SQLiteResultCursor> cursor = m_database.executeQuery(vtFormat("PRAGMA %@", m_pragma));
    // A failed query or an empty result counts as off.
    return cursor && cursor->next() && cursor->value(0).toLongLong() != 0;
}

bool SQLitePragmaSwitch::set(bool on, VTError* error)
{
    if (isOn() == on)
        return true;
    if (!m_database.executeUpdate(vtFormat("PRAGMA %@ = %@", m_pragma, on ? "ON" : "OFF"))) {
        VTError::assign(error, m_database.lastError());
        return false;
    }
    // Recorded only after the update succeeded, so a failed or needless set() gives the destructor
    // nothing to undo.
    m_changed = true;
    m_on = on;
    return true;
}
