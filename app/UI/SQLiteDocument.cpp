#include "SQLiteDocument.h"

#include "AppDelegate.h"
#include "ApplicationPreferences.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "csvfile.h"
#include "VTDispatch.h"
#include "VTFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>

#include <spdlog/spdlog.h>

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
    if (m_database)
        m_database->setDelegate(nullptr);
    removeTemporaryDatabaseFiles();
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
            box.exec();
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
