#include "SQLiteDocument.h"

#include "AppDelegate.h"
#include "CompareDatabaseWindowController.h"
#include "ApplicationPreferences.h"
#include "ExtensionHandler.h"
#include "MDBConverterWindowController.h"
#include "MachTimer.h"
#include "NSAlertBlocks.h"
#include "NSAlertSynchronousSheet.h"
#include "NSStringVeltrano.h"
#include "ProgressWindowController.h"
#include "SQLTableManager.h"
#include "SQLite2Helper.h"
#include "SQLiteDocumentExports.h"
#include "SQLiteConnection.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "DatabaseTreeSheets.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocumentImporter.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteFileSaver.h"
#include "SQLiteQueryViewController.h"
#include "SQLiteResultCursor.h"
#include "SQLiteStuctureViewController.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableDetailsTabViewController.h"
#include "SQLiteWorkingFolder.h"
#include "SourceListItem.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTDocumentController.h"
#include "VTErrorAlert.h"
#include "VTFormat.h"
#include "VTMemory.h"
#include "VTUserDefaults.h"
#include "VersionBrowserWindowController.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <spdlog/spdlog.h>

namespace {

const QString& ErrorDomain = SQLiteWorkingCopy::ErrorDomain;

bool fail(VTError* error, qint64 code, const QString& message)
{
    VTError::assign(error, VTError(ErrorDomain, code, message));
    return false;
}

} // namespace

SQLiteDocument::SQLiteDocument(QObject* parent)
    : VTDocument(parent)
{
    // The load of a large schema frees megabytes on the threads that count and sort.
    VTMemory::returnFreedRoomPromptly();
    m_exports = new SQLiteDocumentExports(*this);
    m_importer = new SQLiteDocumentImporter(this);
    m_toggleResultsTimer = new QTimer(this);
    m_toggleResultsTimer->setSingleShot(true);
    m_toggleResultsTimer->setInterval(250);
    connect(m_toggleResultsTimer, &QTimer::timeout, this, &SQLiteDocument::doToggleResults);
    m_databaseWatchResetTimer = new QTimer(this);
    m_databaseWatchResetTimer->setSingleShot(true);
    m_databaseWatchResetTimer->setInterval(m_fileWatchTiming.rearmDelayMs);
    connect(m_databaseWatchResetTimer, &QTimer::timeout, this, &SQLiteDocument::resetSQLiteFileWatcher);
    m_executionHookGatherTimer = new QTimer(this);
    m_executionHookGatherTimer->setSingleShot(true);
    m_executionHookGatherTimer->setInterval(50);
    connect(m_executionHookGatherTimer, &QTimer::timeout, this, &SQLiteDocument::executionHookGatheringEnded);
    // A document saved elsewhere watches its new file from the next arming on.
    connect(this, &VTDocument::filePathChanged, this, [this] {
        if (!m_sqliteFileWatcher)
            return;
        stopFileWatcher();
        resetSQLiteFileWatcher();
    });
}

SQLiteDocument::~SQLiteDocument()
{
    dismissAccessConverter();
    cancelRowCounts();
    closeDatabase();
    removeTemporaryDatabaseFiles();
    removeVersionFiles();
}

QString SQLiteDocument::temporaryFolder()
{
    return SQLiteWorkingFolder::path();
}

