#pragma once

#include "DatabaseTreeViewDelegate.h"
#include "SQLiteDatabaseConnectionDetailsProtocol.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteExecutionDelegate.h"
#include "SQLiteFileWatcher.h"
#include "SQLiteFileWatcherDelegate.h"
#include "SQLiteRowCounter.h"
#include "SQLiteSchemaCache.h"
#include "SQLiteSampleDatabase.h"
#include "SQLiteSchemaFeedback.h"
#include "SQLiteStructuralEdit.h"
#include "SQLiteWorkingCopy.h"
#include "VTDocument.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class CompareDatabaseWindowController;
class VersionBrowserWindowController;
class MDBConverterWindowController;
class QAction;
class QTimer;
class SQLiteConnection;
class SQLiteDataViewController;
class SQLiteDefaultApplicationPrompt;
class SQLiteDocumentExports;
class SQLiteDocumentReloader;
class SQLiteDocumentSaver;
class SQLiteDocumentSheets;
class SQLiteOpeningConversions;
class SQLiteStructuralEditRunner;
class SQLiteDatabaseConnectionDetails;
class SQLiteDatabaseTreeViewController;
class SQLiteQueryViewController;
class SQLiteDocumentImporter;
class SQLiteStuctureViewController;
class SQLiteTable;
class SQLiteTableDetailsTabViewController;

