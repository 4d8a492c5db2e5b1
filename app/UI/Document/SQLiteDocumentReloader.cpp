#include "SQLiteDocumentReloader.h"

#include "ApplicationPreferences.h"
#include "NSAlertBlocks.h"
#include "ProgressWindowController.h"
#include "SQLiteConnection.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteWorkingCopy.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTFormat.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <utility>

#include <spdlog/spdlog.h>

namespace {

bool reloaderOnMainThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

SQLiteDocumentReloader::SQLiteDocumentReloader(SQLiteDocument& document)
    : QObject(&document)
    , m_document(document)
{
    m_rearmTimer = new QTimer(this);
    m_rearmTimer->setSingleShot(true);
    m_rearmTimer->setInterval(m_timing.rearmDelayMs);
    connect(m_rearmTimer, &QTimer::timeout, this, &SQLiteDocumentReloader::resetFileWatcher);
    m_executionHookGatherTimer = new QTimer(this);
    m_executionHookGatherTimer->setSingleShot(true);
    m_executionHookGatherTimer->setInterval(50);
    connect(m_executionHookGatherTimer, &QTimer::timeout, this, &SQLiteDocumentReloader::executionHookGatheringEnded);
}

SQLiteDocumentReloader::~SQLiteDocumentReloader() = default;

void SQLiteDocumentReloader::setTiming(const SQLiteFileWatcher::Timing& timing)
{
    m_timing = timing;
    m_rearmTimer->setInterval(timing.rearmDelayMs);
}

void SQLiteDocumentReloader::filePathChanged()
{
    if (!m_fileWatcher)
        return;
    stopFileWatcher();
    resetFileWatcher();
}

void SQLiteDocumentReloader::stop()
{
    m_rearmTimer->stop();
    stopFileWatcher();
}

void SQLiteDocumentReloader::stopFileWatcher()
{
    if (!m_fileWatcher)
        return;
    m_fileWatcher->stopWatching();
    // It may be the one calling: it goes once the call has returned.
    m_fileWatcher.release()->deleteLater();
}

void SQLiteDocumentReloader::resetFileWatcher()
{
    VT_ASSERT_MAIN_THREAD();
    if (m_document.isClosed() || !ApplicationPreferences::sharedInstance().sqliteAutoReloadDatabase())
        return;
    m_rearmTimer->stop();
    // A new document has no file of the user's yet, and a converted Access database none
    // that could be read again.
    if (m_document.filePath().isEmpty() || m_document.isMDB())
        return;
    if (!m_fileWatcher)
        m_fileWatcher = std::make_unique<SQLiteFileWatcher>(m_document.filePath(), &m_document, m_timing.checkIntervalMs);
    m_fileWatcher->startWatching();
}

void SQLiteDocumentReloader::resetFileWatcherLater()
{
    m_rearmTimer->start();
}

void SQLiteDocumentReloader::updateStats()
{
    if (m_fileWatcher)
        m_fileWatcher->updateStats();
}

void SQLiteDocumentReloader::onReloadDatabase()
{
    // A value still in a cell's editor counts as a change of the document, which the
    // reload then asks about.
    m_document.commitOpenCellEdits();
    if (m_fileWatcher)
        m_fileWatcher->pauseWatching();
    reloadDatabase();
    updateStats();
}

void SQLiteDocumentReloader::syncFileModificationDate()
{
    m_fileModificationDate = QFileInfo(m_document.filePath()).lastModified().toUTC();
    updateStats();
}

void SQLiteDocumentReloader::beganExecution()
{
    if (reloaderOnMainThread()) {
        executionBegan();
        return;
    }
    m_executionBeganMeanwhile.store(true);
    m_executionLastFinished.store(false);
    m_executionHookCount.fetch_add(1);
    if (!m_executionHookQueued.exchange(true))
        VTDispatch::main([this] { applyExecutionHooks(); }, this);
}

void SQLiteDocumentReloader::finishedExecution()
{
    if (reloaderOnMainThread()) {
        executionFinished();
        return;
    }
    m_executionLastFinished.store(true);
    m_executionHookCount.fetch_add(1);
    if (!m_executionHookQueued.exchange(true))
        VTDispatch::main([this] { applyExecutionHooks(); }, this);
}

void SQLiteDocumentReloader::applyExecutionHooks()
{
    // The calls since the last look. Statements of one connection never overlap, so the
    // last of them says whether one still runs, and any start among them means the watch
    // must rest.
    const quint64 count = m_executionHookCount.load();
    if (count != m_executionHooksApplied) {
        m_executionHooksApplied = count;
        if (m_executionBeganMeanwhile.exchange(false))
            executionBegan();
        if (m_executionLastFinished.load())
            executionFinished();
    }
    // Calls that come meanwhile wait for the gathering timer: a job per call would keep
    // the event loop busy while thousands of rows are counted.
    m_executionHookGatherTimer->start();
}

void SQLiteDocumentReloader::executionHookGatheringEnded()
{
    m_executionHookQueued.store(false);
    if (m_executionHookCount.load() != m_executionHooksApplied && !m_executionHookQueued.exchange(true))
        applyExecutionHooks();
}

void SQLiteDocumentReloader::executionBegan()
{
    m_rearmTimer->stop();
    if (m_fileWatcher)
        m_fileWatcher->pauseWatching();
}

void SQLiteDocumentReloader::executionFinished()
{
    if (!m_document.isClosed())
        m_rearmTimer->start();
}

void SQLiteDocumentReloader::reloadDatabase()
{
    VT_ASSERT_MAIN_THREAD();
    if (m_isReloading) {
        spdlog::info("Already reloading database. Cannot start process again.");
        return;
    }
    if (m_document.isClosed())
        return;
    if (m_document.isMDB()) {
        // The working database was converted from the Access file, not copied from it:
        // there is no SQLite file to read again.
        spdlog::info("A converted Access database is not reloaded.");
        return;
    }
    m_isReloading = true;
    m_reloadDropsChanges = false;
    spdlog::info("{}", vtFormat("I want to reload the database. Has changes: %d", int(m_document.isDocumentEdited()))
                           .toStdString());
    const auto idle = [this] { return !m_document.database() || !m_document.database()->isBusy(); };
    if (idle()) {
        continueReload();
        return;
    }
    m_document.whenReady(
        [idle] {
            if (idle())
                return true;
            spdlog::info("Waiting for database to finish loading.");
            return false;
        },
        [this] { continueReload(); }, m_timing.busyPollMs);
}

void SQLiteDocumentReloader::reloadDiscardingChanges()
{
    if (m_isReloading || m_document.isClosed() || m_document.isMDB())
        return;
    if (m_fileWatcher)
        m_fileWatcher->pauseWatching();
    m_dropChangesWithoutAsking = true;
    reloadDatabase();
    updateStats();
}

void SQLiteDocumentReloader::continueReload()
{
    if (std::exchange(m_dropChangesWithoutAsking, false)) {
        m_reloadDropsChanges = true;
        startReload();
        return;
    }
    if (m_document.isDocumentEdited()) {
        spdlog::info("I have unsaved chagned. Not loading the database.");
        askAboutUnsavedChanges();
        return;
    }
    startReload();
}

void SQLiteDocumentReloader::askAboutUnsavedChanges()
{
    QWidget* window = m_document.windowForSheet();
    const auto keep = [this] {
        // The outside change stays unloaded; the watcher's baseline already holds it. The
        // document's own record of the file does not: its next write asks first.
        endReload();
        resetFileWatcher();
    };
    if (!window) {
        keep();
        return;
    }
    QPointer<SQLiteDocumentReloader> self(this);
    Blocks::showSheetModalForWindow(
        window, QStringLiteral("The database was changed by another program."),
        QStringLiteral("You have changes that are not saved. Reload the database and lose your changes, or keep your "
                       "changes and ignore the outside change?"),
        QMessageBox::Warning, QString(), {QStringLiteral("Reload"), QStringLiteral("Keep My Changes")},
        [self, keep](qint64 index) {
            if (!self || self->m_document.isClosed())
                return;
            if (index == 0) {
                self->m_reloadDropsChanges = true;
                self->startReload();
            } else {
                keep();
            }
        },
        nullptr);
}

void SQLiteDocumentReloader::startReload()
{
    auto* progress = new ProgressWindowController;
    m_progressWindowController = progress;
    progress->setLabelString(QStringLiteral("Reloading Database"));
    if (QWidget* window = m_document.windowForSheet())
        progress->beginSheetModalForWindow(window, nullptr);
    if (SQLiteDatabaseTreeViewController* tree = m_document.databaseTreeViewController())
        tree->storeSelection();

    m_document.cancelRowCounts();
    // A Data tab read streams its rows between turns on the connection: it must end before
    // the connection moves to the new copy, or its statement outlives the handle it runs on.
    // The tab reads again once the new schema is in.
    if (SQLiteDataViewController* data = m_document.dataViewController())
        data->endReads();
    const std::shared_ptr<SQLiteConnection> connection = m_document.database();
    const std::shared_ptr<SQLiteVersionStore> versions = m_document.versionStore();
    const QString source = m_document.filePath();
    const bool enforceForeignKeys = ApplicationPreferences::sharedInstance().enforceForeignKeys();
    // Read on the main thread only: the work below may outlive the document.
    const auto self = std::make_shared<QPointer<SQLiteDocumentReloader>>(this);
    VTDispatch::global([self, connection, versions, source, enforceForeignKeys] {
        spdlog::info("ReloadDatabase is Closing the existing database.");
        spdlog::info("ReloadDatabase is opening the new database.");
        VTError error;
        QString path;
        SQLiteFileFingerprint fingerprint;
        // The document's close waits for the reopening; one that began already ends it.
        std::optional<SQLiteConnection::Use> use;
        if (connection)
            use.emplace(*connection);
        if (use && use->isOpen()) {
            path = SQLiteWorkingCopy::reopen(*connection, source, [enforceForeignKeys](SQLiteConnection& fresh) {
                SQLiteDocument::prepareConnection(fresh);
                VTError pragmaError;
                if (enforceForeignKeys && fresh.executeBatch(QStringLiteral("PRAGMA foreign_keys = ON"), &pragmaError))
                    spdlog::info("Foreign key enforcement has been enabled.");
            }, &error, &fingerprint, versions);
        } else {
            error = SQLiteConnection::notOpenError();
        }
        use.reset();
        spdlog::info("ReloadDatabase is going to call loadSchema.");
        VTDispatch::main([self, connection, path, error, fingerprint] {
            SQLiteDocumentReloader* reloader = self->data();
            if (!reloader || reloader->m_document.isClosed()) {
                // The document closed the connection; the new copy is nobody's.
                if (!path.isEmpty()) {
                    connection->close();
                    SQLiteWorkingCopy::removeFiles(path);
                }
                return;
            }
            reloader->finishReload(path, error, fingerprint);
        });
    });
}

void SQLiteDocumentReloader::finishReload(const QString& path, const VTError& error,
                                          const SQLiteFileFingerprint& fingerprint)
{
    if (path.isEmpty()) {
        endReload();
        m_document.failOpening(error);
        return;
    }
    m_document.moveWorkingCopyTo(path, fingerprint);
    if (m_reloadDropsChanges)
        m_document.updateChangeCountForced(VTDocument::ChangeCleared);
    VTError loadError;
    m_document.loadSchema(&loadError, [this] {
        if (m_document.isDataTabVisible()) {
            spdlog::info("ReloadDatabase is reloading data tab.");
            m_document.dataViewController()->reloadData();
        }
        syncFileModificationDate();
        spdlog::info("Finished watching control");
        VTDispatch::after(
            m_timing.settleDelayMs,
            [this] {
                resetFileWatcher();
                if (SQLiteDatabaseTreeViewController* tree = m_document.databaseTreeViewController())
                    tree->restoreSelection();
                spdlog::info("ReloadDatabase is going to updateUI.");
                m_document.updateUI();
                endReload();
            },
            this);
    });
}

void SQLiteDocumentReloader::endReload()
{
    if (m_progressWindowController) {
        spdlog::info("Ending reload progress window.");
        if (m_progressWindowController->isVisible())
            m_progressWindowController->endSheetWithReturnCode(0);
        m_progressWindowController->deleteLater();
    }
    m_reloadDropsChanges = false;
    m_isReloading = false;
}
