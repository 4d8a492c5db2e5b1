#pragma once

#include <QString>

class SQLiteConnection;
class VTError;

// Sets a boolean pragma of the connection for a while and puts back the value it had
// when it goes.
class SQLitePragmaSwitch
{
public:
    SQLitePragmaSwitch(SQLiteConnection& database, const char* pragma);
    ~SQLitePragmaSwitch();
    SQLitePragmaSwitch(const SQLitePragmaSwitch&) = delete;
    SQLitePragmaSwitch& operator=(const SQLitePragmaSwitch&) = delete;

    [[nodiscard]] bool isOn() const;
    // Gives the pragma the value `on` unless it has it already.
    bool set(bool on, VTError* error);
    // Whether set() changed the value (and the destructor will put it back).
    [[nodiscard]] bool changed() const { return m_changed; }

private:
    SQLiteConnection& m_database;
    const char* m_pragma;
    bool m_changed = false;
    bool m_on = false;
};