// One database file and its window. The document never edits the user's file: opening
// copies the file with its "-wal" and "-shm" companions into a private folder and every
// view works on that copy; saving writes the copy back; closing deletes it
// (SQLiteWorkingCopy does each of those).
//
// The window holds the database tree on the left and four tabs on the right (Schema,
// Data, Query, Structure), chosen through the toolbar. The document keeps the schema of
// its last load (SQLiteSchemaCache) and answers the name questions of the SQLite
// back-ends, the highlighter and the editor from it; row counts follow each load in the
// background (SQLiteRowCounter).
//
// The document's other jobs are done by classes of their own, and its methods for them
// forward there: converting Access and SQLite 2 files at opening (SQLiteOpeningConversions),
// reloading after outside changes (SQLiteDocumentReloader), structural edits behind their
// sheets (SQLiteStructuralEditRunner), the compare, extension and version sheets
// (SQLiteDocumentSheets), the default-application question (SQLiteDefaultApplicationPrompt),
// imports (SQLiteDocumentImporter) and exports (SQLiteDocumentExports).
class SQLiteDocument : public VTDocument,
                       public SQLiteExecutionDelegate,
                       public SQLiteDatabaseConnectionDetailsProtocol,
                       public DatabaseTreeViewDelegate,
                       public SQLiteFileWatcherDelegate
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
    static void prepareConnection(SQLiteConnection& connection) { SQLiteWorkingCopy::prepareConnection(connection); }

    [[nodiscard]] const std::shared_ptr<SQLiteConnection>& database() const { return m_workingCopy.database(); }
    [[nodiscard]] const QString& tempDatabasePath() const { return m_workingCopy.path(); }
    [[nodiscard]] bool isNewDocument() const { return m_isNewDocument; }
    void setIsNewDocument(bool isNew) { m_isNewDocument = isNew; }
    [[nodiscard]] bool isMDB() const { return m_isMDB; }
    // Set when the working database was converted from the Access file at filePath().
    void setIsMDB(bool isMDB) { m_isMDB = isMDB; }
    [[nodiscard]] bool windowLoaded() const { return m_windowLoaded; }

    // Opening: starts the working copy of the file, which finishReading() then opens, so
    // that a file that is missing, no regular file or no database fails before its window
    // shows, with the reason in `error` (the window is made while the copy runs). Access
    // and SQLite 2 files are only checked to be files: their conversion asks under the
    // window. A document read again after it was opened (revert, a restored version)
    // makes a fresh working copy once the window is up.
    bool readFromURL(const QString& path, const QString& type, VTError* error) override;
    bool finishReading(VTError* error) override;

    // Makes the window with its tree and tabs and starts the opening sequence once it
    // is up.
    void makeWindowControllers() override;
    // Starts the opening once the window is up: an Access file is first converted under
    // the converter sheet (Cancel closes the document, a failed conversion shows its error
    // and closes it), and the converted database becomes the working database.
    void windowControllerDidLoadNib();
    // The converter sheet while it is shown.
    [[nodiscard]] MDBConverterWindowController* mdbConverterWindowController() const;

    // Creates (new document) or copies and opens (file) the working database, then loads
    // the schema and shows the Schema tab. Any failure to open is shown as an alert and
    // closes the document; a schema that cannot be read completely is shown as an alert
    // and the document works with what could be read.
    void initializeDatabase();
    // Copies the file and its companions to a new working path and opens the copy; a
    // converted Access document opens its converted database where it lies.
    bool openDatabase(VTError* error);
    // "PRAGMA foreign_keys = ON" when the preference asks for it.
    void enableForeignKeysIfRequired();
    // Whether the folder of the file must become writable before the database can be
    // used (a write-ahead log needs to write beside the file).
    [[nodiscard]] bool requiresAccessToParentFolder() const;

    // Saving (SQLiteDocumentSaver): the document saves itself a few seconds after each
    // change, at closing, at quitting and at a termination signal. The working copy is
    // written into the user's file as one SQLite transaction, only while the file is as the
    // document last read or wrote it (an outside change is asked about, never written
    // over). Any step that fails fails the save, with the user's file as it was.
    bool writeToURL(const QString& path, const QString& type, VTError* error) override;
    void saveDocument() override;
    void canClose(const std::function<void(bool mayClose)>& done) override;
    void saveBeforeTermination() override;
    [[nodiscard]] SQLiteDocumentSaver* saver() const { return m_saver; }
    // The pause after the last change before the document saves itself.
    void setAutosaveDelay(int milliseconds);
    // The bytes of the working copy after a checkpoint.
    QByteArray dataOfType(const QString& type, VTError* error) override;
    // A document converted from an Access file is never written over that file: saving
    // asks for a new location instead.
    bool save(VTError* error) override;
    // A write-ahead-log checkpoint in TRUNCATE mode; NO (with SQLite's reason) when it
    // could not fold the whole log into the working copy.
    bool commitSQLiteData(VTError* error) { return m_workingCopy.checkpoint(error); }
    // Deletes the "-wal" and "-shm" beside `path` (the user's file); NO when one stays.
    bool removeSQLiteWalFiles(const QString& path, VTError* error);

    // Every change of the database marks the document edited, whichever widget has the
    // focus. Typing SQL in the query editor changes only the editor's text and never
    // reaches the change count.
    void updateChangeCount(ChangeType change) override;
    void updateChangeCountForced(ChangeType change);
    // A run of statements in the query tab changed data or the schema: the document is
    // edited (even while the editor has the focus) and reads its schema again.
    void queryDidChangeDatabase();
    // The query editor, set by the query tab; the document never owns it.
    void setQueryEditor(QWidget* editor) { m_queryEditor = editor; }
    [[nodiscard]] bool isQueryFirstResponder() const;

    // The file as it was opened, and each save made since (SQLiteVersionStore).
    using Version = SQLiteWorkingCopy::Version;
    [[nodiscard]] QList<Version> versions() const { return m_workingCopy.versions(); }
    [[nodiscard]] const std::shared_ptr<SQLiteVersionStore>& versionStore() const
    {
        return m_workingCopy.versionStore();
    }
    // Writes the version at `index` of versions() into a new private file at `target`.
    bool copyVersion(qsizetype index, const QString& target, VTError* error) const
    {
        return m_workingCopy.copyVersion(index, target, error);
    }
    // Writes the saved version back to the document's file and re-reads the document.
    bool restoreVersion(qsizetype index, VTError* error);
    // File > Browse Versions…: the kept versions, newest first, in a sheet; the one chosen
    // is restored (the window is in the version browser while the sheet is up).
    void onBrowseVersions();
    [[nodiscard]] VersionBrowserWindowController* versionBrowserWindowController() const;

    // Offers to make the application the default for database files, once the window
    // can show the question (unless the user said not to ask again).
    void checkExtensions();
    // The answer: 1000 "Yes", 1001 "No", 1002 "No - Do not ask again".
    void defaultAlertDidEnd(qint64 returnCode);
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
    // Imports of CSV, JSON and XML files into one of the tables (SQLiteDocumentImporter):
    // from the File menu and the tree's menu.
    void onImportCSV();
    void onImportJSON();
    void onImportXML();
    void databaseTreeViewImportCSV(SQLiteDatabaseTreeViewController*) override { onImportCSV(); }
    void databaseTreeViewImportXML(SQLiteDatabaseTreeViewController*) override { onImportXML(); }
    void databaseTreeViewImportJSON(SQLiteDatabaseTreeViewController*) override { onImportJSON(); }
    // Rows read from a file, handed to the mapping sheet and inserted after OK.
    void importData(const QList<QVariantList>& rows, const QStringList& columnNames, bool mapColumnsToIndex);
    [[nodiscard]] SQLiteDocumentImporter* importer() const { return m_importer; }
    // Rows were imported: the schema and a visible Data tab are read again and the
    // document is edited.
    void dataWasImported();
    // The last compare sheet (kept until the next compare).
    [[nodiscard]] CompareDatabaseWindowController* compareDatabaseWindowController() const;

    // The export commands (see SQLiteDocumentExports).
    [[nodiscard]] SQLiteDocumentExports* exports() const { return m_exports; }
    void onExportCSV();
    void onExportXML();
    void onExportJson();
    void onExportMySQL();
    void onExportObjectiveC();
    void onExportSQLite2();
    void databaseTreeViewExportCSV(SQLiteDatabaseTreeViewController*) override { onExportCSV(); }
    void databaseTreeViewExportXML(SQLiteDatabaseTreeViewController*) override { onExportXML(); }
    void databaseTreeViewExportJSON(SQLiteDatabaseTreeViewController*) override { onExportJson(); }

    // Deletes the working copy and its companions.
    void removeTemporaryDatabaseFiles();
    void close() override;

    // The connection started or ended a statement (any thread; see the reloading part
    // below): the watch on the user's file rests meanwhile and is re-armed a while after
    // the last statement. Calls from other threads are gathered into one job of the main
    // thread, so that thousands of row counts do not become thousands of events.
    void beganExecution() override;
    void finishedExecution() override;

    // Schema loading (main thread) ------------------------------------------------------

    // Reads the schema of the working database into the table models, hands them to the
    // tree and the tabs, rebuilds the name sets and starts the row counts; then calls
    // `finished`. `error` (required) receives the reader's error; the document keeps
    // whatever could be read. Answers whether the schema was read without error.
    bool loadSchema(VTError* error, const std::function<void()>& finished = {});
    // Refreshes the tree, keeping its selection and scroll position; unless `treeOnly`,
    // reads the schema again first (its error is not looked at).
    void reloadSchema(bool treeOnly);
    // The schema of a database as the reader gives it: read on any thread (readSchema,
    // the thread's turn on the connection taken as for any statement), taken by the
    // document on the main thread.
    struct ReadSchema
    {
        QList<std::shared_ptr<SQLiteTable>> tables;
        QList<std::shared_ptr<SQLiteTable>> systemTables;
        VTError error;
    };
    [[nodiscard]] static ReadSchema readSchema(SQLiteConnection& database);
    // reloadSchema(false) with the schema already read, for a change that read it on its
    // own queue once it was made: the main thread only hands the models over.
    void reloadSchema(ReadSchema schema);
    // Counts the rows of each table on a global queue when the preference asks for it.
    // Each count arrives on the main thread, one table at a time; a count that fails
    // leaves the table without a count. Starting new counts ends the earlier ones.
    void loadRowCounts(const QList<std::shared_ptr<SQLiteTable>>& tables);
    // Counts the views again, after rows of their tables were added or removed here; the
    // tables still waiting for their counts keep their place in the round.
    void recountViews();
    // Whether the row count of `table` is still being counted.
    [[nodiscard]] bool isCountingRows(const SQLiteTable* table) const { return m_rowCounter.isCounting(table); }
    // Virtual tables are counted only when their module is one of these (lower case).
    [[nodiscard]] static const QSet<QString>& countableVirtualTableModules()
    {
        return SQLiteRowCounter::countableVirtualTableModules();
    }

    // Name lookups (any thread; answers come from the last load) ------------------------

    // The tables and views of the last load, in schema order.
    [[nodiscard]] QList<std::shared_ptr<SQLiteTable>> tables() const { return m_schema.tables(); }
    void setTables(const QList<std::shared_ptr<SQLiteTable>>& tables) { m_schema.setTables(tables); }
    // The distinct names of all tables and views, and of all their columns, sorted
    // case-insensitively in the user's language; names that differ only in case are both
    // kept.
    [[nodiscard]] QStringList internalTableNames() const { return m_schema.tableNames(); }
    [[nodiscard]] QStringList internalColumnNames() const { return m_schema.columnNames(); }
    // The first table or view whose name equals `name` ignoring case; null when none.
    [[nodiscard]] std::shared_ptr<SQLiteTable> tableFromTableName(const QString& name) const
    {
        return m_schema.tableFromTableName(name);
    }
    [[nodiscard]] QStringList tableAndViewNames() const { return m_schema.tableAndViewNames(); }
    // Each table's name followed by its column names, each name once (case-sensitive).
    [[nodiscard]] QStringList generateKeywords() const { return m_schema.generateKeywords(); }
    // The CREATE statements of the connection's tables and views, then of its indexes and
    // triggers, each followed by ";" and CR LF.
    [[nodiscard]] static QString generateDatabaseSchema(SQLiteConnection& database)
    {
        return SQLiteSchemaFeedback::databaseSchema(database);
    }

    QStringList sqliteTableNames() override { return internalTableNames(); }
    QStringList sqliteColumnNames() override { return internalColumnNames(); }
    // The column names of the table, sorted by plain string order; empty when no table
    // has that name (compared ignoring case).
    QStringList sqliteColumnsInTable(const QString& tableName) override { return m_schema.columnsInTable(tableName); }
    QList<QStringList> sqliteColumnsInTables(const QStringList& tableNames) override
    {
        return m_schema.columnsInTables(tableNames);
    }
    // The primary-key columns of the table by plain string order (not in key order).
    QStringList sqlitePrimaryKeyColumnsInTable(const QString& tableName) override
    {
        return m_schema.primaryKeyColumnsInTable(tableName);
    }
    QList<std::shared_ptr<SQLiteTable>> sqliteTables() override { return tables(); }

    // New connection details over the working database with the document as delegate.
    [[nodiscard]] std::shared_ptr<SQLiteDatabaseConnectionDetails> databaseConnectionDetails();

    // The name source of the SQL highlighter.
    [[nodiscard]] QStringList tableNames() const { return internalTableNames(); }
    [[nodiscard]] QStringList columnNames() const { return internalColumnNames(); }
    [[nodiscard]] QStringList userFunctions() const { return {}; }
    // The switches of an editor whose preferences come from the document.
    [[nodiscard]] bool isAutocompleteEnabled() const;
    [[nodiscard]] bool shouldAutoIndent() const { return true; }
    [[nodiscard]] bool shouldInsertClosingBracketsAndQuotes() const;

    // Structural edits (main thread) --------------------------------------------------

    // Rebuilds `table` (none: creates the definition) into what `block` makes of it (see
    // SQLiteStructuralEdit), behind a progress sheet titled `progressTitle` (by default
    // "Updating Schema") on `window` (by default the document's window). Every form
    // returns at once; the edit runs later on a global queue, each one to its end before
    // the next, and its outcome arrives through the handlers:
    // - success: `success` (required), then tableStructureUpdated(), then the document
    //   is marked edited; the sheet ends afterwards.
    // - failure: the sheet ends, the error is shown as a sheet on `window`, then
    //   `failure` (optional) runs; the table is as it was and the document is not marked.
    // The document does not read its schema again: the success handler does.
    using TableEditBlock = SQLiteStructuralEdit::EditBlock;
    void updateTable(const std::shared_ptr<SQLiteTable>& table, TableEditBlock block, std::function<void()> success,
                     std::function<void()> failure = {});
    void updateTable(const std::shared_ptr<SQLiteTable>& table, TableEditBlock block, std::function<void()> success,
                     std::function<void()> failure, const QString& progressTitle);
    void updateTable(const std::shared_ptr<SQLiteTable>& table, TableEditBlock block, QWidget* window,
                     std::function<void()> success, std::function<void()> failure = {});
    void updateTable(const std::shared_ptr<SQLiteTable>& table, TableEditBlock block, QWidget* window,
                     std::function<void()> success, std::function<void()> failure, const QString& progressTitle);
    // Another change of the schema (a table renamed, a table or a column dropped), run in
    // turn with the edits above, off the main thread behind a progress sheet titled
    // `progressTitle` on `window` whose Cancel keeps nothing of it (see
    // SQLiteStructuralEditRunner::runChange): on success `success`, tableStructureUpdated(),
    // the document marked edited; on failure `failure` gets the error to show, on a cancel
    // no error.
    using SchemaChange = SQLiteStructuralEdit::Change;
    void changeSchema(SchemaChange change, QWidget* window, std::function<void()> success,
                      std::function<void(const VTError& error)> failure, const QString& progressTitle);
    // The Data tab reads its rows again when next shown; the Structure tab shows the new
    // statements; each tab is told (SQLiteTableTabViewController::tableStructureUpdated).
    void tableStructureUpdated();

    // Schema feedback ------------------------------------------------------------------

    // See SQLiteSchemaFeedback: recorded by the first load of a launch, kept local.
    static inline const QString& FeedbackEndpointKey = SQLiteSchemaFeedback::EndpointKey;
    static bool sendSchema(const QVariantMap& details) { return SQLiteSchemaFeedback::sendSchema(details); }
    [[nodiscard]] static QByteArray schemaFeedbackPayload(const QVariantMap& details)
    {
        return SQLiteSchemaFeedback::payload(details);
    }
    [[nodiscard]] static QString sha1(const QString& text) { return SQLiteSchemaFeedback::sha1(text); }

    // Diagnostic, reached by no command: reads every sample database of the samples
    // folder and logs what each gave (SQLiteSampleDatabase).
    static void testSampleDatabases() { SQLiteSampleDatabase::testSampleDatabases(); }

    // Reloading after outside changes -------------------------------------------------

    // With the preference sqliteAutoReloadDatabase on, the user's file and its companions
    // are watched (SQLiteFileWatcher) from the first schema load on; a change made by
    // another program reloads the document. The watch rests while the connection runs a
    // statement and is re-armed a while after the last one; it ends when the document
    // closes.

    // Copies the user's file again and moves the document's connection onto the new copy
    // (SQLiteWorkingCopy::reopen: everyone who holds the connection goes on with it), then
    // reads the schema, under a progress sheet. One reload at a time: a request while one
    // runs is logged and ignored. It waits for a running statement without holding the
    // main thread. With unsaved changes the user chooses between reloading (the changes
    // are lost) and keeping the changes (the outside change is not loaded and not reported
    // again). A copy that cannot be made or opened closes the document after an alert.
    void reloadDatabase();
    // The menu command and the watcher's report: the watch rests, the reload starts and
    // the files' present state becomes the baseline.
    void onReloadDatabase();
    // Reads the file again at once, dropping the document's changes (the user chose so).
    void reloadDiscardingChanges();
    void sqliteFileWatcherHasDetectedChange(SQLiteFileWatcher& watcher, const QString& path) override;
    [[nodiscard]] bool isReloading() const;
    // Arms the watch (making the watcher on first use) when the preference is on; does
    // nothing otherwise, leaving a paused watcher paused.
    void resetSQLiteFileWatcher();
    // The user's file as the document last knew it: its modification time is recorded and
    // the watcher takes a new baseline.
    void syncFileModificationDate();
    [[nodiscard]] const QDateTime& fileModificationDate() const;
    // None until the watch was first armed, and again once the document has closed.
    [[nodiscard]] SQLiteFileWatcher* sqliteFileWatcher() const;
    // The watch's interval and delays; takes effect for a watcher made afterwards.
    [[nodiscard]] const SQLiteFileWatcher::Timing& fileWatchTiming() const;
    void setFileWatchTiming(const SQLiteFileWatcher::Timing& timing);

    // The window (main thread) ---------------------------------------------------------

    [[nodiscard]] SQLiteDocumentWindow* documentWindow() const { return m_window; }
    [[nodiscard]] SQLiteDatabaseTreeViewController* databaseTreeViewController() const { return m_databaseTreeViewController; }
    [[nodiscard]] SQLiteTableDetailsTabViewController* tableTabViewController() const { return m_tableTabViewController; }
    [[nodiscard]] SQLiteDataViewController* dataViewController() const { return m_dataViewController; }
    // The Query tab's controller with its view made: the tab is built when it is first
    // shown or asked for.
    [[nodiscard]] SQLiteQueryViewController* queryViewController() const;
    [[nodiscard]] SQLiteStuctureViewController* structureViewController() const { return m_structureViewController; }

    // The tab commands: select the tab's toolbar item and page; Execute is enabled only
    // with the Query tab.
    void onSchema();
    void onData();
    void onQuery();
    void onStructure();
    // The query commands, passed on to the query tab.
    void onExecute();
    void onCommentUncomment();
    void onFormatQuery();
    void onUppercaseText();
    void onLowercaseText();
    void onGoToLine();
    void onHistory();
    // Toggles the results once, a quarter of a second after the last of a quick series
    // of calls.
    void onHideShowResults();
    void doToggleResults();

    // The index of the visible tab, or -1 before one is shown.
    [[nodiscard]] int visibleTabIndex() const;
    void updateUI();
    // Whether the menu item may be used now; sets the check mark of the tab items.
    bool validateMenuItem(QAction* item) override;
    // Runs validateMenuItem over every item of the window's menus.
    void validateMenuItems();
    // Before the tab at `index` comes to the front: a Data tab that waits for an update
    // reads its rows now.
    void tabViewWillSelectTabViewItem(int index);
    // The tree pane is never narrower than 100 points.
    [[nodiscard]] double splitViewConstrainMinCoordinate(double proposedMinimum, int dividerIndex) const;

    void databaseTreeViewSelectedItemChanged(SQLiteDatabaseTreeViewController* tree,
                                             const std::shared_ptr<SourceListItem>& item) override;

    [[nodiscard]] bool isBrowsingVersions() const { return m_isBrowsingVersions; }
    void windowWillEnterVersionBrowser();
    void windowDidExitVersionBrowser();

    // The preferences changed: the schema is read again and foreign keys enforced when
    // asked for.
    void applicationPreferencesChanged();

