#include "SQLiteDocument.h"

#include "AppDelegate.h"
#include "ApplicationPreferences.h"
#include "ExtensionHandler.h"
#include "NSAlertBlocks.h"
#include "NSAlertSynchronousSheet.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "csvfile.h"
#include "VTDispatch.h"
#include "VTFormat.h"
#include "VTUserDefaults.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <spdlog/spdlog.h>
#include <sqlite3.h>

namespace {

const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.document");

QString fileCopyError(const QString& source, const QFile& file)
{
    return vtFormat("The file “%@” could not be copied: %@", QFileInfo(source).fileName(), file.errorString());
}

// Copies `source` to `target` (replacing it) and makes the copy private.
bool copyPrivately(const QString& source, const QString& target, VTError* error)
{
    QFile::remove(target);
    QFile file(source);
    if (!file.copy(target)) {
        VTError::assign(error, VTError(ErrorDomain, 10, fileCopyError(source, file)));
        return false;
    }
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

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
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, 23, vtFormat("The file “%@” could not be read: %@", QFileInfo(source).fileName(), in.errorString()));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(error, 24, vtFormat("The document “%@” could not be saved: %@", QFileInfo(target).fileName(), out.errorString()));
    constexpr qint64 ChunkSize = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(ChunkSize);
        if (chunk.isEmpty() && in.error() != QFile::NoError)
            return fail(error, 23, vtFormat("The file “%@” could not be read: %@", QFileInfo(source).fileName(), in.errorString()));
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
    explicit ConnectionClaim(SQLiteConnection& connection) : m_connection(connection) {}
    ~ConnectionClaim() { m_connection.setIsExecutingStatement(false); }
    ConnectionClaim(const ConnectionClaim&) = delete;
    ConnectionClaim& operator=(const ConnectionClaim&) = delete;

private:
    SQLiteConnection& m_connection;
};

} // namespace

void SQLiteDocument::prepareConnection(SQLiteConnection& connection)
{
    if (connection.sqliteHandle())
        csvfile_register(connection.sqliteHandle());
}

SQLiteDocument::SQLiteDocument(QObject* parent)
    : VTDocument(parent)
{
}

