#pragma once

#include "SQLiteExecutionDelegate.h"
#include "VTDocument.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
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
    // Set when the working database was converted from the Access file at filePath().
    void setIsMDB(bool isMDB) { m_isMDB = isMDB; }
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

    // Saving. The working copy is folded into one file (a checkpoint that must succeed)
    // and written over the user's file in one atomic step; then the user's stale "-wal"
    // and "-shm" go. Any step that fails fails the save, with the user's file as it was.
    bool writeToURL(const QString& path, const QString& type, VTError* error) override;
    // The bytes of the working copy after a checkpoint.
    QByteArray dataOfType(const QString& type, VTError* error) override;
    // A document converted from an Access file is never written over that file: saving
    // asks for a new location instead.
    bool save(VTError* error) override;
    // A write-ahead-log checkpoint in TRUNCATE mode; NO (with SQLite's reason) when it
    // could not fold the whole log into the working copy.
    bool commitSQLiteData(VTError* error);
    // Deletes the "-wal" and "-shm" beside `path` (the user's file); NO when one stays.
    bool removeSQLiteWalFiles(const QString& path, VTError* error);

    // Changes made while the query editor has the focus (typing SQL) do not mark the
    // document edited; changes from running statements use updateChangeCountForced.
    void updateChangeCount(ChangeType change) override;
    void updateChangeCountForced(ChangeType change);
    // The query editor, set by the query tab; the document never owns it.
    void setQueryEditor(QWidget* editor) { m_queryEditor = editor; }
    [[nodiscard]] bool isQueryFirstResponder() const;

    // One save made since the document was opened, kept as a private snapshot.
    struct Version
    {
        QDateTime date;
        QString path;
    };
    [[nodiscard]] const QList<Version>& versions() const { return m_versions; }
    // Writes the saved version back to the document's file and re-reads the document.
    bool restoreVersion(qsizetype index, VTError* error);

    // Offers to make the application the default for database files, once the window
    // can show the question (unless the user said not to ask again).
    void checkExtensions();
    // The answer: 1000 "Yes", 1001 "No", 1002 "No - Do not ask again".
    void defaultAlertDidEnd(qint64 returnCode);
    // Asks for an extension file and loads it into the document's connection.
    void onLoadExtension();
    // Loads the extension at `path` once no statement runs, and tells the user how it went.
    void loadExtension(const QString& path);
    // Asked to reload the schema after an extension was loaded; the schema load plugs in here.
    std::function<void(SQLiteDocument&, bool)> onReloadSchema;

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
    // Calls `then` once `ready` answers YES, testing every 0.1 s without holding the main
    // thread; gives up when the document closes.
    void whenReady(std::function<bool()> ready, std::function<void()> then);
    void showDefaultApplicationPrompt();
    void showAlert(const QString& message, const QString& informativeText, bool warning);
    void removeVersionFiles();
    static bool looksLikeSQLite2(const QString& path);
    static bool looksLikeAccess(const QString& path);

    std::shared_ptr<SQLiteConnection> m_database;
    QString m_tempDatabasePath;
    bool m_isNewDocument = false;
    bool m_isMDB = false;
    bool m_windowLoaded = false;
    QPointer<QMainWindow> m_window;
    QPointer<QWidget> m_queryEditor;
    QList<Version> m_versions;
};
