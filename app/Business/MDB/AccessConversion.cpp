/*
 * Turns one Access file into a new SQLite database and settles who removes that file. run() calls
 * convert(), which gets the SQL script from AccessHelper and executes it in a transaction, then
 * decides under m_mutex whether the result stands. cancel() takes the same mutex, so it either
 * stops the work, makes run() discard the file, or removes a finished file itself. takeResult()
 * ends that responsibility by marking the file as taken.
 */
#include "AccessConversion.h"

#include "AccessHelper.h"
#include "MachTimer.h"
#include "SQLiteConnection.h"
#include "SQLiteWorkingCopy.h"
#include "SQLiteWorkingFolder.h"
#include "VTFormat.h"

#include <QFile>
#include <QMutexLocker>

#include <spdlog/spdlog.h>

AccessConversion::AccessConversion(QString accessPath)
    : m_accessPath(std::move(accessPath))
{
}

AccessConversion::~AccessConversion() = default;

bool AccessConversion::run(VTError* error)
{
    const std::unique_ptr<MachTimer> timer = MachTimer::startTimer();
    VTError failure;
    const bool converted = convert(&failure);

    // From here on run() and cancel() exclude each other: a cancel that came first is seen in
    // m_cancelled below, one that comes later finds m_finished set and removes the file itself.
    QMutexLocker lock(&m_mutex);
    m_connection.reset();
    // The flag is asked again because a cancel can arrive after the commit, when convert() has
    // already answered YES.
    if (converted && !m_cancelled.load()) {
        m_finished = true;
        spdlog::info("{}", vtFormat("MDBConvert: took %0.2f.", timer->elapsedSeconds()).toStdString());
        return true;
    }
    if (!m_destination.isEmpty())
        SQLiteWorkingCopy::removeFiles(m_destination);
    m_destination.clear();
    if (!m_cancelled.load()) {
        spdlog::error("{}", vtFormat("Converting the Access file %@ failed: %@", m_accessPath,
                                     failure.localizedDescription()).toStdString());
        VTError::assign(error, failure);
    }
    return false;
}

bool AccessConversion::convert(VTError* error)
{
    const AccessHelper helper(m_accessPath);
    const QString script = helper.createSQLiteScript(error, &m_cancelled);
    if (error->isSet() || m_cancelled.load())
        return false;

    auto database = SQLiteConnection::databaseWithPath(SQLiteWorkingFolder::newDatabasePath());
    {
        // Publishing the connection and testing the flag under one lock leaves no gap: an earlier
        // cancel ends the work here, a later one finds a connection to interrupt.
        QMutexLocker lock(&m_mutex);
        if (m_cancelled.load())
            return false;
        m_destination = database->databasePath();
        m_connection = database;
    }
    if (!database->open()) {
        *error = databaseError(database->lastError());
        return false;
    }
    QFile::setPermissions(database->databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    // One transaction: a script that stops half-way leaves nothing behind, and the rows
    // are written in one go instead of one commit each.
    if (!database->beginTransaction()) {
        *error = databaseError(database->lastError());
        database->close();
        return false;
    }
    VTError scriptError;
    if (!database->executeBatch(script, &scriptError)) {
        database->rollback();
        database->close();
        *error = databaseError(scriptError);
        return false;
    }
    if (!database->commit()) {
        *error = databaseError(database->lastError());
        database->rollback();
        database->close();
        return false;
    }
    database->closeOpenResultSets();
    database->close();
    return true;
}

VTError AccessConversion::databaseError(const VTError& sqliteError)
{
    return VTError(AccessHelper::ErrorDomain, sqliteError.code(),
                   vtFormat("The converted database could not be written: %@", sqliteError.localizedDescription()));
}

void AccessConversion::cancel()
{
    QMutexLocker lock(&m_mutex);
    // The exchange lets only the first call through, so the file is not removed twice.
    if (m_taken || m_cancelled.exchange(true))
        return;
    if (m_connection)
        m_connection->interrupt();
    if (m_finished && !m_taken) {
        SQLiteWorkingCopy::removeFiles(m_destination);
        m_destination.clear();
    }
}

QString AccessConversion::takeResult()
{
    QMutexLocker lock(&m_mutex);
    if (!m_finished || m_cancelled.load())
        return QString();
    m_taken = true;
    return m_destination;
}
