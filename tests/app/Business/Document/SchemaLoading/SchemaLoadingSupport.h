#pragma once
// A database with mixed-case names, a view, an index, a trigger and a two-column primary
// key, opened in a document the way its window opens it (the first schema load included).

#include "ApplicationPreferences.h"
#include "SQLiteConnectionTestAccess.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"
#include "VTUserDefaults.h"
#include "VTDispatch.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

namespace SchemaLoadingSupport {

inline const QStringList& fixtureStatements()
{
    static const QStringList statements{
        QStringLiteral("CREATE TABLE Artist (ArtistId INTEGER PRIMARY KEY, Name TEXT)"),
        QStringLiteral("CREATE TABLE Album (AlbumId INTEGER PRIMARY KEY, Title TEXT NOT NULL, "
                       "ArtistId INTEGER REFERENCES Artist(ArtistId))"),
        QStringLiteral("CREATE TABLE Track (TrackId INTEGER PRIMARY KEY, title TEXT, AlbumId INTEGER)"),
        QStringLiteral("CREATE TABLE Pairs (a INTEGER, b INTEGER, c TEXT, PRIMARY KEY (b, a))"),
        QStringLiteral("CREATE VIEW AlbumView AS SELECT Title, Name FROM Album JOIN Artist USING (ArtistId)"),
        QStringLiteral("CREATE INDEX AlbumArtist ON Album(ArtistId)"),
        QStringLiteral("CREATE TRIGGER TrackInsert AFTER INSERT ON Track BEGIN UPDATE Album SET Title = Title "
                       "WHERE AlbumId = NEW.AlbumId; END"),
    };
    return statements;
}

// Makes the fixture at `path` with 2 artists, 3 albums, 4 tracks and 1 pair, plus `extra`.
inline bool makeFixture(const QString& path, const QStringList& extra = {})
{
    QStringList script = fixtureStatements();
    script << QStringLiteral("INSERT INTO Artist VALUES (1, 'A'), (2, 'B')")
           << QStringLiteral("INSERT INTO Album VALUES (1, 'X', 1), (2, 'Y', 1), (3, 'Z', 2)")
           << QStringLiteral("INSERT INTO Track VALUES (1, 't', 1), (2, 't', 1), (3, 't', 2), (4, 't', 3)")
           << QStringLiteral("INSERT INTO Pairs VALUES (1, 2, 'c')") << extra;
    VTError error;
    const bool ok = SQLiteTestFiles::runScript(path, script.join(QStringLiteral(";\n")) + QLatin1Char(';'), &error);
    if (!ok)
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return ok;
}

// Every statement text a connection prepares, as SQLite reports it.
class StatementTrace
{
public:
    explicit StatementTrace(SQLiteConnection& connection) : m_db(SQLiteConnectionTestAccess::handle(connection))
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatementTrace::callback, this);
    }
    ~StatementTrace() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }

    QStringList statements() const
    {
        QMutexLocker locker(&m_mutex);
        return m_statements;
    }
    QStringList statementsContaining(const QString& text) const
    {
        QStringList found;
        for (const QString& statement : statements())
            if (statement.contains(text, Qt::CaseInsensitive))
                found << statement;
        return found;
    }

private:
    static int callback(unsigned, void* context, void*, void* text)
    {
        auto* self = static_cast<StatementTrace*>(context);
        QMutexLocker locker(&self->m_mutex);
        self->m_statements << QString::fromUtf8(static_cast<const char*>(text));
        return 0;
    }

    sqlite3* m_db;
    mutable QMutex m_mutex;
    QStringList m_statements;
};

class SchemaLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
        countsWereOn = ApplicationPreferences::sharedInstance().enableTableRowCounts();
    }

    void TearDown() override
    {
        if (doc)
            doc->close();
        doc.reset();
        VTDispatch::pool().waitForDone();
        ApplicationPreferences::sharedInstance().setEnableTableRowCounts(countsWereOn);
    }

    // Opens the fixture (with `extra` statements) and waits for the first schema load.
    void open(const QStringList& extra = {})
    {
        path = dir.filePath(QStringLiteral("fixture.db"));
        ASSERT_TRUE(makeFixture(path, extra));
        doc = std::make_unique<SQLiteDocument>();
        doc->setFilePath(path);
        bool loaded = false;
        // The connection ends with this call (also when an assertion leaves it early): later
        // loads of the test must not write into this frame.
        QObject waiting;
        QObject::connect(doc.get(), &SQLiteDocument::schemaLoaded, &waiting, [&loaded] { loaded = true; });
        doc->initializeDatabase();
        ASSERT_NE(doc->database(), nullptr);
        ASSERT_TRUE(TestSupport::pumpUntil([&loaded] { return loaded; }));
    }

    std::shared_ptr<SQLiteTable> table(const QString& name) const
    {
        for (const auto& table : doc->tables())
            if (table->name() == name)
                return table;
        return nullptr;
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<SQLiteDocument> doc;
    bool countsWereOn = false;
};

} // namespace SchemaLoadingSupport
