#pragma once

#include <QList>
#include <QString>

// The sample database "Sakila" that comes with the program (made at build time by
// scripts/make-sample-database.sh), and the diagnostic that reads a folder of sample
// databases.
class SQLiteSampleDatabase
{
public:
    SQLiteSampleDatabase() = delete;

    // The compiled-in file.
    [[nodiscard]] static QString resourcePath() { return QStringLiteral(":/Samples/Sakila.db"); }
    // The folder testSampleDatabases() reads when asked without one.
    [[nodiscard]] static QString samplesFolder();

    // Puts a fresh copy of the sample at `path`: whatever is there goes first, with the
    // journal and write-ahead-log companions of an older database (SQLite would apply a
    // stale log to the new file), then the copy is written in one piece. Failures are
    // only logged; the open that follows reports a missing file. Answers whether the
    // copy was written.
    static bool copyTo(const QString& path);

    // One sample read by testSampleDatabases().
    struct CheckedSample
    {
        QString path;
        bool opened = false;
        // Tables and views read, after a second try when the first read none.
        qsizetype entries = 0;
    };
    // Opens every "*.sqlite3" file of `folder` in turn, reads its schema text and, when
    // there is one, its tables, logging what each gave and the time it all took. No
    // command reaches it; it is a check for developers.
    static QList<CheckedSample> testSampleDatabases(const QString& folder = samplesFolder());
};