signals:
    // The opening failed or was cancelled; `message` is empty when nothing is to be shown.
    void openingFailed(const QString& message);
    // A schema load has finished (its tables, names and tabs are in place).
    void schemaLoaded();
    // The row count of the table named `tableName` arrived (or could not be counted).
    void rowCountLoaded(const QString& tableName);

public:
    // For the classes that do the document's jobs (main thread) ------------------------

    // Calls `then` once `ready` answers YES, testing every `intervalMs` without holding
    // the main thread; gives up when the document closes.
    void whenReady(std::function<bool()> ready, std::function<void()> then, int intervalMs = 100);
    // An alert as a sheet on the document's window.
    void showAlert(const QString& message, const QString& informativeText, bool warning);
    // The opening (or a reload's copy) failed: an alert, then the document closes.
    void failOpening(const VTError& error);
    void cancelRowCounts();
    [[nodiscard]] bool isDataTabVisible() const;
    // The working copy now lies at `path` (the connection was moved onto it), copied from
    // the file in the state `fingerprint`.
    void moveWorkingCopyTo(const QString& path, const SQLiteFileFingerprint& fingerprint);

protected:
    friend class SQLiteDocumentSaver;
    // A failed save is an alert on the document's window.
    void presentSaveError(const VTError& error) override;
    // The save panel offers the database file types and proposes a name with the first
    // of them (".sqlite"), which a name typed without an extension also gets.
    QString askForSavePath() override;
    // The controllers of the window; tests put their own in.
    virtual SQLiteDatabaseTreeViewController* createDatabaseTreeViewController();
    virtual SQLiteTableDetailsTabViewController* createTableTabViewController();
    virtual SQLiteDataViewController* createDataViewController();
    virtual SQLiteQueryViewController* createQueryViewController();
    virtual SQLiteStuctureViewController* createStructureViewController();

