/*
 * Runs a database document on a private working copy: the file is copied to a temporary folder,
 * the connection works on that copy, and saving writes it back. Opening leads from
 * windowControllerDidLoadNib through initializeDatabase to loadSchema, which fills the tree, the
 * tabs and the name lists. Row counts are then read on a queue and return to the main thread one
 * by one. Saves, counts and queries share one connection, so a save claims it first, and a schema
 * load or a close cancels the counting. A reload replaces connection and copy together.
 */
#include "SQLiteDocument.h"

#include "AppDelegate.h"
#include "ApplicationPreferences.h"
#include "ExtensionHandler.h"
#include "MachTimer.h"
#include "NSAlertBlocks.h"
#include "NSAlertSynchronousSheet.h"
#include "NSStringVeltrano.h"
#include "ProgressWindowController.h"
#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteQueryViewController.h"
#include "SQLiteResultCursor.h"
#include "SQLiteStuctureViewController.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableDetailsTabViewController.h"
#include "SourceListItem.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTDispatchQueue.h"
#include "VTFormat.h"
#include "VTNotificationCenter.h"
#include "VTUserDefaults.h"

#include <QAbstractButton>
#include <QAction>
#include <QCollator>
#include <QCryptographicHash>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>

#include <spdlog/spdlog.h>

#include <mutex>

namespace {

const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.document");

QString fileCopyError(const QString& source, const QFile& file)
{
    return vtFormat("The file “%@” could not be copied: %@", QFileInfo(source).fileName(), file.errorString());
}

// Copies `source` to `target` (replacing it) and makes the copy private.
bool copyPrivately(const QString& source, const QString& target, VTError* error)
{
    // QFile::copy refuses to overwrite, so an existing target has to go first; if there is none,
    // the failed removal is ignored.
    QFile::remove(target);
    QFile file(source);
    if (!file.copy(target)) {
        VTError::assign(error, VTError(ErrorDomain, 10, fileCopyError(source, file)));
        return false;
    }
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

// SQLite keeps the write-ahead log and its shared-memory index beside a database under the same
// name plus these suffixes, so base.db has base.db-wal and base.db-shm. Copying and deleting have
// to treat them together with the main file.
const QStringList& companionSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};
    return suffixes;
}

// Deletes a database file and its companions, ignoring every error.
void removeDatabaseFiles(const QString& path)
{
    QFile::remove(path);
    for (const QString& suffix : companionSuffixes())
        QFile::remove(path + suffix);
}

bool isRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool fail(VTError* error, qint64 code, const QString& message)
{
    VTError::assign(error, VTError(ErrorDomain, code, message));
    return false;
}

// Streams `source` into `target`, which replaces its file only once every byte is written.
bool copyAtomically(const QString& source, const QString& target, VTError* error)
{
    // A failure at any step leaves the existing target as it was, because QSaveFile writes to a
    // temporary file and renames it on commit. An empty source skips the loop and commits an empty
    // target.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, 23, vtFormat("The file “%@” could not be read: %@", QFileInfo(source).fileName(), in.errorString()));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(error, 24, vtFormat("The document “%@” could not be saved: %@", QFileInfo(target).fileName(), out.errorString()));
    // Reading in pieces of 1,048,576 bytes keeps memory use flat for large databases: a file of
    // 2.5 MiB takes three rounds, two full ones and one of half a MiB.
    constexpr qint64 ChunkSize = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(ChunkSize);
        if (chunk.isEmpty() && in.error() != QFile::NoError)
            return fail(error, 23, vtFormat("The file “%@” could not be read: %@", QFileInfo(source).fileName(), in.errorString()));
        // A short write, for example on a full disk, gives up the temporary file, so the target
        // keeps its earlier content.
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return fail(error, 24, vtFormat("The document “%@” could not be saved: %@", QFileInfo(target).fileName(), out.errorString()));
        }
    }
    if (!out.commit())
        return fail(error, 24, vtFormat("The document “%@” could not be saved: %@", QFileInfo(target).fileName(), out.errorString()));
    return true;
}

// Ends a claim on the connection's statement flag on every way out.
class ConnectionClaim
{
public:
    // Make one only after tryClaimExecution has returned true. The destructor clears the flag
    // without asking who set it, so a claim made after a refusal would release the connection
    // under another running statement.
    explicit ConnectionClaim(SQLiteConnection& connection) : m_connection(connection) {}
    ~ConnectionClaim() { m_connection.setIsExecutingStatement(false); }
    ConnectionClaim(const ConnectionClaim&) = delete;
    ConnectionClaim& operator=(const ConnectionClaim&) = delete;

private:
    SQLiteConnection& m_connection;
};

// The distinct names, sorted case-insensitively in the user's language; names equal under
// that order keep a fixed order between them.
QStringList sortedNameSet(QStringList names)
{
    // Only exact repeats are dropped, since this comparison is case-sensitive: id, ID, id becomes
    // id, ID. Where the collator calls those two equal, the comparison by character code then puts
    // ID before id.
    names.removeDuplicates();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&collator](const QString& left, const QString& right) {
        const int order = collator.compare(left, right);
        return order != 0 ? order < 0 : left < right;
    });
    return names;
}