QString SQLiteDocument::newTemporaryDatabasePath()
{
    return SQLiteWorkingFolder::newDatabasePath();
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

    m_databaseTreeViewController = createDatabaseTreeViewController();
    m_dataViewController = createDataViewController();
    m_queryViewController = createQueryViewController();
    m_structureViewController = createStructureViewController();
    m_tableTabViewController = createTableTabViewController();

    window->setTreeView(m_databaseTreeViewController->view());
    m_databaseTreeViewController->setDocument(this);
    m_databaseTreeViewController->setDelegate(this);
    m_databaseTreeViewController->sheets().useDesignerSheets();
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
    connect(window->compareDatabaseMenuItem(), &QAction::triggered, this, &SQLiteDocument::onCompareDatabase);

    const QList<QPair<QString, void (SQLiteDocument::*)()>> commands{
        {QStringLiteral("saveDocument"), &SQLiteDocument::saveDocument},
        {QStringLiteral("onLoadExtension"), &SQLiteDocument::onLoadExtension},
        {QStringLiteral("onImportCSV"), &SQLiteDocument::onImportCSV},
        {QStringLiteral("onImportJSON"), &SQLiteDocument::onImportJSON},
        {QStringLiteral("onImportXML"), &SQLiteDocument::onImportXML},
        {QStringLiteral("onReloadDatabase"), &SQLiteDocument::onReloadDatabase},
        {QStringLiteral("onSchema"), &SQLiteDocument::onSchema},
        {QStringLiteral("onData"), &SQLiteDocument::onData},
        {QStringLiteral("onQuery"), &SQLiteDocument::onQuery},
        {QStringLiteral("onStructure"), &SQLiteDocument::onStructure},
        {QStringLiteral("onHideShowResults"), &SQLiteDocument::onHideShowResults},
        {QStringLiteral("onExecute"), &SQLiteDocument::onExecute},
        {QStringLiteral("onCommentUncomment"), &SQLiteDocument::onCommentUncomment},
        {QStringLiteral("onFormatQuery"), &SQLiteDocument::onFormatQuery},
        {QStringLiteral("onUppercaseText"), &SQLiteDocument::onUppercaseText},
        {QStringLiteral("onLowercaseText"), &SQLiteDocument::onLowercaseText},
        {QStringLiteral("onGoToLine"), &SQLiteDocument::onGoToLine},
        {QStringLiteral("onHistory"), &SQLiteDocument::onHistory},
        {QStringLiteral("onBrowseVersions"), &SQLiteDocument::onBrowseVersions},
        {QStringLiteral("onExportCSV"), &SQLiteDocument::onExportCSV},
        {QStringLiteral("onExportXML"), &SQLiteDocument::onExportXML},
        {QStringLiteral("onExportJson"), &SQLiteDocument::onExportJson},
        {QStringLiteral("onExportMySQL"), &SQLiteDocument::onExportMySQL},
        {QStringLiteral("onExportObjectiveC"), &SQLiteDocument::onExportObjectiveC},
        {QStringLiteral("onExportSQLite2"), &SQLiteDocument::onExportSQLite2},
    };
    for (const auto& [action, command] : commands)
        if (QAction* item = window->menuItem(action))
            connect(item, &QAction::triggered, this, command);
    if (SQLiteDatabaseTreeViewController* tree = m_databaseTreeViewController) {
        connect(window->newTableMenuItem(), &QAction::triggered, tree, &SQLiteDatabaseTreeViewController::onNewTable);
        connect(window->renameTableMenuItem(), &QAction::triggered, tree,
                &SQLiteDatabaseTreeViewController::onRenameTable);
        connect(window->deleteTableMenuItem(), &QAction::triggered, tree,
                &SQLiteDatabaseTreeViewController::onDeleteTable);
        // The action button under the tree offers the tree's own table menu.
        window->menuPopupButton()->setMenu(tree->tableMenu());
    }
    if (QAction* close = window->menuItem(QStringLiteral("performClose")))
        connect(close, &QAction::triggered, window, &QWidget::close);
    // The application's own commands.
    if (QAction* logs = window->menuItem(QStringLiteral("onLogs")))
        connect(logs, &QAction::triggered, this, [this] { AppDelegate::onLogs(windowForSheet()); });
    if (QAction* feedback = window->menuItem(QStringLiteral("onEnableFeedback")))
        connect(feedback, &QAction::triggered, this, [feedback] { AppDelegate::onEnableFeedback(feedback); });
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
    if (key.isEmpty()) {
        execute->setShortcut(QKeySequence());
        return;
    }
    const auto modifiers = Qt::KeyboardModifiers(int(preferences.queryMenuKeyEquivalentMask()) & Qt::KeyboardModifierMask);
    execute->setShortcut(QKeySequence(QKeyCombination(modifiers | key[0].keyboardModifiers(), key[0].key())));
}

void SQLiteDocument::windowControllerDidLoadNib()
{
    m_isMDB = false;
    // Before anything reads the file: a named pipe would hold the reading up for ever.
    VTError notAFile;
    if (!filePath().isEmpty() && !SQLiteWorkingCopy::checkIsRegularFile(filePath(), &notAFile)) {
        failOpening(notAFile);
        return;
    }
    if (!filePath().isEmpty() && MDBConverterWindowController::isFileMDB(filePath())) {
        convertAccessFile();
        return;
    }
    continueOpening();
}

MDBConverterWindowController* SQLiteDocument::mdbConverterWindowController() const
{
    return m_mdbConverterWindowController;
}

void SQLiteDocument::convertAccessFile()
{
    auto* converter = new MDBConverterWindowController(windowForSheet());
    m_mdbConverterWindowController = converter;
    converter->setMdbURL(filePath());
    converter->beginSheetModalForWindow(windowForSheet(), [this, converter](qint64 returnCode) {
        const QString converted = converter->mdbURL();
        const VTError error = converter->conversionError();
        converter->deleteLater();
        m_mdbConverterWindowController = nullptr;
        if (returnCode == 1) {
            // The converted file is the working database itself: nothing is copied.
            m_workingCopy.setPath(converted);
            m_isMDB = true;
            continueOpening();
        } else if (error.isSet()) {
            failOpening(error);
        } else {
            close();
        }
    });
}

void SQLiteDocument::dismissAccessConverter()
{
    // The sheet lives on until its window is deleted, later: it must neither report to a
    // document that has gone nor leave its conversion running.
    if (MDBConverterWindowController* converter = m_mdbConverterWindowController) {
        m_mdbConverterWindowController = nullptr;
        converter->setHandler(nullptr);
        converter->onCancel();
        converter->deleteLater();
    }
}