SQLiteDocument::~SQLiteDocument()
{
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

bool SQLiteDocument::readFromURL(const QString& path, const QString&, VTError*)
{
    spdlog::info("Want to read from URL: {}", path.toStdString());
    if (filePath().isEmpty())
        setFilePath(path);
    if (m_windowLoaded)
        VTDispatch::main([this] { initializeDatabase(); }, this);
    return true;
}

void SQLiteDocument::makeWindowControllers()
{
    if (m_window)
        return;
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(displayName() + QStringLiteral("[*]"));
    auto* placeholder = new QLabel(displayName(), window);
    placeholder->setAlignment(Qt::AlignCenter);
    window->setCentralWidget(placeholder);
    window->resize(1000, 700);
    m_window = window;
    setWindow(window);
    VTDispatch::main([this] { windowControllerDidLoadNib(); }, this);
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
    if (onDatabaseOpened)
        onDatabaseOpened(*this);
    m_windowLoaded = true;
    VTDispatch::after(500, [this] { checkExtensions(); }, this);
}

bool SQLiteDocument::openDatabase(VTError* error)
{
    const QString previousCopy = m_tempDatabasePath;
    const std::shared_ptr<SQLiteConnection> previous = m_database;
    if (previous) {
        previous->setDelegate(nullptr);
        previous->close();
    }

    const QString source = filePath();
    const QString target = newTemporaryDatabasePath();
    spdlog::info("Temp database is: {}", target.toStdString());
    spdlog::info("Want to copy from source: {} to dest: {}", source.toStdString(), target.toStdString());
    // The main file must copy; a working copy that is not the user's data must never be
    // opened in its place (a later save would overwrite the file with it).
    if (!isRegularFile(source)) {
        VTError::assign(error, VTError(ErrorDomain, 12, vtFormat("The file “%@” could not be found.", QFileInfo(source).fileName())));
        return false;
    }
    if (!copyPrivately(source, target, error))
        return false;
    for (const QString& suffix : companionSuffixes()) {
        if (isRegularFile(source + suffix) && !copyPrivately(source + suffix, target + suffix, error)) {
            removeDatabaseFiles(target);
            return false;
        }
    }

    auto database = SQLiteConnection::databaseWithPath(target);
    database->setDelegate(this);
    if (!database->open()) {
        VTError::assign(error, database->lastError());
        database->setDelegate(nullptr);
        removeDatabaseFiles(target);
        return false;
    }
    // Reading the schema is the first real use of the file: a file that is no database
    // fails here rather than later in a view.
    auto probe = database->executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    const bool readable = probe && probe->next();
    probe.reset();
    if (!readable) {
        VTError::assign(error, database->lastError());
        database->setDelegate(nullptr);
        database->close();
        removeDatabaseFiles(target);
        return false;
    }
    spdlog::info("Temp database path is: {}", target.toStdString());
    m_tempDatabasePath = target;
    m_database = database;
    enableForeignKeysIfRequired();
    prepareConnection(*m_database);

    // The earlier copy goes once the new one is open.
    if (!previousCopy.isEmpty() && previousCopy != target)
        removeDatabaseFiles(previousCopy);
    return true;
}

void SQLiteDocument::enableForeignKeysIfRequired()
{
    if (!m_database || !ApplicationPreferences::sharedInstance().enforceForeignKeys())
        return;
    VTError error;
    if (m_database->executeBatch(QStringLiteral("PRAGMA foreign_keys = ON"), &error))
        spdlog::info("Foreign key enforcement has been enabled.");
}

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

bool SQLiteDocument::commitSQLiteData(VTError* error)
{
    if (!m_database || !m_database->sqliteHandle())
        return fail(error, 20, QStringLiteral("The database is not open."));
    int logFrames = -1;
    int checkpointed = -1;
    // TRUNCATE leaves no frame behind: the main file alone is the whole database.
    const int rc = sqlite3_wal_checkpoint_v2(m_database->sqliteHandle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                             &logFrames, &checkpointed);
    spdlog::info("{}", vtFormat("Checkpoint is: %d", rc).toStdString());
    if (rc != SQLITE_OK) {
        VTError::assign(error, VTError(ErrorDomain, 25,
                                       vtFormat("The database could not be saved because its changes could not be "
                                                "gathered: %@",
                                                QString::fromUtf8(sqlite3_errstr(rc)))));
        return false;
    }
    return true;
}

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
    if (isQueryFirstResponder())
        return;
    VTDocument::updateChangeCount(change);
}

void SQLiteDocument::updateChangeCountForced(ChangeType change)
{
    VTDocument::updateChangeCount(change);
}

bool SQLiteDocument::isQueryFirstResponder() const
{
    return m_queryEditor && m_queryEditor->hasFocus();
}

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

void SQLiteDocument::whenReady(std::function<bool()> ready, std::function<void()> then)
{
    auto* timer = new QTimer(this);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, [this, timer, ready = std::move(ready), then = std::move(then)] {
        if (isClosed()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (!ready())
            return;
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
                    if (self)
                        self->defaultAlertDidEnd(Blocks::AlertFirstButtonReturn + index);
                },
                nullptr);
        });
}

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
                      if (error.code() == SQLITE_BUSY && m_database->isExecutingStatement()) {
                          loadExtension(path);
                          return;
                      }
                      showAlert(QStringLiteral("Extension failed to load"),
                                vtFormat("%@", error.localizedDescription()), true);
                      return;
                  }
                  if (onReloadSchema)
                      onReloadSchema(*this, false);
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

void SQLiteDocument::removeTemporaryDatabaseFiles()
{
    if (m_tempDatabasePath.isEmpty() || m_isMDB)
        return;
    removeDatabaseFiles(m_tempDatabasePath);
}

void SQLiteDocument::close()
{
    spdlog::info("Close");
    if (m_database) {
        m_database->setDelegate(nullptr);
        m_database->close();
    }
    removeTemporaryDatabaseFiles();
    removeVersionFiles();
    VTDocument::close();
}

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

bool SQLiteDocument::looksLikeSQLite2(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(48).startsWith("** This file contains an SQLite 2");
}

bool SQLiteDocument::looksLikeAccess(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(32);
    return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}