QStringList plainSortedNameSet(QStringList names)
{
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

// The module a virtual table is made with ("USING fts5(...)" gives "fts5"), lower case.
QString virtualTableModule(const SQLiteTable& table)
{
    // The name ends at the first space or opening bracket, so USING FTS5(title, body) captures
    // FTS5 and the result is fts5. Lower case matters because countableVirtualTableModules is
    // searched by exact match.
    static const QRegularExpression module(QStringLiteral(R"(^\s*USING\s+([^\s(]+))"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = module.match(table.virtualModDetails());
    return match.hasMatch() ? SQLiteTable::unescapeTableNamed(match.captured(1)).toLower() : QString();
}

} // namespace

// One round of row counts. A newer load (or closing) cancels it; its results are then
// dropped. `document` is read on the main thread only.
struct SQLiteDocument::RowCountRun
{
    std::atomic<bool> cancelled{false};
    QPointer<SQLiteDocument> document;
    // Set while one of the round's own COUNT statements holds the connection; guarded by
    // `mutex` so that a cancel interrupts that statement and never another one.
    std::mutex mutex;
    // Not owned: the queue's block holds the connection for the whole round, and this points to it
    // only while a count's cursor exists.
    SQLiteConnection* countingOn = nullptr;
};

// Runs for each connection the document installs, since a module registered with SQLite belongs to
// one connection and is unknown to the next.
void SQLiteDocument::prepareConnection(SQLiteConnection& connection)
{
    connection.registerCSVFileModule();
}

SQLiteDocument::SQLiteDocument(QObject* parent)
    : VTDocument(parent)
{
    // Both timers are single shots that are started on demand: the first gathers quick repeats of
    // the show or hide results command, the second delays the reset of the file watcher until 2.5
    // seconds after an opened database has loaded its schema.
    m_toggleResultsTimer = new QTimer(this);
    m_toggleResultsTimer->setSingleShot(true);
    m_toggleResultsTimer->setInterval(250);
    connect(m_toggleResultsTimer, &QTimer::timeout, this, &SQLiteDocument::doToggleResults);
    m_databaseWatchResetTimer = new QTimer(this);
    m_databaseWatchResetTimer->setSingleShot(true);
    m_databaseWatchResetTimer->setInterval(2500);
    connect(m_databaseWatchResetTimer, &QTimer::timeout, this, &SQLiteDocument::resetSQLiteFileWatcher);
}

SQLiteDocument::~SQLiteDocument()
{
    // Counting is cancelled first so that a running COUNT statement is interrupted before the
    // connection closes, and the delegate is cleared so that closing cannot call back into a
    // half-destroyed document. Much of this repeats close(), for a document that is deleted
    // without it.
    cancelRowCounts();
    if (m_database) {
        m_database->setDelegate(nullptr);
        m_database->close();
    }
    removeTemporaryDatabaseFiles();
    removeVersionFiles();
}

QString SQLiteDocument::temporaryFolder()
{
    // QTemporaryDir makes its folder with mode 0700.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tabulo-XXXXXX"));
    return folder.path();
}

QString SQLiteDocument::newTemporaryDatabasePath()
{
    return temporaryFolder() + QLatin1Char('/') +
           vtFormat("%@.sqlite", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

// Reads nothing yet: it notes the path and leaves the opening to initializeDatabase, so the true
// returned here says nothing about the content, and errors reach the user through failOpening. A
// path that was set before is kept, whatever path is passed in.
bool SQLiteDocument::readFromURL(const QString& path, const QString&, VTError*)
{
    spdlog::info("Want to read from URL: {}", path.toStdString());
    if (filePath().isEmpty())
        setFilePath(path);
    if (m_windowLoaded)
        VTDispatch::main([this] { initializeDatabase(); }, this);
    return true;
}

SQLiteDatabaseTreeViewController* SQLiteDocument::createDatabaseTreeViewController()
{
    return new SQLiteDatabaseTreeViewController(this);
}

SQLiteTableDetailsTabViewController* SQLiteDocument::createTableTabViewController()
{
    return new SQLiteTableDetailsTabViewController(this);
}

SQLiteDataViewController* SQLiteDocument::createDataViewController()
{
    return new SQLiteDataViewController(this);
}

SQLiteQueryViewController* SQLiteDocument::createQueryViewController()
{
    return new SQLiteQueryViewController(this);
}

SQLiteStuctureViewController* SQLiteDocument::createStructureViewController()
{
    return new SQLiteStuctureViewController(this);
}

void SQLiteDocument::makeWindowControllers()
{
    if (m_window) {
        spdlog::info("AwakeFromNib called. Already loaded though.");
        return;
    }
    spdlog::info("AwakeFromNib");
    auto* window = new SQLiteDocumentWindow;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(displayName() + QStringLiteral("[*]"));
    m_window = window;

    // The controllers have to exist before a tree selection can be handled, and their views before
    // setTabViews puts them into the window in the order schema, data, query, structure. The tab
    // indexes that selectTab is given have to match that order.
    m_databaseTreeViewController = createDatabaseTreeViewController();
    m_dataViewController = createDataViewController();
    m_queryViewController = createQueryViewController();
    m_structureViewController = createStructureViewController();
    m_tableTabViewController = createTableTabViewController();

    window->setTreeView(m_databaseTreeViewController->view());
    m_databaseTreeViewController->setDocument(this);
    m_databaseTreeViewController->setDelegate(this);
    window->leftSplitView()->setMinimumWidth(int(splitViewConstrainMinCoordinate(0.0, 0)));
    window->setTabViews({m_tableTabViewController->view(), m_dataViewController->view(),
                         m_queryViewController->view(), m_structureViewController->view()});

    connectWindowActions();
    applyExecuteShortcut();
    window->setSelectedItem(window->schemaToolbarItem());
    window->tabView()->setCurrentIndex(SQLiteDocumentWindow::SchemaTab);
    window->executeToolbarItem()->setEnabled(false);
    updateUI();

    m_dataViewController->setDocument(this);
    m_structureViewController->setDocument(this);
    m_tableTabViewController->setDocument(this);
    m_queryViewController->setDocument(this);

    setWindow(window);
    VTDispatch::main([this] { windowControllerDidLoadNib(); }, this);
}

void SQLiteDocument::connectWindowActions()
{
    SQLiteDocumentWindow* window = m_window;
    connect(window->schemaToolbarItem(), &QAction::triggered, this, &SQLiteDocument::onSchema);
    connect(window->dataToolbarItem(), &QAction::triggered, this, &SQLiteDocument::onData);
    connect(window->queryToolbarItem(), &QAction::triggered, this, &SQLiteDocument::onQuery);
    connect(window->structureToolbarItem(), &QAction::triggered, this, &SQLiteDocument::onStructure);
    connect(window->executeToolbarItem(), &QAction::triggered, this, &SQLiteDocument::onExecute);

    // Commands are found by the object name of their menu action, the same names validateMenuItem
    // compares. A name the window does not know gives null and is passed over.
    const QList<QPair<QString, void (SQLiteDocument::*)()>> commands{
        {QStringLiteral("saveDocument"), &SQLiteDocument::saveDocument},
        {QStringLiteral("onLoadExtension"), &SQLiteDocument::onLoadExtension},
        {QStringLiteral("onReloadDatabase"), &SQLiteDocument::onReloadDatabase},
        {QStringLiteral("onSchema"), &SQLiteDocument::onSchema},
        {QStringLiteral("onData"), &SQLiteDocument::onData},
        {QStringLiteral("onQuery"), &SQLiteDocument::onQuery},
        {QStringLiteral("onStructure"), &SQLiteDocument::onStructure},
        {QStringLiteral("onHideShowResults"), &SQLiteDocument::onHideShowResults},
        {QStringLiteral("onExecute"), &SQLiteDocument::onExecute},
        {QStringLiteral("onCommentUncomment"), &SQLiteDocument::onCommentUncomment},
        {QStringLiteral("onFormatQuery"), &SQLiteDocument::onFormatQuery},
        {QStringLiteral("onHistory"), &SQLiteDocument::onHistory},
    };
    for (const auto& [action, command] : commands)
        if (QAction* item = window->menuItem(action))
            connect(item, &QAction::triggered, this, command);
    if (QAction* close = window->menuItem(QStringLiteral("performClose")))
        connect(close, &QAction::triggered, window, &QWidget::close);
    for (QMenu* menu : window->menus())
        connect(menu, &QMenu::aboutToShow, this, &SQLiteDocument::validateMenuItems);
}

void SQLiteDocument::applyExecuteShortcut()
{
    QAction* execute = m_window ? m_window->menuItem(QStringLiteral("onExecute")) : nullptr;
    if (!execute)
        return;
    const ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    const QKeySequence key(preferences.queryMenuKeyEquivalent().toUpper());
    // An empty preference removes the shortcut. The access to key[0] below is valid only because
    // an empty sequence has left the method here.
    if (key.isEmpty()) {
        execute->setShortcut(QKeySequence());
        return;
    }
    // The mask drops stored bits that are not modifiers. Modifiers written in the key text are
    // added to the stored ones, so a stored ControlModifier with the text Shift+R gives
    // Ctrl+Shift+R. Only the first key combination of the text is used.
    const auto modifiers = Qt::KeyboardModifiers(int(preferences.queryMenuKeyEquivalentMask()) & Qt::KeyboardModifierMask);
    execute->setShortcut(QKeySequence(QKeyCombination(modifiers | key[0].keyboardModifiers(), key[0].key())));
}

void SQLiteDocument::windowControllerDidLoadNib()
{
    m_isMDB = false;
    if (!filePath().isEmpty() && looksLikeAccess(filePath())) {
        // Access conversion arrives with the data-transfer features; until then the
        // hand-off ends as a cancelled conversion.
        close();
        return;
    }
    if (requiresAccessToParentFolder()) {
        spdlog::info("Need further access");
        failOpening(VTError(ErrorDomain, 11,
                            vtFormat("The folder of “%@” must be writable to open a database that uses a "
                                     "write-ahead log.",
                                     displayName())));
        return;
    }
    initializeDatabase();
}

void SQLiteDocument::initializeDatabase()
{
    spdlog::info("InitializeDatabase entered");
    // This method can run again for the same document, after a version is restored, and must then
    // not register a second observer.
    if (!m_observesPreferences) {
        m_observesPreferences = true;
        VTNotificationCenter::defaultCenter().addObserver(
            ApplicationPreferences::notificationName(),
            [this](const VTNotification&) { applicationPreferencesChanged(); }, nullptr, this);
    }
    // The flag is cleared at once, so a later run takes the other branch and opens the file the
    // document has been saved to.
    if (m_isNewDocument) {
        m_isNewDocument = false;
        auto database = SQLiteConnection::databaseWithPath(newTemporaryDatabasePath());
        database->setDelegate(this);
        if (!database->open()) {
            failOpening(database->lastError());
            return;
        }
        QFile::setPermissions(database->databasePath(), QFile::ReadOwner | QFile::WriteOwner);
        m_tempDatabasePath = database->databasePath();
        m_database = database;
        prepareConnection(*m_database);
    } else {
        if (filePath().isEmpty()) {
            spdlog::info("readFromFileWrapper - fileURL is nil. Unable to open file.");
            return;
        }
        // Asked before openDatabase, because SQLite 3 cannot read the older format and would only
        // report that the file is no database.
        if (looksLikeSQLite2(filePath())) {
            spdlog::info("Is sqlite2 databse. should upgrade it.");
            QMessageBox box(windowForSheet());
            box.setWindowModality(Qt::WindowModal);
            box.setText(QStringLiteral("SQLite 2 Database"));
            box.setInformativeText(QStringLiteral(
                "This database appears to be an SQLite 2 database. In order to use it, it must be converted to "
                "SQLite 3. If you wish to revert to an SQLite 2 database in the future, you may use the 'Export as "
                "SQLite 2' feature. Please ensure you have a backup before upgrading any databases."));
            box.addButton(QStringLiteral("Upgrade"), QMessageBox::AcceptRole);
            box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
            SynchronousSheet::runModalSheetForWindow(&box, windowForSheet());
            // The upgrade arrives with the SQLite 2 features; until then every answer
            // ends the opening as a cancelled upgrade.
            VTDispatch::main([this] { close(); }, this);
            return;
        }
        VTError error;
        if (!openDatabase(&error)) {
            failOpening(error);
            return;
        }
    }
    VTDispatch::main([this] { loadSchemaAfterOpening(); }, this);
    if (m_window)
        m_window->executeToolbarItem()->setEnabled(false);
    m_windowLoaded = true;
    VTDispatch::after(500, [this] { checkExtensions(); }, this);
}

void SQLiteDocument::loadSchemaAfterOpening()
{
    if (isClosed())
        return;
    for (SQLiteDocumentViewController* tab : std::initializer_list<SQLiteDocumentViewController*>{
             m_queryViewController, m_tableTabViewController, m_dataViewController, m_structureViewController})
        if (tab)
            tab->restoredFromVersions();
    VTError error;
    // The steps passed in run at the end of loadSchema, even after a failed load, so the window is
    // brought to the Schema tab with nothing selected in the tree. The error, if set, is shown
    // afterwards.
    loadSchema(&error, [this] {
        onSchema();
        if (m_databaseTreeViewController)
            m_databaseTreeViewController->deselectAll();
        updateUI();
        m_databaseWatchResetTimer->start();
    });
    if (error.isSet())
        showAlert(error.localizedDescription(), QString(), true);
}

// Closes the present connection before the new copy is made. When that copy fails, the fields
// still refer to the closed connection and its files; initializeDatabase then ends the document
// through failOpening, whose close() removes them.
bool SQLiteDocument::openDatabase(VTError* error)
{
    const QString previousCopy = m_tempDatabasePath;
    if (const std::shared_ptr<SQLiteConnection> previous = m_database) {
        previous->setDelegate(nullptr);
        previous->close();
    }
    const WorkingCopy copy = openWorkingCopy(filePath(), error);
    if (!copy.database)
        return false;
    installDatabase(copy);
    // The earlier copy goes once the new one is open.
    if (!previousCopy.isEmpty() && previousCopy != copy.path)
        removeDatabaseFiles(previousCopy);
    return true;
}

// Works from its arguments alone, which lets continueReload run it away from the main thread. On
// failure the result has a null database and the files already copied have been removed; on
// success the caller takes over the connection and has to delete the files at the returned path
// when done.
SQLiteDocument::WorkingCopy SQLiteDocument::openWorkingCopy(const QString& source, VTError* error)
{
    const QString target = newTemporaryDatabasePath();
    spdlog::info("Temp database is: {}", target.toStdString());
    spdlog::info("Want to copy from source: {} to dest: {}", source.toStdString(), target.toStdString());
    // The main file must copy; a working copy that is not the user's data must never be
    // opened in its place (a later save would overwrite the file with it).
    if (!isRegularFile(source)) {
        VTError::assign(error, VTError(ErrorDomain, 12, vtFormat("The file “%@” could not be found.", QFileInfo(source).fileName())));
        return {};
    }
    if (!copyPrivately(source, target, error))
        return {};
    // Committed changes may so far stand only in the write-ahead log, so copying the main file
    // alone could lose them. A missing companion is normal and skipped; one that fails to copy
    // ends the opening.
    for (const QString& suffix : companionSuffixes()) {
        if (isRegularFile(source + suffix) && !copyPrivately(source + suffix, target + suffix, error)) {
            removeDatabaseFiles(target);
            return {};
        }
    }

    auto database = SQLiteConnection::databaseWithPath(target);
    if (!database->open()) {
        VTError::assign(error, database->lastError());
        removeDatabaseFiles(target);
        return {};
    }
    // Reading the schema is the first real use of the file: a file that is no database
    // fails here rather than later in a view.
    auto probe = database->executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    // The query returns one row for a readable database, even one without tables, where the count
    // is 0; no cursor or no row means that the file could not be read.
    const bool readable = probe && probe->next();
    probe.reset();
    if (!readable) {
        VTError::assign(error, database->lastError());
        database->close();
        removeDatabaseFiles(target);
        return {};
    }
    spdlog::info("Temp database path is: {}", target.toStdString());
    return {database, target};
}

// Takes over a connection from openWorkingCopy, which has no delegate yet. Path and connection are
// set together, since saving checkpoints m_database and then reads the file at m_tempDatabasePath.
void SQLiteDocument::installDatabase(const WorkingCopy& copy)
{
    m_tempDatabasePath = copy.path;
    m_database = copy.database;
    m_database->setDelegate(this);
    enableForeignKeysIfRequired();
    prepareConnection(*m_database);
}

void SQLiteDocument::enableForeignKeysIfRequired()
{
    if (!m_database || !ApplicationPreferences::sharedInstance().enforceForeignKeys())
        return;
    VTError error;
    if (m_database->executeBatch(QStringLiteral("PRAGMA foreign_keys = ON"), &error))
        spdlog::info("Foreign key enforcement has been enabled.");
}

// True when the folder is not both readable and writable and the database uses a write-ahead log
// or does not tell its journal mode. The cheap tests come first: folder rights, then a log file
// beside the database, then the journal mode itself.
bool SQLiteDocument::requiresAccessToParentFolder() const
{
    if (m_isMDB || filePath().isEmpty())
        return false;
    const QFileInfo folder(QFileInfo(filePath()).absolutePath());
    spdlog::info("requiresAccessToParentFolder - checking access for {}", folder.absoluteFilePath().toStdString());
    if (folder.isReadable() && folder.isWritable()) {
        spdlog::info("requiresAccessToParentFolder - We have access to {}", folder.absoluteFilePath().toStdString());
        return false;
    }
    if (isRegularFile(filePath() + QStringLiteral("-wal")))
        return true;
    // A missing log file does not rule out write-ahead mode: the mode is stored in the database,
    // and the log can be gone after a clean close. So the database itself is asked.
    auto probe = SQLiteConnection::databaseWithPath(filePath());
    if (!probe->open())
        return false;
    auto cursor = probe->executeQuery(QStringLiteral("PRAGMA journal_mode"));
    if (!cursor) {
        spdlog::info("Unable to request journal mode. Going to request additional access.");
        return true;
    }
    while (cursor->next()) {
        if (cursor->value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
            spdlog::info("Journal mode is wal. Requesting access to parent folder.");
            return true;
        }
    }
    return false;
}

// Moves the changes from the write-ahead log into the main file of the working copy, which the
// callers then read as plain bytes. They hold the execution claim before calling and keep it until
// the file is read; a statement in between could change it halfway.
bool SQLiteDocument::commitSQLiteData(VTError* error)
{
    if (!m_database || !m_database->isOpen())
        return fail(error, 20, QStringLiteral("The database is not open."));
    // TRUNCATE leaves no frame behind: the main file alone is the whole database.
    VTError failure;
    const bool checkpointed = m_database->checkpoint(&failure);
    spdlog::info("{}", vtFormat("Checkpoint is: %d", checkpointed ? 0 : int(failure.code())).toStdString());
    if (!checkpointed) {
        VTError::assign(error, VTError(ErrorDomain, 25,
                                       vtFormat("The database could not be saved because its changes could not be "
                                                "gathered: %@",
                                                failure.localizedDescription())));
        return false;
    }
    return true;
}

// Stops at the first companion that cannot be removed and reports it. A log left beside a new main
// file would be found by name at the next opening, though it belongs to other content.
bool SQLiteDocument::removeSQLiteWalFiles(const QString& path, VTError* error)
{
    for (const QString& suffix : companionSuffixes()) {
        const QString companion = path + suffix;
        if (QFileInfo::exists(companion) && !QFile::remove(companion))
            return fail(error, 26, vtFormat("The old file “%@” could not be removed.", QFileInfo(companion).fileName()));
    }
    return true;
}

QByteArray SQLiteDocument::dataOfType(const QString&, VTError* error)
{
    if (!m_database || !m_database->tryClaimExecution()) {
        fail(error, 22, QStringLiteral("The database is busy. Save again when the running statement has finished."));
        return {};
    }
    ConnectionClaim claim(*m_database);
    if (!commitSQLiteData(error))
        return {};
    QFile file(m_tempDatabasePath);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, 23, vtFormat("The file “%@” could not be read: %@", QFileInfo(m_tempDatabasePath).fileName(), file.errorString()));
        return {};
    }
    return file.readAll();
}

// Order matters: claim the connection, move the log into the main file, copy, keep a version, and
// only after the claim is released remove old companions beside the target. If that last step
// fails the method returns false, although the new content is already in place.
bool SQLiteDocument::writeToURL(const QString& path, const QString&, VTError* error)
{
    spdlog::info("{}", vtFormat("Saving database: %@. Temp path is: %@.", path, m_tempDatabasePath).toStdString());
    if (!m_database || !m_database->isOpen() || m_tempDatabasePath.isEmpty())
        return fail(error, 20, QStringLiteral("The database is not open."));
    if (m_isMDB && looksLikeAccess(path))
        return fail(error, 21, vtFormat("The converted database cannot be saved over the Access file “%@”.",
                                        QFileInfo(path).fileName()));
    {
        // No statement may change the copy between the checkpoint and the end of the copy.
        if (!m_database->tryClaimExecution())
            return fail(error, 22, QStringLiteral("The database is busy. Save again when the running statement has finished."));
        ConnectionClaim claim(*m_database);
        if (!commitSQLiteData(error))
            return false;
        if (!copyAtomically(m_tempDatabasePath, path, error))
            return false;
        // Each save is kept privately so that it can be restored later; losing a
        // snapshot does not undo the save.
        const QString snapshot = newTemporaryDatabasePath();
        VTError snapshotError;
        if (copyAtomically(m_tempDatabasePath, snapshot, &snapshotError)) {
            QFile::setPermissions(snapshot, QFile::ReadOwner | QFile::WriteOwner);
            m_versions.append({QDateTime::currentDateTimeUtc(), snapshot});
        } else {
            spdlog::error("Keeping a version failed: {}", snapshotError.localizedDescription().toStdString());
        }
    }
    // The companions beside the target belong to the file that was just replaced.
    if (!removeSQLiteWalFiles(path, error))
        return false;
    return true;
}

bool SQLiteDocument::save(VTError* error)
{
    // A converted database is not saved over its Access file, so the user picks a new path. An
    // empty path means that the user backed out, which returns false without setting an error.
    if (m_isMDB && looksLikeAccess(filePath())) {
        const QString path = askForSavePath();
        if (path.isEmpty())
            return false;
        return saveAs(path, error);
    }
    return VTDocument::save(error);
}

void SQLiteDocument::updateChangeCount(ChangeType change)
{
    VTDocument::updateChangeCount(change);
}

void SQLiteDocument::updateChangeCountForced(ChangeType change)
{
    VTDocument::updateChangeCount(change);
}

// A statement may have created, altered or dropped tables, so the document is marked as changed
// and the whole schema is read again, instead of the tree only being redrawn.
void SQLiteDocument::queryDidChangeDatabase()
{
    updateChangeCountForced(ChangeDone);
    reloadSchema(false);
}

bool SQLiteDocument::isQueryFirstResponder() const
{
    return m_queryEditor && m_queryEditor->hasFocus();
}

// Puts a kept version back as the document's file and opens it anew. The working copy is replaced,
// so unsaved changes are lost, while the list of versions stays and other entries can still be
// restored. Valid indexes run from 0 to the number of versions minus one.
bool SQLiteDocument::restoreVersion(qsizetype index, VTError* error)
{
    if (index < 0 || index >= m_versions.size())
        return fail(error, 27, QStringLiteral("The version could not be found."));
    if (filePath().isEmpty())
        return fail(error, 20, QStringLiteral("The document has no file yet."));
    if (!copyAtomically(m_versions.at(index).path, filePath(), error))
        return false;
    if (!removeSQLiteWalFiles(filePath(), error))
        return false;
    if (!readFromURL(filePath(), fileType(), error))
        return false;
    VTDocument::updateChangeCount(ChangeCleared);
    return true;
}

void SQLiteDocument::removeVersionFiles()
{
    for (const Version& version : std::as_const(m_versions))
        removeDatabaseFiles(version.path);
    m_versions.clear();
}

// Polls: ready runs every intervalMs, the first time after one full interval, and then runs once
// when ready first returns true. There is no time limit; waiting also ends when the document is
// closed or destroyed, since the timer is its child. In that case then does not run, so cleaning
// up must not depend on it.
void SQLiteDocument::whenReady(std::function<bool()> ready, std::function<void()> then, int intervalMs)
{
    auto* timer = new QTimer(this);
    timer->setInterval(intervalMs);
    connect(timer, &QTimer::timeout, this, [this, timer, ready = std::move(ready), then = std::move(then)] {
        if (isClosed()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (!ready())
            return;
        // The timer is stopped before then runs, so that an event loop inside it cannot start a
        // second round. It is deleted later and not at once, because the function running now
        // belongs to its connection.
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start();
}

void SQLiteDocument::checkExtensions()
{
    if (VTUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("DoNotAskForFileAssociation")))
        return;
    // Without xdg-mime the answer could not be acted on: the question is never asked.
    if (!ExtensionHandler::isAvailable())
        return;
    QPointer<SQLiteDocument> self(this);
    // The system is asked in the background; self is looked at only after the return to the main
    // thread, where the document cannot vanish in the middle.
    VTDispatch::global([self] {
        if (ExtensionHandler::isApplicationTheDefaultHandler())
            return;
        VTDispatch::main([self] {
            if (self && !self->isClosed())
                self->showDefaultApplicationPrompt();
        });
    });
}

void SQLiteDocument::showDefaultApplicationPrompt()
{
    whenReady(
        [this] {
            QWidget* window = windowForSheet();
            if (!window || !window->isVisible())
                return false;
            // Another sheet (an opening question or error) goes first.
            for (QDialog* dialog : window->findChildren<QDialog*>())
                if (dialog->isVisible())
                    return false;
            return true;
        },
        [this] {
            QPointer<SQLiteDocument> self(this);
            Blocks::showSheetModalForWindow(
                windowForSheet(), QStringLiteral("File Default"),
                vtFormat("%@ is currently not the default Application for handling SQLite files. Would you like us "
                         "to automatically configure it to be?",
                         AppDelegate::appTitle()),
                QMessageBox::Warning, QString(),
                {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("No - Do not ask again")},
                [self](qint64 index) {
                    // The buttons are numbered from 0, while defaultAlertDidEnd expects codes
                    // counted from AlertFirstButtonReturn: Yes, No and the last button become that
                    // value plus 0, 1 and 2.
                    if (self)
                        self->defaultAlertDidEnd(Blocks::AlertFirstButtonReturn + index);
                },
                nullptr);
        });
}

// Plus 0 makes the application the default in the background, plus 2 stores the wish not to be
// asked again. A plain No matches neither, so the question can return when a database is next
// opened.
void SQLiteDocument::defaultAlertDidEnd(qint64 returnCode)
{
    if (returnCode == Blocks::AlertFirstButtonReturn)
        VTDispatch::global([] { ExtensionHandler::setDefault(); });
    else if (returnCode == Blocks::AlertFirstButtonReturn + 2)
        VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
}

void SQLiteDocument::onLoadExtension()
{
    VTDispatch::main(
        [this] {
            auto* panel = new QFileDialog(windowForSheet(), QStringLiteral("Load Extension"));
            panel->setFileMode(QFileDialog::ExistingFile);
            panel->setAttribute(Qt::WA_DeleteOnClose);
            panel->setWindowModality(windowForSheet() ? Qt::WindowModal : Qt::ApplicationModal);
            QPointer<SQLiteDocument> self(this);
            connect(panel, &QFileDialog::finished, this, [self, panel](int result) {
                if (!self || result != QDialog::Accepted || panel->selectedFiles().isEmpty())
                    return;
                self->loadExtension(panel->selectedFiles().constFirst());
            });
            panel->open();
        },
        this);
}

// Waits until no statement runs, because the connection can refuse an extension as busy. A missing
// database also counts as ready, so that the user gets an error instead of an endless wait.
void SQLiteDocument::loadExtension(const QString& path)
{
    whenReady([this] { return !m_database || !m_database->isExecutingStatement(); },
              [this, path] {
                  if (!m_database) {
                      showAlert(QStringLiteral("Extension failed to load"),
                                QStringLiteral("The database is not open."), true);
                      return;
                  }
                  VTError error;
                  if (!m_database->loadExtension(path, &error)) {
                      // A statement started between the test and the load: wait again.
                      if (error.code() == SQLiteConnection::ResultBusy && m_database->isExecutingStatement()) {
                          loadExtension(path);
                          return;
                      }
                      showAlert(QStringLiteral("Extension failed to load"),
                                vtFormat("%@", error.localizedDescription()), true);
                      return;
                  }
                  reloadSchema(false);
                  showAlert(QStringLiteral("Extension loaded"), QStringLiteral("The specfied extension has been loaded."),
                            false);
              });
}

void SQLiteDocument::showAlert(const QString& message, const QString& informativeText, bool warning)
{
    Blocks::showSheetModalForWindow(windowForSheet(), message, informativeText,
                                    warning ? QMessageBox::Warning : QMessageBox::Information, QString(),
                                    {QStringLiteral("OK")}, nullptr, nullptr);
}

// Call it only after the connection is closed. The path is kept, so the destructor may come here
// again after close(); deleting files that are already gone has no effect.
void SQLiteDocument::removeTemporaryDatabaseFiles()
{
    if (m_tempDatabasePath.isEmpty() || m_isMDB)
        return;
    removeDatabaseFiles(m_tempDatabasePath);
}

// Ends running work before its connection goes: the query tab's statement, the row counts, then
// both timers. The delegate is cleared so that closing does not call back into the document, the
// files are deleted only after the connection has let go of them, and the base class is closed
// last.
void SQLiteDocument::close()
{
    spdlog::info("Close");
    // A statement the query tab still runs must end before the database closes.
    if (m_queryViewController)
        m_queryViewController->close();
    cancelRowCounts();
    m_toggleResultsTimer->stop();
    m_databaseWatchResetTimer->stop();
    if (m_database) {
        m_database->setDelegate(nullptr);
        m_database->close();
    }
    removeTemporaryDatabaseFiles();
    removeVersionFiles();
    VTDocument::close();
}

// Ends a failed opening. The signal goes out first, with the same text the user sees; with a
// window the document closes only after the message is dismissed, without one it closes at once.
void SQLiteDocument::failOpening(const VTError& error)
{
    const QString message = error.localizedDescription().isEmpty() ? QStringLiteral("The database could not be opened.")
                                                                  : error.localizedDescription();
    spdlog::error("Opening {} failed: {}", filePath().toStdString(), message.toStdString());
    emit openingFailed(message);
    if (QWidget* window = windowForSheet()) {
        auto* box = new QMessageBox(QMessageBox::Warning, AppDelegate::appTitle(), message, QMessageBox::Ok, window);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<SQLiteDocument> self(this);
        connect(box, &QMessageBox::finished, this, [self] {
            if (self)
                self->close();
        });
        box->open();
        return;
    }
    close();
}

// 48 bytes are enough for the 33 characters compared. An SQLite 3 file starts with different text,
// and an unreadable file answers false, which leaves the error to the normal opening.
bool SQLiteDocument::looksLikeSQLite2(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(48).startsWith("** This file contains an SQLite 2");
}

// The mark is 15 characters long and starts at offset 4. A file shorter than 19 bytes yields a
// shorter piece and therefore does not match.
bool SQLiteDocument::looksLikeAccess(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(32);
    return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

// Schema loading ---------------------------------------------------------------------

bool SQLiteDocument::loadSchema(VTError* error, const std::function<void()>& finished)
{
    // The steps below run in one go: read the tables, start counting, fill the tree, publish the
    // name lists, hand the document to the tabs, then signal. A failed read takes the same path
    // with whatever tables were returned, so tree and lists do not keep the content of the load
    // before.
    VT_ASSERT_MAIN_THREAD();
    VT_ASSERT(error != nullptr, "loadSchema needs an error location.");
    // Counts of the previous load would only compete with the reading for the connection:
    // cancel them and give their statement a moment to let go of it.
    cancelRowCounts();
    // Waits at most 200 times 5 ms, that is one second, and only while the count queue still has
    // work; once it is empty, a statement of somebody else is not waited for. The main thread
    // stands still meanwhile.
    for (int wait = 0; wait < 200 && m_database && m_database->isExecutingStatement() && m_rowCountQueue &&
                       m_rowCountQueue->hasWork();
         ++wait)
        QThread::msleep(5);

    MachTimer stopwatch;
    QList<std::shared_ptr<SQLiteTable>> systemTables;
    QList<std::shared_ptr<SQLiteTable>> tables;
    if (m_database)
        tables = SQLTableManager::tablesForDatabase(m_database.get(), &systemTables, error);
    else
        VTError::assign(error, VTError(ErrorDomain, 20, QStringLiteral("The database is not open.")));
    spdlog::info("{}", vtFormat("loadSchema took: %@.", Veltrano::stringFromSeconds(stopwatch.elapsedSeconds(), true))
                           .toStdString());
    // The reader's figure is no count: a table shows a count once it has been counted.
    for (const auto& table : std::as_const(tables))
        table->setRowCount(std::nullopt);

    if (VTUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("AllowFeedback"))) {
        const QVariantMap details{
            {QStringLiteral("schema"), m_database ? generateDatabaseSchema(*m_database) : QString()},
            {QStringLiteral("error"), error->isSet() ? QVariant(error->localizedDescription()) : QVariant()},
        };
        VTDispatch::global([details] { sendSchema(details); });
    }

    // Views are told apart only for the tree; counting and the name lists use the undivided list,
    // so a view is counted and listed like a table.
    QList<std::shared_ptr<SQLiteTable>> plainTables;
    QList<std::shared_ptr<SQLiteTable>> views;
    for (const auto& table : std::as_const(tables))
        (table->isView() ? views : plainTables) << table;
    // Counting starts before the tree shows the tables, so that it shows them as being
    // counted from the first moment.
    loadRowCounts(tables);
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->setTables(plainTables, views, systemTables);

    // The new schema is built completely in a separate object and then swapped in under the lock.
    // A reader on another thread thus sees either the old set of tables and names or the new one,
    // and the lock is held only for the assignment.
    auto loaded = std::make_shared<Schema>();
    loaded->tables = tables;
    QStringList tableNames;
    QStringList columnNames;
    for (const auto& table : std::as_const(tables)) {
        tableNames << table->name();
        for (const auto& column : table->columns())
            columnNames << column->name();
    }
    loaded->tableNames = sortedNameSet(tableNames);
    loaded->columnNames = sortedNameSet(columnNames);
    {
        QMutexLocker locker(&m_schemaMutex);
        m_schema = loaded;
    }

    for (SQLiteDocumentViewController* tab : std::initializer_list<SQLiteDocumentViewController*>{
             m_tableTabViewController, m_queryViewController, m_dataViewController, m_structureViewController})
        if (tab)
            tab->setDocument(this);

    emit schemaLoaded();
    if (finished)
        finished();
    return !error->isSet();
}

void SQLiteDocument::reloadSchema(bool treeOnly)
{
    VT_ASSERT_MAIN_THREAD();
    if (treeOnly) {
        refreshTree();
        return;
    }
    refreshTree([this] {
        VTError error;
        loadSchema(&error);
    });
}

// The step called between may replace the tree's content; without a tree it still runs, so a
// schema load does not depend on the window. The scroll position is restored last, so it has the
// final word if restoring the selection moves the view.
void SQLiteDocument::refreshTree(const std::function<void()>& between)
{
    if (!m_databaseTreeViewController) {
        if (between)
            between();
        return;
    }
    m_databaseTreeViewController->storeScrollPosition();
    m_databaseTreeViewController->storeSelection();
    if (between)
        between();
    m_databaseTreeViewController->reloadData();
    m_databaseTreeViewController->restoreSelection();
    m_databaseTreeViewController->restoreScrollPosition();
}

// loadRowCounts looks up the lower-case result of virtualTableModule in this set, so a new entry
// has to be in lower case too.
const QSet<QString>& SQLiteDocument::countableVirtualTableModules()
{
    // SQLite's own full-text and spatial modules and the application's CSV module.
    static const QSet<QString> modules{
        QStringLiteral("fts3"),  QStringLiteral("fts4"),      QStringLiteral("fts4aux"),
        QStringLiteral("fts5"),  QStringLiteral("fts5vocab"), QStringLiteral("rtree"),
        QStringLiteral("rtree_i32"), QStringLiteral("geopoly"), QStringLiteral("csvfile"),
    };
    return modules;
}

// The queue needs the same lock to release its cursor, so the interrupt hits the count it was
// meant for. Clearing the pending set means that no table is shown as being counted any more,
// though the old round may still be winding down; its block keeps the round object alive until
// then.
void SQLiteDocument::cancelRowCounts()
{
    if (m_rowCountRun) {
        std::lock_guard lock(m_rowCountRun->mutex);
        m_rowCountRun->cancelled = true;
        // A count of a large table can take seconds: stop it rather than let the schema
        // load or the close that cancels the round find the connection in use.
        if (m_rowCountRun->countingOn)
            m_rowCountRun->countingOn->interrupt();
    }
    m_rowCountRun.reset();
    m_pendingRowCounts.clear();
}

// Starts a new round for the given tables and cancels the one before. Names and statements are
// prepared here, the queue runs one COUNT after another, and each result returns on its own to
// rowCountArrived, so the first tables can show their number while later ones are still being
// counted.
void SQLiteDocument::loadRowCounts(const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    VT_ASSERT_MAIN_THREAD();
    cancelRowCounts();
    auto run = std::make_shared<RowCountRun>();
    run->document = this;
    m_rowCountRun = run;

    // Everything the queue needs is taken here: the models and the preferences belong
    // to the main thread.
    struct Entry
    {
        std::shared_ptr<SQLiteTable> table;
        QString name;
        QString statement;
        QString unknownModule;
    };
    QList<Entry> entries;
    QStringList names;
    for (const auto& table : tables) {
        const QString module = virtualTableModule(*table);
        const bool countable = table->virtualModDetails().isEmpty() || countableVirtualTableModules().contains(module);
        entries.append({table, table->name(), vtFormat("SELECT COUNT(*) FROM %@", table->nameForQuery()),
                        countable ? QString() : module});
        names << table->name();
    }
    // With counting switched off no table is marked as pending, and the queued block returns right
    // after its log line.
    const bool enabled = ApplicationPreferences::sharedInstance().enableTableRowCounts();
    if (enabled)
        for (const auto& table : tables)
            m_pendingRowCounts.insert(table.get());
    const std::shared_ptr<SQLiteConnection> database = m_database;

    // Rounds run one after another on the document's own queue: a cancelled round ends
    // before the next one starts, so two rounds never race for the connection.
    if (!m_rowCountQueue)
        m_rowCountQueue = std::make_unique<VTDispatchQueue>(QStringLiteral("com.veltrano.tabulo.rowcounts"));
    m_rowCountQueue->async([run, database, entries, names, enabled] {
        spdlog::info("{}", vtFormat("Want to load row counts for tables %@.", QVariant(names)).toStdString());
        if (!enabled || !database)
            return;
        for (const Entry& entry : entries) {
            if (run->cancelled)
                return;
            // Empty means unknown, which is not the same as the 0 of an empty table.
            std::optional<qint64> count;
            if (!entry.unknownModule.isNull()) {
                spdlog::info("{}", vtFormat("Rows of %@ are not counted: its module %@ is not a known one.",
                                            entry.name, entry.unknownModule)
                                       .toStdString());
            } else {
                // The connection refuses a statement while another one is starting: wait
                // a little for such a neighbour, never long.
                VTError failure;
                // Up to 100 attempts with pauses of 20 ms give a table about two seconds to find
                // the connection free; after that its count stays unknown and the next table has
                // its turn.
                for (int attempt = 0; attempt < 100 && !run->cancelled; ++attempt) {
                    if (database->isExecutingStatement()) {
                        QThread::msleep(20);
                        continue;
                    }
                    std::unique_ptr<SQLiteResultCursor> cursor = database->executeQuery(entry.statement);
                    if (cursor) {
                        {
                            // The cursor holds the connection from here: only now may a
                            // cancel interrupt it.
                            std::lock_guard lock(run->mutex);
                            // A cancel that came between the start of the query and the lock found
                            // nothing to interrupt, so it is noticed here. Returning releases the
                            // cursor.
                            if (run->cancelled)
                                return;
                            run->countingOn = database.get();
                        }
                        // This step does the real counting and can take long, so the lock is not
                        // held during it; otherwise a cancel would have to wait for the very
                        // statement it wants to stop.
                        if (cursor->next())
                            count = cursor->value(0).toLongLong();
                        else
                            failure = cursor->stepError().isSet() ? cursor->stepError() : database->lastError();
                        // Cursor and pointer are cleared under one lock: if the cursor went first
                        // without it, a cancel could interrupt the next statement on the
                        // connection, which may not be a count.
                        std::lock_guard lock(run->mutex);
                        cursor.reset();
                        run->countingOn = nullptr;
                        break;
                    }
                    failure = database->lastError();
                    // Refused because another statement held the connection (or the
                    // file was locked): try again shortly. Anything else is final.
                    if (failure.code() != SQLiteConnection::ResultBusy)
                        break;
                    QThread::msleep(20);
                }
                if (!count)
                    spdlog::info("{}", vtFormat("Failed to get a count(*) result set for table %@. Error: %@",
                                                entry.name, failure.localizedDescription())
                                           .toStdString());
            }
            // The result is checked again on the main thread: a count that was already on its way
            // when the round was cancelled is dropped here.
            VTDispatch::main([run, table = entry.table, count] {
                if (!run->cancelled && run->document)
                    run->document->rowCountArrived(table, count);
            });
        }
    });
}

// An empty count also ends the pending state, so a table that could not be counted does not look
// as if it were still being counted.
void SQLiteDocument::rowCountArrived(const std::shared_ptr<SQLiteTable>& table, std::optional<qint64> count)
{
    table->setRowCount(count);
    m_pendingRowCounts.remove(table.get());
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->rowCountChanged(table.get());
    emit rowCountLoaded(table->name());
}

bool SQLiteDocument::isCountingRows(const SQLiteTable* table) const
{
    return m_pendingRowCounts.contains(table);
}

// Name lookups -----------------------------------------------------------------------

std::shared_ptr<const SQLiteDocument::Schema> SQLiteDocument::schema() const
{
    // The result is a shared snapshot and never null: before the first load it is an empty schema.
    // The caller may go on reading it without the lock, since a later load puts a new object in
    // place and leaves this one alone.
    QMutexLocker locker(&m_schemaMutex);
    static const auto empty = std::make_shared<const Schema>();
    return m_schema ? m_schema : empty;
}

QList<std::shared_ptr<SQLiteTable>> SQLiteDocument::tables() const
{
    return schema()->tables;
}

void SQLiteDocument::setTables(const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    // Changes a copy, because readers may still hold the present schema; the sorted name lists are
    // carried over as they are. schema() takes the same lock, so it has to be called before the
    // lock is taken here.
    auto replaced = std::make_shared<Schema>(*schema());
    replaced->tables = tables;
    QMutexLocker locker(&m_schemaMutex);
    m_schema = replaced;
}

QStringList SQLiteDocument::internalTableNames() const
{
    return schema()->tableNames;
}

QStringList SQLiteDocument::internalColumnNames() const
{
    return schema()->columnNames;
}

// Compares without regard to case, so Users finds users. Returns null when no loaded table or view
// has that name.
std::shared_ptr<SQLiteTable> SQLiteDocument::tableFromTableName(const QString& name) const
{
    for (const auto& table : schema()->tables)
        if (table->name().compare(name, Qt::CaseInsensitive) == 0)
            return table;
    return nullptr;
}

QStringList SQLiteDocument::tableAndViewNames() const
{
    QStringList names;
    for (const auto& table : schema()->tables)
        names << table->name();
    return names;
}

// Lists each table followed by its columns and drops exact repeats: a with id and name, then b
// with id, gives a, id, name, b.
QStringList SQLiteDocument::generateKeywords() const
{
    QStringList keywords;
    const auto add = [&keywords](const QString& name) {
        if (!keywords.contains(name))
            keywords << name;
    };
    for (const auto& table : schema()->tables) {
        add(table->name());
        for (const auto& column : table->columns())
            add(column->name());
    }
    return keywords;
}

// The query asks for tables and views in its first half and for the rest, such as indexes and
// triggers, in its second. Each statement ends with a semicolon and a line break; a failed query
// gives an empty string.
QString SQLiteDocument::generateDatabaseSchema(SQLiteConnection& database)
{
    QString text;
    std::unique_ptr<SQLiteResultCursor> cursor = database.executeQuery(QStringLiteral(
        "SELECT sql FROM sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite_%' UNION ALL SELECT "
        "sql FROM sqlite_master WHERE type NOT IN ('table','view') AND name NOT LIKE 'sqlite_%'"));
    while (cursor && cursor->next())
        text += vtFormat("%@;\r\n", cursor->value(0).toString());
    return text;
}

QStringList SQLiteDocument::sqliteTableNames()
{
    return internalTableNames();
}

QStringList SQLiteDocument::sqliteColumnNames()
{
    return internalColumnNames();
}

QStringList SQLiteDocument::sqliteColumnsInTable(const QString& tableName)
{
    const std::shared_ptr<SQLiteTable> table = tableFromTableName(tableName);
    if (!table)
        return {};
    QStringList names;
    for (const auto& column : table->columns())
        names << column->name();
    return plainSortedNameSet(names);
}

// The names come back sorted and not in key order: PRIMARY KEY (b, a) gives a, b. An unknown table
// gives an empty list.
QStringList SQLiteDocument::sqlitePrimaryKeyColumnsInTable(const QString& tableName)
{
    const std::shared_ptr<SQLiteTable> table = tableFromTableName(tableName);
    if (!table)
        return {};
    QStringList names;
    for (const auto& column : table->columns())
        if (column->isPrimaryKey())
            names << column->name();
    return plainSortedNameSet(names);
}

QList<std::shared_ptr<SQLiteTable>> SQLiteDocument::sqliteTables()
{
    return tables();
}

// The details get the document's live connection itself. A document that has not been saved yet
// has no path, so its URL is empty.
std::shared_ptr<SQLiteDatabaseConnectionDetails> SQLiteDocument::databaseConnectionDetails()
{
    const QUrl url = filePath().isEmpty() ? QUrl() : QUrl::fromLocalFile(filePath());
    auto details = std::make_shared<SQLiteDatabaseConnectionDetails>(url, m_database);
    details->setDelegate(this);
    return details;
}

bool SQLiteDocument::isAutocompleteEnabled() const
{
    return ApplicationPreferences::sharedInstance().enableAutocomplete();
}

bool SQLiteDocument::shouldInsertClosingBracketsAndQuotes() const
{
    return ApplicationPreferences::sharedInstance().enableAutoBracketsAndQuotes();
}

// Which preference changed is not looked at, so the shortcut, the schema with its row counts, and
// the foreign key setting are all applied again.
void SQLiteDocument::applicationPreferencesChanged()
{
    if (isClosed())
        return;
    applyExecuteShortcut();
    reloadSchema(false);
    enableForeignKeysIfRequired();
}

// Schema feedback --------------------------------------------------------------------

QString SQLiteDocument::sha1(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QByteArray SQLiteDocument::schemaFeedbackPayload(const QVariantMap& details)
{
    const QString schemaText = details.value(QStringLiteral("schema")).toString();
    QJsonObject payload;
    const QVariant error = details.value(QStringLiteral("error"));
    // loadSchema passes an invalid value when there was no error; the key is then left out and not
    // written as an empty string.
    if (error.typeId() == QMetaType::QString && !error.toString().isEmpty())
        payload.insert(QStringLiteral("error"), error.toString());
    payload.insert(QStringLiteral("schema"), schemaText);
    payload.insert(QStringLiteral("hash"), sha1(schemaText));
    payload.insert(QStringLiteral("noteToUser"),
                   QStringLiteral("Schema details are sent to our server so that we can verify compatibility. No data "
                                  "from the database is sent. You may disable sending schema details by unchecking: "
                                  "'File' -> 'Send Feedback' from the main menu."));
    payload.insert(QStringLiteral("version"),
                   vtFormat("%@ - %@", AppDelegate::bundleIdentifier(), AppDelegate::bundleVersion()));
    return QJsonDocument(payload).toJson(QJsonDocument::Indented);
}

bool SQLiteDocument::sendSchema(const QVariantMap& details)
{
    // exchange sets the flag and returns its earlier value in one step, so of several threads only
    // one gets past. The flag is static and not reset: one schema is handled per run of the
    // program, and later calls return false.
    static std::atomic<bool> claimed{false};
    if (claimed.exchange(true))
        return false;
    // The program links no network client: the feedback stays in the local log, as a
    // hash and a size, never the schema text itself.
    const QByteArray body = schemaFeedbackPayload(details);
    const QString schema = details.value(QStringLiteral("schema")).toString();
    const QString endpoint = VTUserDefaults::standardUserDefaults().stringForKey(FeedbackEndpointKey).trimmed();
    spdlog::info("Schema feedback kept local (schema {}, {} bytes of payload{}{}).", sha1(schema).toStdString(),
                 body.size(), endpoint.isEmpty() ? "" : "; not sent to ", endpoint.toStdString());
    return true;
}

// Reloading --------------------------------------------------------------------------

void SQLiteDocument::onReloadDatabase()
{
    reloadDatabase();
}

void SQLiteDocument::reloadDatabase()
{
    VT_ASSERT_MAIN_THREAD();
    // One reload at a time: the flag stays set over the wait and the background work, and is
    // cleared when continueReload gives up or when endProgress runs in finishReload.
    if (m_isReloading) {
        spdlog::info("Already reloading database. Cannot start process again.");
        return;
    }
    m_isReloading = true;
    spdlog::info("{}", vtFormat("I want to reload the database. Has changes: %d", int(isDocumentEdited())).toStdString());
    const auto idle = [this] { return !m_database || !m_database->isBusy(); };
    // whenReady would wait a full interval before its first look, so an idle database is handled
    // right away; a busy one is looked at once a second.
    if (idle()) {
        continueReload();
        return;
    }
    whenReady(
        [this, idle] {
            if (idle())
                return true;
            spdlog::info("Waiting for database to finish loading.");
            return false;
        },
        [this] { continueReload(); }, 1000);
}

void SQLiteDocument::continueReload()
{
    // Asked only now, since a statement that was running during the wait may have changed the
    // database. Reloading would throw unsaved changes away, so it is given up.
    if (isDocumentEdited()) {
        spdlog::info("I have unsaved chagned. Not loading the database.");
        m_isReloading = false;
        return;
    }
    auto* progress = new ProgressWindowController;
    m_progressWindowController = progress;
    progress->setLabelString(QStringLiteral("Reloading Database"));
    if (QWidget* window = windowForSheet())
        progress->beginSheetModalForWindow(window, nullptr);
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->storeSelection();

    cancelRowCounts();
    const std::shared_ptr<SQLiteConnection> previous = m_database;
    // The delegate is cleared here, before the connection is closed in the background, so that
    // closing does not call the document from another thread.
    if (previous)
        previous->setDelegate(nullptr);
    const QString previousCopy = m_tempDatabasePath;
    const QString source = filePath();
    // Read on the main thread only: the work below may outlive the document.
    const auto self = std::make_shared<QPointer<SQLiteDocument>>(this);
    // The order is fixed: close the old connection, delete its files, then make and open a fresh
    // copy of the source. The block holds copies of what it needs, as the document may close
    // meanwhile.
    VTDispatch::global([self, previous, previousCopy, source] {
        spdlog::info("ReloadDatabase is Closing the existing database.");
        if (previous)
            previous->close();
        if (!previousCopy.isEmpty())
            removeDatabaseFiles(previousCopy);
        spdlog::info("ReloadDatabase is opening the new database.");
        VTError error;
        const WorkingCopy copy = openWorkingCopy(source, &error);
        spdlog::info("ReloadDatabase is going to call loadSchema.");
        VTDispatch::main([self, copy, error] {
            SQLiteDocument* document = self->data();
            // Nobody is left to take over the new connection, so it is closed and its files are
            // deleted here; otherwise they would stay behind in the temporary folder.
            if (!document || document->isClosed()) {
                if (copy.database) {
                    copy.database->close();
                    removeDatabaseFiles(copy.path);
                }
                return;
            }
            document->finishReload(copy, error);
        });
    });
}

void SQLiteDocument::finishReload(const WorkingCopy& copy, const VTError& error)
{
    // Shared by the failure path and the delayed end of a successful reload; clearing
    // m_isReloading is what allows the next reload.
    const auto endProgress = [this] {
        spdlog::info("Ending reload progress window.");
        if (m_progressWindowController) {
            if (m_progressWindowController->isVisible())
                m_progressWindowController->endSheetWithReturnCode(0);
            m_progressWindowController->deleteLater();
        }
        m_isReloading = false;
    };
    if (!copy.database) {
        endProgress();
        failOpening(error);
        return;
    }
    installDatabase(copy);
    VTError loadError;
    loadSchema(&loadError, [this, endProgress] {
        if (isTabVisible(m_window ? m_window->dataToolbarItem() : nullptr)) {
            spdlog::info("ReloadDatabase is reloading data tab.");
            m_dataViewController->reloadData();
        }
        spdlog::info("Finished watching control");
        // Half a second later the watcher is set anew, then the selection stored by continueReload
        // comes back; the progress sheet and the reload flag last until then.
        VTDispatch::after(
            500,
            [this, endProgress] {
                resetSQLiteFileWatcher();
                if (m_databaseTreeViewController)
                    m_databaseTreeViewController->restoreSelection();
                spdlog::info("ReloadDatabase is going to updateUI.");
                updateUI();
                endProgress();
            },
            this);
    });
}

// The window -------------------------------------------------------------------------

bool SQLiteDocument::isTabVisible(QAction* toolbarItem) const
{
    return m_window && toolbarItem && m_window->selectedItemIdentifier() == toolbarItem->objectName();
}

int SQLiteDocument::visibleTabIndex() const
{
    if (!m_window)
        return -1;
    const QList<QAction*> items = m_window->tabToolbarItems();
    for (qsizetype index = 0; index < items.size(); ++index)
        if (isTabVisible(items.at(index)))
            return int(index);
    return -1;
}

// The toolbar item is set first, because isTabVisible reads it and validateMenuItems at the end
// depends on it. tabViewWillSelectTabViewItem runs before the index changes, so a Data tab that
// needs an update reads its rows before it comes to the front.
void SQLiteDocument::selectTab(QAction* toolbarItem, int index, bool executeEnabled)
{
    if (!m_window)
        return;
    m_window->setSelectedItem(toolbarItem);
    m_window->executeToolbarItem()->setEnabled(executeEnabled);
    tabViewWillSelectTabViewItem(index);
    m_window->tabView()->setCurrentIndex(index);
    validateMenuItems();
}

void SQLiteDocument::onSchema()
{
    if (m_window)
        selectTab(m_window->schemaToolbarItem(), SQLiteDocumentWindow::SchemaTab, false);
}

void SQLiteDocument::onData()
{
    if (m_window)
        selectTab(m_window->dataToolbarItem(), SQLiteDocumentWindow::DataTab, false);
}

void SQLiteDocument::onQuery()
{
    if (!m_window)
        return;
    selectTab(m_window->queryToolbarItem(), SQLiteDocumentWindow::QueryTab, true);
    m_queryViewController->focusQuery();
}

void SQLiteDocument::onStructure()
{
    if (!m_window)
        return;
    // The structure is read on each call before the tab is shown, even when the tab is already in
    // front.
    m_structureViewController->reloadData();
    selectTab(m_window->structureToolbarItem(), SQLiteDocumentWindow::StructureTab, false);
}

void SQLiteDocument::onExecute()
{
    if (m_queryViewController)
        m_queryViewController->onExecute();
}

void SQLiteDocument::onCommentUncomment()
{
    if (m_queryViewController)
        m_queryViewController->onCommentUncomment();
}

void SQLiteDocument::onFormatQuery()
{
    if (m_queryViewController)
        m_queryViewController->onFormatQuery();
}

void SQLiteDocument::onHistory()
{
    if (m_queryViewController)
        m_queryViewController->onHistory();
}

void SQLiteDocument::onHideShowResults()
{
    // Starting a running timer sets it back to 250 ms, so quick repeats become one toggle:
    // requests at 0, 100 and 200 ms lead to a single one at 450 ms.
    m_toggleResultsTimer->start();
}

void SQLiteDocument::doToggleResults()
{
    if (m_queryViewController)
        m_queryViewController->onToggleResults();
}

void SQLiteDocument::saveDocument()
{
    VTError error;
    bool saved = false;
    if (filePath().isEmpty()) {
        const QString path = askForSavePath();
        if (path.isEmpty())
            return;
        saved = saveAs(path, &error);
    } else {
        saved = save(&error);
    }
    // A save the user backed out of returns false with no error set, and then no message is shown.
    if (!saved && error.isSet())
        showAlert(error.localizedDescription(), QString(), true);
}

void SQLiteDocument::updateUI()
{
    if (!m_window)
        return;
    m_window->menuPopupButton()->setVisible(!m_isBrowsingVersions);
    m_window->newTableMenuItem()->setEnabled(true);
    m_window->renameTableMenuItem()->setEnabled(true);
    m_window->deleteTableMenuItem()->setEnabled(true);
    if (QAbstractButton* segment = m_window->generalSegment(0))
        segment->setEnabled(true);
    validateMenuItems();
}

// Returns whether the command is enabled and, as a side effect, sets the check mark on the menu
// items that stand for tabs. Commands are matched by object name or by title; one that matches
// nothing here is enabled.
bool SQLiteDocument::validateMenuItem(QAction* item)
{
    if (!m_window || !item)
        return true;
    const bool queryVisible = isTabVisible(m_window->queryToolbarItem());
    const QString action = item->objectName();
    if (action == QLatin1String("onFormatQuery") || action == QLatin1String("onHistory"))
        return queryVisible;

    const QString title = item->text();
    const QList<QPair<QString, QAction*>> tabItems{{QStringLiteral("Schema"), m_window->schemaToolbarItem()},
                                                   {QStringLiteral("Data"), m_window->dataToolbarItem()},
                                                   {QStringLiteral("Query"), m_window->queryToolbarItem()},
                                                   {QStringLiteral("Structure"), m_window->structureToolbarItem()}};
    for (const auto& [tabTitle, toolbarItem] : tabItems) {
        if (title == tabTitle) {
            item->setCheckable(true);
            item->setChecked(isTabVisible(toolbarItem));
        }
    }
    if (title == QLatin1String("Execute Query")
        || title.compare(QLatin1String("Comment / Uncomment SQL"), Qt::CaseInsensitive) == 0)
        return queryVisible;
    return true;
}

void SQLiteDocument::validateMenuItems()
{
    if (!m_window)
        return;
    for (QAction* item : m_window->menuItems())
        item->setEnabled(validateMenuItem(item));
}

void SQLiteDocument::tabViewWillSelectTabViewItem(int index)
{
    if (!m_window || !m_dataViewController)
        return;
    // The page is recognised by its view and not by a fixed index. Columns are rebuilt before the
    // rows are read, since the rows belong to those columns; reading the rows also clears the
    // mark, so the next visit does not read them again.
    if (m_window->tabView()->widget(index) == m_dataViewController->view() && m_dataViewController->requiresUpdate()) {
        m_dataViewController->reloadColumns();
        m_dataViewController->reloadData(true);
    }
}

// Only the first divider has a lower limit, 100; makeWindowControllers asks for it to set the
// minimum width of the tree's side. Others keep the proposed value.
double SQLiteDocument::splitViewConstrainMinCoordinate(double proposedMinimum, int dividerIndex) const
{
    return dividerIndex == 0 ? 100.0 : proposedMinimum;
}

void SQLiteDocument::databaseTreeViewSelectedItemChanged(SQLiteDatabaseTreeViewController*,
                                                         const std::shared_ptr<SourceListItem>& item)
{
    if (!m_tableTabViewController || !m_dataViewController || !m_structureViewController)
        return;
    if (!item) {
        spdlog::info("No item");
        m_tableTabViewController->setTable(nullptr);
        m_tableTabViewController->reloadData();
        m_dataViewController->setTable(nullptr);
        m_structureViewController->setTable(nullptr);
        return;
    }
    // An item can stand for a table or for a column; a column selects the table it belongs to.
    // With other data table stays null, and the comparison below then clears the tabs if they
    // still show a table.
    std::shared_ptr<SQLiteTable> table = std::dynamic_pointer_cast<SQLiteTable>(item->data());
    if (!table)
        if (const auto column = std::dynamic_pointer_cast<SQLiteTableColumn>(item->data()))
            table = column->parentTable();
    // Moving between columns of one table arrives here with the same table, so its rows are not
    // read again; only the structure is reloaded.
    if (table != m_tableTabViewController->table()) {
        m_tableTabViewController->setTable(table);
        m_tableTabViewController->reloadData();
        m_dataViewController->setTable(table);
        m_structureViewController->setTable(table);
        // Rows are read only for a Data tab that is in front; otherwise when it comes there.
        if (m_window && m_window->tabView()->currentWidget() == m_dataViewController->view())
            m_dataViewController->reloadData(true);
        else
            m_dataViewController->setRequiresUpdate(true);
    }
    m_structureViewController->reloadData();
}

void SQLiteDocument::windowWillEnterVersionBrowser()
{
    m_isBrowsingVersions = true;
    updateUI();
}

void SQLiteDocument::windowDidExitVersionBrowser()
{
    m_isBrowsingVersions = false;
    updateUI();
}
