#pragma once

#include "CompareDatabaseWindowController.h"
#include "VersionBrowserWindowController.h"

#include <QObject>
#include <QPointer>
#include <QString>

class SQLiteDocument;

// The sheets of a document window's database commands: comparing the schema with another
// file, loading an extension into the document's connection, and browsing the versions the
// document's saves kept.
class SQLiteDocumentSheets : public QObject
{
    Q_OBJECT
public:
    explicit SQLiteDocumentSheets(SQLiteDocument& document);

    // Asks for an extension file and loads it into the document's connection.
    void onLoadExtension();
    // Loads the extension at `path` once no statement runs, and tells the user how it went.
    void loadExtension(const QString& path);
    // Asks for another SQLite file and compares its schema with this database's.
    void onCompareDatabase();
    // Opens `path` read-only and shows the compare sheet on it; a file that cannot be
    // opened or is no database is an alert instead. The working copy is read through a
    // read-only connection of its own; both connections are closed when the sheet ends.
    void compareDatabase(const QString& path);
    // The last compare sheet (kept until the next compare).
    [[nodiscard]] CompareDatabaseWindowController* compareDatabaseWindowController() const
    {
        return m_compareDatabaseWindowController;
    }
    // The kept versions, newest first, in a sheet; the one chosen is restored (the window
    // is in the version browser while the sheet is up). Nothing happens while no version
    // is kept.
    void onBrowseVersions();
    [[nodiscard]] VersionBrowserWindowController* versionBrowserWindowController() const
    {
        return m_versionBrowserWindowController;
    }

private:
    // An open panel for one existing file, as a sheet; the chosen file goes to `chosen`.
    void chooseFile(const QString& title, void (SQLiteDocumentSheets::*chosen)(const QString&));

    SQLiteDocument& m_document;
    QPointer<CompareDatabaseWindowController> m_compareDatabaseWindowController;
    QPointer<VersionBrowserWindowController> m_versionBrowserWindowController;
};
