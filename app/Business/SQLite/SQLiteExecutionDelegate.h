#pragma once

// Told when a connection starts and finishes a statement, so that its owner can
// tell the connection's own writes to the database file from writes by other programs.
//
// Both calls arrive on the thread that runs the statement while the process-wide
// execution semaphore is held: return quickly, and never start a statement on any
// connection from inside them (that would wait forever on the semaphore).
class SQLiteExecutionDelegate
{
public:
    virtual ~SQLiteExecutionDelegate();

    virtual void beganExecution() = 0;
    virtual void finishedExecution() = 0;
};