private:
    // Hands open cell editors' values to their grids before a save (commitOpenCellEdits);
    // a read of the Data tab that this started ends first, the tab then needing an update.
    bool commitCellEditsBeforeSaving();

    bool openBeforeWindow(VTError* error);
    [[nodiscard]] VTError folderAccessError() const;
    // `copiedBeforeWindow`: the working copy was made while the window was built.
    void finishInitializing(bool copiedBeforeWindow = false);
    void continueOpening();
    void installDatabase(const SQLiteWorkingCopy::Copy& copy);
    void loadSchemaAfterOpening();
    void selectTab(QAction* toolbarItem, int index, bool executeEnabled);
    [[nodiscard]] bool isTabVisible(QAction* toolbarItem) const;
    void applyExecuteShortcut();
    void refreshTree(const std::function<void()>& between = {});
    // loadSchema's second half, on the main thread: the models read go to the tree and
    // the tabs.
    bool takeSchema(ReadSchema schema, VTError* error, const std::function<void()>& finished);
    void rowCountArrived(const std::shared_ptr<SQLiteTable>& table, std::optional<qint64> count);
    // Once a load and its counts are done: what they used and let go of goes back to the
    // system.
    void releaseLoadMemory();
    // Closes the connection in use, which no longer reports to the document.
    void closeDatabase();

    void removeVersionFiles();

    SQLiteWorkingCopy m_workingCopy;
    bool m_isNewDocument = false;
    bool m_isMDB = false;
    bool m_windowLoaded = false;
    // The working copy readFromURL started, until finishReading() opens it.
    SQLiteWorkingCopy::Pending m_pendingCopy;
    // The working copy was opened before the window showed and waits for it.
    bool m_openedBeforeWindow = false;
    // The schema was shown once: a later opening (a revert) keeps the user's place.
    bool m_schemaShown = false;
    QPointer<SQLiteDocumentWindow> m_window;
    QPointer<QWidget> m_queryEditor;

    SQLiteDatabaseTreeViewController* m_databaseTreeViewController = nullptr;
    SQLiteTableDetailsTabViewController* m_tableTabViewController = nullptr;
    SQLiteDataViewController* m_dataViewController = nullptr;
    SQLiteQueryViewController* m_queryViewController = nullptr;
    SQLiteStuctureViewController* m_structureViewController = nullptr;
    QTimer* m_toggleResultsTimer = nullptr;
    bool m_isBrowsingVersions = false;
    bool m_observesPreferences = false;

    SQLiteSchemaCache m_schema;
    SQLiteRowCounter m_rowCounter;

    SQLiteOpeningConversions* m_conversions = nullptr;
    SQLiteDocumentReloader* m_reloader = nullptr;
    SQLiteDocumentSaver* m_saver = nullptr;
    SQLiteStructuralEditRunner* m_structuralEdits = nullptr;
    SQLiteDefaultApplicationPrompt* m_defaultApplicationPrompt = nullptr;
    SQLiteDocumentSheets* m_sheets = nullptr;
    SQLiteDocumentExports* m_exports = nullptr;
    SQLiteDocumentImporter* m_importer = nullptr;
};