void SQLiteDocument::continueOpening()
{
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
    ApplicationPreferences::follow(this, m_observesPreferences, [this] { applicationPreferencesChanged(); });
    if (m_isNewDocument) {
        m_isNewDocument = false;
        VTError error;
        const SQLiteWorkingCopy::Copy copy = SQLiteWorkingCopy::create(&error);
        if (!copy.database) {
            failOpening(error);
            return;
        }
        m_workingCopy.install(copy);
        copy.database->setDelegate(this);
    } else {
        if (filePath().isEmpty()) {
            spdlog::info("readFromFileWrapper - fileURL is nil. Unable to open file.");
            return;
        }
        VTError notAFile;
        if (!SQLiteWorkingCopy::checkIsRegularFile(filePath(), &notAFile)) {
            failOpening(notAFile);
            return;
        }
        if (SQLite2Helper::isSQLite2Database(filePath())) {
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
            if (SynchronousSheet::runModalSheetForWindow(&box, windowForSheet()) != 1000) {
                VTDispatch::main([this] { close(); }, this);
                return;
            }
            VTError upgradeError;
            SQLite2Helper::upgradeDatabaseToV3(filePath(), &upgradeError);
            if (upgradeError.isSet()) {
                VTDispatch::main([this, upgradeError] { failOpening(upgradeError); }, this);
                return;
            }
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

bool SQLiteDocument::openDatabase(VTError* error)
{
    const QString previousCopy = tempDatabasePath();
    closeDatabase();
    if (m_isMDB) {
        auto database = SQLiteConnection::databaseWithPath(previousCopy);
        if (previousCopy.isEmpty() || !SQLiteWorkingCopy::isRegularFile(previousCopy) || !database->open()) {
            VTError::assign(error, database->lastError().isSet()
                                       ? database->lastError()
                                       : VTError(ErrorDomain, 22, QStringLiteral("The converted database is missing.")));
            return false;
        }
        installDatabase({database, previousCopy});
        return true;
    }
    const SQLiteWorkingCopy::Copy copy = SQLiteWorkingCopy::open(filePath(), error);
    if (!copy.database)
        return false;
    installDatabase(copy);
    // The earlier copy goes once the new one is open.
    if (!previousCopy.isEmpty() && previousCopy != copy.path)
        SQLiteWorkingCopy::removeFiles(previousCopy);
    return true;
}

void SQLiteDocument::closeDatabase()
{
    if (const std::shared_ptr<SQLiteConnection>& database = m_workingCopy.database()) {
        database->setDelegate(nullptr);
        database->close();
    }
}

void SQLiteDocument::installDatabase(const SQLiteWorkingCopy::Copy& copy)
{
    m_workingCopy.install(copy);
    copy.database->setDelegate(this);
    enableForeignKeysIfRequired();
    prepareConnection(*copy.database);
}

void SQLiteDocument::enableForeignKeysIfRequired()
{
    if (!database() || !ApplicationPreferences::sharedInstance().enforceForeignKeys())
        return;
    VTError error;
    if (database()->executeBatch(QStringLiteral("PRAGMA foreign_keys = ON"), &error))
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
    if (SQLiteWorkingCopy::isRegularFile(filePath() + QStringLiteral("-wal")))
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
    return m_workingCopy.checkpoint(error);
}

bool SQLiteDocument::removeSQLiteWalFiles(const QString& path, VTError* error)
{
    return SQLiteFileSaver::removeCompanions(path, error);
}

QByteArray SQLiteDocument::dataOfType(const QString&, VTError* error)
{
    return m_workingCopy.data(error);
}

bool SQLiteDocument::writeToURL(const QString& path, const QString&, VTError* error)
{
    spdlog::info("{}", vtFormat("Saving database: %@. Temp path is: %@.", path, tempDatabasePath()).toStdString());
    if (m_isMDB && SQLiteWorkingCopy::looksLikeAccess(path))
        return fail(error, 21, vtFormat("The converted database cannot be saved over the Access file “%@”.",
                                        QFileInfo(path).fileName()));
    if (!m_workingCopy.saveTo(path, error))
        return false;
    // The document's own write is no outside change.
    if (m_sqliteFileWatcher && path == filePath())
        m_sqliteFileWatcher->updateStats();
    return true;
}

bool SQLiteDocument::save(VTError* error)
{
    if (m_isMDB && SQLiteWorkingCopy::looksLikeAccess(filePath())) {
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

void SQLiteDocument::queryDidChangeDatabase()
{
    updateChangeCountForced(ChangeDone);
    reloadSchema(false);
}

bool SQLiteDocument::isQueryFirstResponder() const
{
    return m_queryEditor && m_queryEditor->hasFocus();
}

bool SQLiteDocument::restoreVersion(qsizetype index, VTError* error)
{
    if (!m_workingCopy.restoreVersion(index, filePath(), error))
        return false;
    // The document's own write is no outside change.
    if (m_sqliteFileWatcher)
        m_sqliteFileWatcher->updateStats();
    if (!readFromURL(filePath(), fileType(), error))
        return false;
    VTDocument::updateChangeCount(ChangeCleared);
    return true;
}

void SQLiteDocument::onBrowseVersions()
{
    const QList<Version> kept = versions();
    if (kept.isEmpty() || m_isBrowsingVersions)
        return;
    if (m_versionBrowserWindowController)
        m_versionBrowserWindowController->deleteLater();
    auto* sheet = new VersionBrowserWindowController(windowForSheet());
    sheet->setVersions(kept);
    sheet->setWarnsOfUnsavedChanges(isDocumentEdited());
    m_versionBrowserWindowController = sheet;
    windowWillEnterVersionBrowser();
    QPointer<SQLiteDocument> self(this);
    sheet->beginSheetModalForWindow(windowForSheet(), [self, sheet](qint64 returnCode) {
        if (!self)
            return;
        self->windowDidExitVersionBrowser();
        if (returnCode != 1 || sheet->selectedVersion() < 0)
            return;
        VTError error;
        if (!self->restoreVersion(sheet->selectedVersion(), &error))
            self->showAlert(QStringLiteral("The version could not be restored."), error.localizedDescription(), true);
    });
}

VersionBrowserWindowController* SQLiteDocument::versionBrowserWindowController() const
{
    return m_versionBrowserWindowController;
}

void SQLiteDocument::removeVersionFiles()
{
    m_workingCopy.removeVersions();
}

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

void SQLiteDocument::chooseFile(const QString& title, void (SQLiteDocument::*chosen)(const QString&))
{
    auto* panel = new QFileDialog(windowForSheet(), title);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(windowForSheet() ? Qt::WindowModal : Qt::ApplicationModal);
    QPointer<SQLiteDocument> self(this);
    connect(panel, &QFileDialog::finished, this, [self, panel, chosen](int result) {
        if (!self || result != QDialog::Accepted || panel->selectedFiles().isEmpty())
            return;
        (self.data()->*chosen)(panel->selectedFiles().constFirst());
    });
    panel->open();
}

void SQLiteDocument::onLoadExtension()
{
    VTDispatch::main([this] { chooseFile(QStringLiteral("Load Extension"), &SQLiteDocument::loadExtension); }, this);
}

void SQLiteDocument::onExportCSV()
{
    m_exports->onExportCSV();
}

void SQLiteDocument::onExportXML()
{
    m_exports->onExportXML();
}

void SQLiteDocument::onExportJson()
{
    m_exports->onExportJson();
}

void SQLiteDocument::onExportMySQL()
{
    m_exports->onExportMySQL();
}

void SQLiteDocument::onExportObjectiveC()
{
    m_exports->onExportObjectiveC();
}

void SQLiteDocument::onExportSQLite2()
{
    m_exports->onExportSQLite2();
}

void SQLiteDocument::onImportCSV()
{
    m_importer->onImportCSV();
}

void SQLiteDocument::onImportJSON()
{
    m_importer->onImportJSON();
}

void SQLiteDocument::onImportXML()
{
    m_importer->onImportXML();
}

void SQLiteDocument::databaseTreeViewImportCSV(SQLiteDatabaseTreeViewController*)
{
    onImportCSV();
}

void SQLiteDocument::databaseTreeViewImportXML(SQLiteDatabaseTreeViewController*)
{
    onImportXML();
}

void SQLiteDocument::databaseTreeViewImportJSON(SQLiteDatabaseTreeViewController*)
{
    onImportJSON();
}

void SQLiteDocument::importData(const QList<QVariantList>& rows, const QStringList& columnNames, bool mapColumnsToIndex)
{
    m_importer->importData(rows, columnNames, mapColumnsToIndex);
}

void SQLiteDocument::dataWasImported()
{
    reloadSchema(false);
    if (isTabVisible(m_window ? m_window->dataToolbarItem() : nullptr))
        m_dataViewController->reloadData();
    updateChangeCount(ChangeDone);
}

void SQLiteDocument::onCompareDatabase()
{
    chooseFile(QStringLiteral("Choose an SQLite Database to compare with."), &SQLiteDocument::compareDatabase);
}

void SQLiteDocument::compareDatabase(const QString& path)
{
    // The compared file is only read: it is opened read-only and must be a database that
    // reads, or the user is told so (a file that is no database would otherwise compare
    // as an empty schema).
    auto target = SQLiteConnection::databaseWithPath(path);
    VTError error;
    if (!target->openReadOnly()) {
        error = target->lastError();
    } else {
        auto probe = target->executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (!probe || !probe->next())
            error = target->lastError();
    }
    if (error.isSet() || !target->isOpen()) {
        spdlog::info("Unable to open database.");
        target->close();
        showAlert(vtFormat("“%@” cannot be compared.", QFileInfo(path).fileName()),
                  error.localizedDescription().isEmpty() ? QStringLiteral("The file could not be opened.")
                                                         : error.localizedDescription(),
                  true);
        return;
    }
    // The working copy is read through a connection of its own, so that the comparison's
    // read of the whole schema keeps none of the user's statements waiting for their turn
    // on the document's connection.
    auto source = SQLiteConnection::databaseWithPath(tempDatabasePath());
    if (tempDatabasePath().isEmpty() || !source->openReadOnly()) {
        target->close();
        showAlert(QStringLiteral("The database cannot be compared."), source->lastError().localizedDescription(), true);
        return;
    }
    if (m_compareDatabaseWindowController)
        m_compareDatabaseWindowController->deleteLater();
    auto* sheet = new CompareDatabaseWindowController(windowForSheet());
    sheet->setSqlDocument(this);
    sheet->setSourceDatabase(source);
    sheet->setTargetDatabase(target);
    m_compareDatabaseWindowController = sheet;
    QPointer<SQLiteDocument> self(this);
    sheet->beginSheetModalForWindow(windowForSheet(), [self, sheet, source, target, path](qint64) {
        source->close();
        target->close();
        if (self && sheet->comparisonError().isSet())
            self->showAlert(vtFormat("“%@” cannot be compared.", QFileInfo(path).fileName()),
                            sheet->comparisonError().localizedDescription(), true);
    });
}

CompareDatabaseWindowController* SQLiteDocument::compareDatabaseWindowController() const
{
    return m_compareDatabaseWindowController;
}

void SQLiteDocument::loadExtension(const QString& path)
{
    whenReady([this] { return !database() || !database()->isExecutingStatement(); },
              [this, path] {
                  if (!database()) {
                      showAlert(QStringLiteral("Extension failed to load"),
                                QStringLiteral("The database is not open."), true);
                      return;
                  }
                  VTError error;
                  // A statement started since the test only makes the load wait its turn.
                  if (!database()->loadExtension(path, &error)) {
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

void SQLiteDocument::removeTemporaryDatabaseFiles()
{
    // A converted Access database is a private working file like any copy: it goes too.
    if (tempDatabasePath().isEmpty())
        return;
    SQLiteWorkingCopy::removeFiles(tempDatabasePath());
}

void SQLiteDocument::close()
{
    spdlog::info("Close");
    dismissAccessConverter();
    // A statement the query tab still runs must end before the database closes.
    if (m_queryViewController)
        m_queryViewController->close();
    cancelRowCounts();
    // So must a read of the Data tab.
    if (m_dataViewController)
        m_dataViewController->endReads();
    m_toggleResultsTimer->stop();
    m_databaseWatchResetTimer->stop();
    stopFileWatcher();
    closeDatabase();
    removeTemporaryDatabaseFiles();
    removeVersionFiles();
    VTDocument::close();
}

void SQLiteDocument::failOpening(const VTError& error)
{
    const QString message = error.localizedDescription().isEmpty() ? QStringLiteral("The database could not be opened.")
                                                                  : error.localizedDescription();
    spdlog::error("Opening {} failed: {}", filePath().toStdString(), message.toStdString());
    // Only files that opened are offered again.
    VTDocumentController::sharedDocumentController().forgetRecentDocumentURL(filePath());
    emit openingFailed(message);
    if (QWidget* window = windowForSheet()) {
        auto* box = new QMessageBox(QMessageBox::Warning, AppDelegate::appTitle(), message, QMessageBox::Ok, window);
        // A window manager cuts a title that is wider than its window; a short message
        // would leave the box too narrow for the program's name.
        if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
            const int titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle()) + TitleBarControlsWidth;
            grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                          1, grid->columnCount());
        }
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

// Schema loading ---------------------------------------------------------------------

bool SQLiteDocument::loadSchema(VTError* error, const std::function<void()>& finished)
{
    VT_ASSERT_MAIN_THREAD();
    VT_ASSERT(error != nullptr, "loadSchema needs an error location.");
    // Counts of the previous load would only compete with the reading for the connection.
    cancelRowCounts();

    MachTimer stopwatch;
    QList<std::shared_ptr<SQLiteTable>> systemTables;
    QList<std::shared_ptr<SQLiteTable>> tables;
    if (database()) {
        tables = SQLTableManager::tablesForDatabase(database().get(), &systemTables, error);
        // The pages the reading brought in go before the tree and the names take their
        // room, so that what stays is not spread among pages kept for a few blocks.
        database()->releaseMemory();
    } else
        VTError::assign(error, VTError(ErrorDomain, 20, QStringLiteral("The database is not open.")));
    spdlog::info("{}", vtFormat("loadSchema took: %@.", Veltrano::stringFromSeconds(stopwatch.elapsedSeconds(), true))
                           .toStdString());
    // The reader's figure is no count: a table shows a count once it has been counted.
    for (const auto& table : std::as_const(tables))
        table->setRowCount(std::nullopt);
    SQLiteSchemaFeedback::recordIfAllowed(database().get(), *error);

    // The tree keeps both lists as long as the schema: made at their size, with no room
    // left over from growing.
    const qsizetype viewCount =
        std::count_if(tables.cbegin(), tables.cend(), [](const auto& table) { return table->isView(); });
    QList<std::shared_ptr<SQLiteTable>> plainTables;
    QList<std::shared_ptr<SQLiteTable>> views;
    plainTables.reserve(tables.size() - viewCount);
    views.reserve(viewCount);
    for (const auto& table : std::as_const(tables))
        (table->isView() ? views : plainTables) << table;
    // The names of the load are derived on a queue meanwhile.
    m_schema.replace(tables);
    // Counting starts before the tree shows the tables, so that it shows them as being
    // counted from the first moment.
    loadRowCounts(tables);
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->setTables(plainTables, views, systemTables);

    for (SQLiteDocumentViewController* tab : std::initializer_list<SQLiteDocumentViewController*>{
             m_tableTabViewController, m_queryViewController, m_dataViewController, m_structureViewController})
        if (tab)
            tab->setDocument(this);

    emit schemaLoaded();
    if (finished)
        finished();
    if (!m_rowCounter.isCountingAny())
        releaseLoadMemory();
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

void SQLiteDocument::cancelRowCounts()
{
    m_rowCounter.cancel();
}

void SQLiteDocument::loadRowCounts(const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    VT_ASSERT_MAIN_THREAD();
    m_rowCounter.start(database(), tables, ApplicationPreferences::sharedInstance().enableTableRowCounts(),
                       [this](const std::shared_ptr<SQLiteTable>& table, std::optional<qint64> count) {
                           rowCountArrived(table, count);
                       });
}

void SQLiteDocument::recountViews()
{
    VT_ASSERT_MAIN_THREAD();
    QList<std::shared_ptr<SQLiteTable>> again;
    for (const std::shared_ptr<SQLiteTable>& table : tables()) {
        if (table->isView() || isCountingRows(table.get()))
            again << table;
    }
    if (std::none_of(again.cbegin(), again.cend(), [](const auto& table) { return table->isView(); }))
        return;
    loadRowCounts(again);
}

void SQLiteDocument::rowCountArrived(const std::shared_ptr<SQLiteTable>& table, std::optional<qint64> count)
{
    table->setRowCount(count);
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->rowCountChanged(table.get());
    emit rowCountLoaded(table->name());
    if (!m_rowCounter.isCountingAny())
        releaseLoadMemory();
}

void SQLiteDocument::releaseLoadMemory()
{
    // The page cache holds what the counts read; the schema SQLite parsed stays.
    if (database())
        database()->releaseMemory();
    VTMemory::returnFreePages();
}

bool SQLiteDocument::isCountingRows(const SQLiteTable* table) const
{
    return m_rowCounter.isCounting(table);
}

// Name lookups -----------------------------------------------------------------------

QList<std::shared_ptr<SQLiteTable>> SQLiteDocument::tables() const
{
    return m_schema.tables();
}

void SQLiteDocument::setTables(const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    m_schema.setTables(tables);
}

QStringList SQLiteDocument::internalTableNames() const
{
    return m_schema.tableNames();
}

QStringList SQLiteDocument::internalColumnNames() const
{
    return m_schema.columnNames();
}

std::shared_ptr<SQLiteTable> SQLiteDocument::tableFromTableName(const QString& name) const
{
    return m_schema.tableFromTableName(name);
}

QStringList SQLiteDocument::tableAndViewNames() const
{
    return m_schema.tableAndViewNames();
}

QStringList SQLiteDocument::generateKeywords() const
{
    return m_schema.generateKeywords();
}

QString SQLiteDocument::generateDatabaseSchema(SQLiteConnection& database)
{
    return SQLiteSchemaFeedback::databaseSchema(database);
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
    return m_schema.columnsInTable(tableName);
}

QList<QStringList> SQLiteDocument::sqliteColumnsInTables(const QStringList& tableNames)
{
    return m_schema.columnsInTables(tableNames);
}

QStringList SQLiteDocument::sqlitePrimaryKeyColumnsInTable(const QString& tableName)
{
    return m_schema.primaryKeyColumnsInTable(tableName);
}

QList<std::shared_ptr<SQLiteTable>> SQLiteDocument::sqliteTables()
{
    return tables();
}

std::shared_ptr<SQLiteDatabaseConnectionDetails> SQLiteDocument::databaseConnectionDetails()
{
    const QUrl url = filePath().isEmpty() ? QUrl() : QUrl::fromLocalFile(filePath());
    auto details = std::make_shared<SQLiteDatabaseConnectionDetails>(url, database());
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

void SQLiteDocument::applicationPreferencesChanged()
{
    if (isClosed())
        return;
    applyExecuteShortcut();
    reloadSchema(false);
    enableForeignKeysIfRequired();
}

// Structural edits -------------------------------------------------------------------

namespace {
const QString UpdatingSchemaTitle = QStringLiteral("Updating Schema");
} // namespace

void SQLiteDocument::updateTable(const std::shared_ptr<SQLiteTable>& table, TableEditBlock block,
                                 std::function<void()> success, std::function<void()> failure)
{
    updateTable(table, std::move(block), nullptr, std::move(success), std::move(failure), UpdatingSchemaTitle);
}

void SQLiteDocument::updateTable(const std::shared_ptr<SQLiteTable>& table, TableEditBlock block,
                                 std::function<void()> success, std::function<void()> failure,
                                 const QString& progressTitle)
{
    updateTable(table, std::move(block), nullptr, std::move(success), std::move(failure), progressTitle);
}

void SQLiteDocument::updateTable(const std::shared_ptr<SQLiteTable>& table, TableEditBlock block, QWidget* window,
                                 std::function<void()> success, std::function<void()> failure)
{
    updateTable(table, std::move(block), window, std::move(success), std::move(failure), UpdatingSchemaTitle);
}

void SQLiteDocument::updateTable(const std::shared_ptr<SQLiteTable>& table, TableEditBlock block, QWidget* window,
                                 std::function<void()> success, std::function<void()> failure,
                                 const QString& progressTitle)
{
    VT_ASSERT(success != nullptr, "updateTable needs a success handler.");
    QPointer<QWidget> target(window);
    VTDispatch::main(
        [this, table, block = std::move(block), target, success = std::move(success), failure = std::move(failure),
         progressTitle] { runStructuralEdit(table, block, target, success, failure, progressTitle); },
        this);
}

void SQLiteDocument::runStructuralEdit(const std::shared_ptr<SQLiteTable>& table, const TableEditBlock& block,
                                       const QPointer<QWidget>& window, const std::function<void()>& success,
                                       const std::function<void()>& failure, const QString& progressTitle)
{
    if (isClosed())
        return;
    QWidget* sheetWindow = window ? window.data() : windowForSheet();
    auto* progress = new ProgressWindowController;
    progress->setLabelString(progressTitle);
    if (sheetWindow)
        progress->beginSheetModalForWindow(sheetWindow, nullptr);
    const QPointer<ProgressWindowController> sheet(progress);
    const auto endSheet = [sheet] {
        if (!sheet)
            return;
        if (sheet->isVisible())
            sheet->endSheetWithReturnCode(0);
        sheet->deleteLater();
    };

    VTError error;
    bool updated = false;
    if (database())
        updated = SQLiteStructuralEdit::run(*database(), table, block,
                                            ApplicationPreferences::sharedInstance().enforceForeignKeys(), &error);
    else
        error = SQLiteConnection::notOpenError();

    if (updated) {
        success();
        tableStructureUpdated();
        // An edit of the structure is a change of the file whichever widget has the focus.
        updateChangeCountForced(ChangeDone);
        VTDispatch::main(endSheet, this);
        return;
    }
    const QPointer<QWidget> errorWindow(sheetWindow);
    VTDispatch::main(
        [this, endSheet, error, errorWindow, failure] {
            endSheet();
            if (SQLiteStructuralEdit::isUniqueConstraintFailure(error))
                spdlog::info("Possible pk violation");
            spdlog::error("Structural edit failed: {}", error.localizedDescription().toStdString());
            VTErrorAlert::showSheetModalForWindow(errorWindow ? errorWindow.data() : windowForSheet(), error);
            if (failure)
                failure();
        },
        this);
}

void SQLiteDocument::tableStructureUpdated()
{
    if (m_dataViewController) {
        m_dataViewController->setRequiresUpdate(true);
        m_dataViewController->tableStructureUpdated();
    }
    if (m_structureViewController)
        m_structureViewController->tableStructureUpdated();
}

// Reloading --------------------------------------------------------------------------

namespace {

bool onMainThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

void SQLiteDocument::setFileWatchTiming(const SQLiteFileWatcher::Timing& timing)
{
    m_fileWatchTiming = timing;
    m_databaseWatchResetTimer->setInterval(timing.rearmDelayMs);
}

void SQLiteDocument::stopFileWatcher()
{
    if (!m_sqliteFileWatcher)
        return;
    m_sqliteFileWatcher->stopWatching();
    // It may be the one calling: it goes once the call has returned.
    m_sqliteFileWatcher.release()->deleteLater();
}

void SQLiteDocument::resetSQLiteFileWatcher()
{
    VT_ASSERT_MAIN_THREAD();
    if (isClosed() || !ApplicationPreferences::sharedInstance().sqliteAutoReloadDatabase())
        return;
    m_databaseWatchResetTimer->stop();
    // A new document has no file of the user's yet, and a converted Access database none
    // that could be read again.
    if (filePath().isEmpty() || m_isMDB)
        return;
    if (!m_sqliteFileWatcher)
        m_sqliteFileWatcher =
            std::make_unique<SQLiteFileWatcher>(filePath(), this, m_fileWatchTiming.checkIntervalMs);
    m_sqliteFileWatcher->startWatching();
}

void SQLiteDocument::sqliteFileWatcherHasDetectedChange(SQLiteFileWatcher&, const QString& path)
{
    spdlog::info("{}", vtFormat("The file %@ was changed by another program.", path).toStdString());
    onReloadDatabase();
}

void SQLiteDocument::onReloadDatabase()
{
    if (m_sqliteFileWatcher)
        m_sqliteFileWatcher->pauseWatching();
    reloadDatabase();
    if (m_sqliteFileWatcher)
        m_sqliteFileWatcher->updateStats();
}

void SQLiteDocument::syncFileModificationDate()
{
    m_fileModificationDate = QFileInfo(filePath()).lastModified().toUTC();
    if (m_sqliteFileWatcher)
        m_sqliteFileWatcher->updateStats();
}

void SQLiteDocument::beganExecution()
{
    if (onMainThread()) {
        executionBegan();
        return;
    }
    m_executionBeganMeanwhile.store(true);
    m_executionLastFinished.store(false);
    m_executionHookCount.fetch_add(1);
    if (!m_executionHookQueued.exchange(true))
        VTDispatch::main([this] { applyExecutionHooks(); }, this);
}

void SQLiteDocument::finishedExecution()
{
    if (onMainThread()) {
        executionFinished();
        return;
    }
    m_executionLastFinished.store(true);
    m_executionHookCount.fetch_add(1);
    if (!m_executionHookQueued.exchange(true))
        VTDispatch::main([this] { applyExecutionHooks(); }, this);
}

void SQLiteDocument::applyExecutionHooks()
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

void SQLiteDocument::executionHookGatheringEnded()
{
    m_executionHookQueued.store(false);
    if (m_executionHookCount.load() != m_executionHooksApplied && !m_executionHookQueued.exchange(true))
        applyExecutionHooks();
}

void SQLiteDocument::executionBegan()
{
    m_databaseWatchResetTimer->stop();
    if (m_sqliteFileWatcher)
        m_sqliteFileWatcher->pauseWatching();
}

void SQLiteDocument::executionFinished()
{
    if (!isClosed())
        m_databaseWatchResetTimer->start();
}

void SQLiteDocument::reloadDatabase()
{
    VT_ASSERT_MAIN_THREAD();
    if (m_isReloading) {
        spdlog::info("Already reloading database. Cannot start process again.");
        return;
    }
    if (isClosed())
        return;
    if (m_isMDB) {
        // The working database was converted from the Access file, not copied from it:
        // there is no SQLite file to read again.
        spdlog::info("A converted Access database is not reloaded.");
        return;
    }
    m_isReloading = true;
    m_reloadDropsChanges = false;
    spdlog::info("{}", vtFormat("I want to reload the database. Has changes: %d", int(isDocumentEdited())).toStdString());
    const auto idle = [this] { return !database() || !database()->isBusy(); };
    if (idle()) {
        continueReload();
        return;
    }
    whenReady(
        [idle] {
            if (idle())
                return true;
            spdlog::info("Waiting for database to finish loading.");
            return false;
        },
        [this] { continueReload(); }, m_fileWatchTiming.busyPollMs);
}

void SQLiteDocument::continueReload()
{
    if (isDocumentEdited()) {
        spdlog::info("I have unsaved chagned. Not loading the database.");
        askAboutUnsavedChanges();
        return;
    }
    startReload();
}

void SQLiteDocument::askAboutUnsavedChanges()
{
    QWidget* window = windowForSheet();
    const auto keep = [this] {
        // The outside change stays unloaded; the watcher's baseline already holds it.
        endReload();
        resetSQLiteFileWatcher();
    };
    if (!window) {
        keep();
        return;
    }
    QPointer<SQLiteDocument> self(this);
    Blocks::showSheetModalForWindow(
        window, QStringLiteral("The database was changed by another program."),
        QStringLiteral("You have changes that are not saved. Reload the database and lose your changes, or keep your "
                       "changes and ignore the outside change?"),
        QMessageBox::Warning, QString(), {QStringLiteral("Reload"), QStringLiteral("Keep My Changes")},
        [self, keep](qint64 index) {
            if (!self || self->isClosed())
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

void SQLiteDocument::startReload()
{
    auto* progress = new ProgressWindowController;
    m_progressWindowController = progress;
    progress->setLabelString(QStringLiteral("Reloading Database"));
    if (QWidget* window = windowForSheet())
        progress->beginSheetModalForWindow(window, nullptr);
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->storeSelection();

    cancelRowCounts();
    const std::shared_ptr<SQLiteConnection> connection = database();
    const QString source = filePath();
    const bool enforceForeignKeys = ApplicationPreferences::sharedInstance().enforceForeignKeys();
    // Read on the main thread only: the work below may outlive the document.
    const auto self = std::make_shared<QPointer<SQLiteDocument>>(this);
    VTDispatch::global([self, connection, source, enforceForeignKeys] {
        spdlog::info("ReloadDatabase is Closing the existing database.");
        spdlog::info("ReloadDatabase is opening the new database.");
        VTError error;
        QString path;
        if (connection) {
            path = SQLiteWorkingCopy::reopen(*connection, source, [enforceForeignKeys](SQLiteConnection& fresh) {
                prepareConnection(fresh);
                VTError pragmaError;
                if (enforceForeignKeys && fresh.executeBatch(QStringLiteral("PRAGMA foreign_keys = ON"), &pragmaError))
                    spdlog::info("Foreign key enforcement has been enabled.");
            }, &error);
        } else {
            error = SQLiteConnection::notOpenError();
        }
        spdlog::info("ReloadDatabase is going to call loadSchema.");
        VTDispatch::main([self, connection, path, error] {
            SQLiteDocument* document = self->data();
            if (!document || document->isClosed()) {
                // The document closed the connection; the new copy is nobody's.
                if (!path.isEmpty()) {
                    connection->close();
                    SQLiteWorkingCopy::removeFiles(path);
                }
                return;
            }
            document->finishReload(path, error);
        });
    });
}

void SQLiteDocument::finishReload(const QString& path, const VTError& error)
{
    if (path.isEmpty()) {
        endReload();
        failOpening(error);
        return;
    }
    m_workingCopy.setPath(path);
    if (m_reloadDropsChanges)
        VTDocument::updateChangeCount(ChangeCleared);
    VTError loadError;
    loadSchema(&loadError, [this] {
        if (isTabVisible(m_window ? m_window->dataToolbarItem() : nullptr)) {
            spdlog::info("ReloadDatabase is reloading data tab.");
            m_dataViewController->reloadData();
        }
        syncFileModificationDate();
        spdlog::info("Finished watching control");
        VTDispatch::after(
            m_fileWatchTiming.settleDelayMs,
            [this] {
                resetSQLiteFileWatcher();
                if (m_databaseTreeViewController)
                    m_databaseTreeViewController->restoreSelection();
                spdlog::info("ReloadDatabase is going to updateUI.");
                updateUI();
                endReload();
            },
            this);
    });
}

void SQLiteDocument::endReload()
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

void SQLiteDocument::onUppercaseText()
{
    if (m_queryViewController)
        m_queryViewController->onUppercaseText();
}

void SQLiteDocument::onLowercaseText()
{
    if (m_queryViewController)
        m_queryViewController->onLowercaseText();
}

void SQLiteDocument::onGoToLine()
{
    if (m_queryViewController)
        m_queryViewController->onGoToLine();
}

void SQLiteDocument::onHistory()
{
    if (m_queryViewController)
        m_queryViewController->onHistory();
}

void SQLiteDocument::onHideShowResults()
{
    m_toggleResultsTimer->start();
}

void SQLiteDocument::doToggleResults()
{
    if (m_queryViewController)
        m_queryViewController->onToggleResults();
}

void SQLiteDocument::presentSaveError(const VTError& error)
{
    showAlert(error.localizedDescription(), QString(), true);
}

void SQLiteDocument::updateUI()
{
    if (!m_window)
        return;
    m_window->menuPopupButton()->setVisible(!m_isBrowsingVersions);
    // The window's table items are the tree's: they follow its selection.
    const bool hasSelection =
        m_databaseTreeViewController && m_databaseTreeViewController->currentlySelectedItem()
        && m_databaseTreeViewController->currentlySelectedItem()->data();
    m_window->newTableMenuItem()->setEnabled(true);
    m_window->renameTableMenuItem()->setEnabled(hasSelection);
    m_window->deleteTableMenuItem()->setEnabled(hasSelection);
    if (QAbstractButton* segment = m_window->generalSegment(0))
        segment->setEnabled(true);
    validateMenuItems();
}

bool SQLiteDocument::validateMenuItem(QAction* item)
{
    if (!m_window || !item)
        return true;
    const bool queryVisible = isTabVisible(m_window->queryToolbarItem());
    const QString action = item->objectName();
    if (action == QLatin1String("onFormatQuery") || action == QLatin1String("onHistory")
        || action == QLatin1String("onUppercaseText") || action == QLatin1String("onLowercaseText")
        || action == QLatin1String("onGoToLine"))
        return queryVisible;
    if (action == QLatin1String("onBrowseVersions"))
        return !versions().isEmpty() && !m_isBrowsingVersions;
    if (action == QLatin1String("onEnableFeedback")) {
        item->setChecked(AppDelegate::allowsFeedback());
        return true;
    }
    if (action == QLatin1String("onHideShowResults"))
        return AppDelegate::updateMenuItems(item, isClosed() ? nullptr : this);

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
    return VTDocument::validateMenuItem(item);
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
    if (m_window->tabView()->widget(index) == m_dataViewController->view() && m_dataViewController->requiresUpdate()) {
        m_dataViewController->reloadColumns();
        m_dataViewController->reloadData(true);
    }
}

double SQLiteDocument::splitViewConstrainMinCoordinate(double proposedMinimum, int dividerIndex) const
{
    return dividerIndex == 0 ? 100.0 : proposedMinimum;
}

void SQLiteDocument::databaseTreeViewSelectedItemChanged(SQLiteDatabaseTreeViewController*,
                                                         const std::shared_ptr<SourceListItem>& item)
{
    // Rename and Delete follow the selection.
    if (m_window) {
        const bool hasSelection = item && item->data();
        m_window->renameTableMenuItem()->setEnabled(hasSelection && !m_isBrowsingVersions);
        m_window->deleteTableMenuItem()->setEnabled(hasSelection && !m_isBrowsingVersions);
    }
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
    std::shared_ptr<SQLiteTable> table = std::dynamic_pointer_cast<SQLiteTable>(item->data());
    if (!table)
        if (const auto column = std::dynamic_pointer_cast<SQLiteTableColumn>(item->data()))
            table = column->parentTable();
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
