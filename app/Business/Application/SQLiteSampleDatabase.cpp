/*
 * Supplies a sample database to the rest of the program: it unpacks the copy built into the
 * executable to a path the caller names, and it can go through a folder of sample files to see
 * whether their schemas load. A copy appears at its path as a whole or not at all. The folder
 * check works on one connection at a time, closes it before the next file, and gathers a result
 * for each file whether it opened or not.
 */
#include "SQLiteSampleDatabase.h"

#include "MachTimer.h"
#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteSchemaFeedback.h"
#include "SQLiteTable.h"
#include "VTFormat.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <spdlog/spdlog.h>

QString SQLiteSampleDatabase::samplesFolder()
{
    // The path is only composed here. The folder need not exist: the listing in
    // testSampleDatabases() is then empty and so is its result.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Samples");
}

bool SQLiteSampleDatabase::copyTo(const QString& path)
{
    // The empty suffix stands for the database file itself. This happens before either file is
    // opened, so a copy that fails later does not bring the old database back.
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    spdlog::info("{}", vtFormat("Copying from %@ to temp file: %@", resourcePath(), path).toStdString());
    QFile source(resourcePath());
    QSaveFile target(path);
    // The target is tried only once the source is open, which is how the message below picks the
    // error to show: a closed source means the source failed.
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) {
        spdlog::error("{}", vtFormat("Could not copy the sample database to %@: %@", path,
                                     source.isOpen() ? target.errorString() : source.errorString())
                                .toStdString());
        return false;
    }
    target.write(source.readAll());
    // QSaveFile collects the data in a temporary file and puts it in place only on commit. An
    // earlier write error makes commit fail too, so this one test also covers the write above.
    if (!target.commit()) {
        spdlog::error("{}", vtFormat("Could not copy the sample database to %@: %@", path, target.errorString())
                                .toStdString());
        return false;
    }
    return true;
}

QList<SQLiteSampleDatabase::CheckedSample> SQLiteSampleDatabase::testSampleDatabases(const QString& folder)
{
    const std::unique_ptr<MachTimer> timer = MachTimer::startTimer();
    spdlog::info("Getting sample files.");
    // The pattern is tied to the very end of the name and heeds case: a.sqlite3 is taken,
    // a.sqlite3-wal and A.SQLITE3 are not.
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name).filter(
        QRegularExpression(QStringLiteral("\\.sqlite3\\z")));
    spdlog::info("{}", vtFormat("%ld files to open.", qint64(names.size())).toStdString());
    QList<CheckedSample> checked;
    for (const QString& name : names) {
        CheckedSample sample;
        sample.path = QDir(folder).filePath(name);
        spdlog::info("{}", vtFormat("Opening database: %@", sample.path).toStdString());
        const std::shared_ptr<SQLiteConnection> database = SQLiteConnection::databaseWithPath(sample.path);
        if (!database->open()) {
            spdlog::error("Unable to open database");
            // The sample goes in with opened still false and no entries, so the result matches the
            // names one for one.
            checked << sample;
            continue;
        }
        sample.opened = true;
        const QString schema = SQLiteSchemaFeedback::databaseSchema(*database);
        if (!schema.trimmed().isEmpty()) {
            VTError error;
            QList<std::shared_ptr<SQLiteTable>> tables = SQLTableManager::tablesForDatabase(database.get(), nullptr,
                                                                                            &error);
            if (!tables.isEmpty()) {
                // This sample is not in the list yet, so the size plus one is its position: with
                // two done out of five, the log says 3 of 5.
                spdlog::info("{}", vtFormat("HAD %ld RESULTS! (%ld of %ld)", qint64(tables.size()),
                                            qint64(checked.size() + 1), qint64(names.size()))
                                       .toStdString());
            } else {
                spdlog::info("{}", vtFormat("No results (%@): (Path: %@)\r\n\r\n\r\n\r\n%@",
                                            QString::asprintf("%p", static_cast<const void*>(&tables)),
                                            sample.path, schema)
                                       .toStdString());
                tables = SQLTableManager::tablesForDatabase(database.get(), nullptr, &error);
            }
            sample.entries = tables.size();
        }
        database->close();
        checked << sample;
    }
    spdlog::info("{}", vtFormat("ProcessDatabases (%ld) took %0.2f.", qint64(names.size()),
                                double(timer->elapsedSeconds()))
                           .toStdString());
    return checked;
}
