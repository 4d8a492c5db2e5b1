#pragma once

#include "SQLiteExecutionDelegate.h"
#include "VTDocument.h"

#include <QPointer>
#include <QString>

#include <memory>

class QMainWindow;
class SQLiteConnection;

// One database file and its window. The document never edits the user's file: opening
// copies the file with its "-wal" and "-shm" companions into a private folder and every
// view works on that copy; saving writes the copy back; closing deletes it.
class SQLiteDocument : public VTDocument, public SQLiteExecutionDelegate
{
    Q_OBJECT
public:
    explicit SQLiteDocument(QObject* parent = nullptr);
    ~SQLiteDocument() override;

    // A new path for a working copy: a unique name in the private working folder.
    [[nodiscard]] static QString newTemporaryDatabasePath();
    // The private folder (0700) that holds every working copy of this process.
    [[nodiscard]] static QString temporaryFolder();

    // Registers the CSVFILE virtual-table module on a connection the document opened.
    static void prepareConnection(SQLiteConnection& connection);

    [[nodiscard]] const std::shared_ptr<SQLiteConnection>& database() const { return m_database; }
    [[nodiscard]] const QString& tempDatabasePath() const { return m_tempDatabasePath; }
    [[nodiscard]] bool isNewDocument() const { return m_isNewDocument; }
    void setIsNewDocument(bool isNew) { m_isNewDocument = isNew; }
    [[nodiscard]] bool isMDB() const { return m_isMDB; }
    [[nodiscard]] bool windowLoaded() const { return m_windowLoaded; }

    // Remembers the file; the bytes are read when the window has loaded. A document read
    // again after it was opened makes a fresh working copy.
    bool readFromURL(const QString& path, const QString& type, VTError* error) override;

    // Makes the window and starts the opening sequence once it is up.
    void makeWindowControllers() override;
    void windowControllerDidLoadNib();

    // Creates (new document) or copies and opens (file) the working database. Any failure
    // is shown as an alert and closes the document.
    void initializeDatabase();
    // Copies the file and its companions to a new working path and opens the copy.
    bool openDatabase(VTError* error);
    // "PRAGMA foreign_keys = ON" when the preference asks for it.
    void enableForeignKeysIfRequired();
    // Whether the folder of the file must become writable before the database can be
    // used (a write-ahead log needs to write beside the file).
    [[nodiscard]] bool requiresAccessToParentFolder() const;

    // Deletes the working copy and its companions.
    void removeTemporaryDatabaseFiles();
    void close() override;

    void beganExecution() override {}
    void finishedExecution() override {}

    // Called after the database has been opened; the schema load plugs in here.
    std::function<void(SQLiteDocument&)> onDatabaseOpened;

signals:
    // The opening failed or was cancelled; `message` is empty when nothing is to be shown.
    void openingFailed(const QString& message);

private:
    void failOpening(const VTError& error);
    static bool looksLikeSQLite2(const QString& path);
    static bool looksLikeAccess(const QString& path);

    std::shared_ptr<SQLiteConnection> m_database;
    QString m_tempDatabasePath;
    bool m_isNewDocument = false;
    bool m_isMDB = false;
    bool m_windowLoaded = false;
    QPointer<QMainWindow> m_window;
};
