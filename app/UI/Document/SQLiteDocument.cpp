/*
 * Runs one open database: it works on a private copy of the user's file, shows its schema in the
 * tree and the tabs, and leaves saving, reloading, exports, imports and sheets to helper objects.
 * A file is normally checked and copied before its window exists (readFromURL, finishReading); the
 * window's first turn then leads through initializeDatabase and finishInitializing to
 * loadSchemaAfterOpening. A document read again enters at initializeDatabase. Schema loads meet in
 * takeSchema, which replaces the names, starts the row counts and fills the tree on the main
 * thread. Closing ends whatever uses the connection before the copy's files go.
 */
#include "SQLiteDocument.h"

#include "AppDelegate.h"
#include "CustomDocumentController.h"
#include "ApplicationPreferences.h"
#include "MDBConverterWindowController.h"
#include "MachTimer.h"
#include "NSAlertBlocks.h"
#include "NSStringVeltrano.h"
#include "SQLTableManager.h"
#include "SQLite2Helper.h"
#include "SQLiteDocumentExports.h"
#include "SQLiteConnection.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "DatabaseTreeSheets.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDefaultApplicationPrompt.h"
#include "SQLiteDocumentCommands.h"
#include "SQLiteDocumentImporter.h"
#include "SQLiteSavePanel.h"
#include "SQLiteDocumentReloader.h"
#include "SQLiteDocumentSaver.h"
#include "SQLiteDocumentSheets.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteFileSaver.h"
#include "SQLiteOpeningConversions.h"
#include "SQLiteQueryViewController.h"
#include "SQLiteStructuralEditRunner.h"
#include "SQLiteStuctureViewController.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableDetailsTabViewController.h"
#include "SQLiteWorkingFolder.h"
#include "SourceListItem.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTDocumentController.h"
#include "VTFormat.h"
#include "VTHeap.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <spdlog/spdlog.h>

#include <utility>

namespace {

const QString& ErrorDomain = SQLiteWorkingCopy::ErrorDomain;

// The result is always false, so that a caller can set the error and leave with one return
// statement.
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
    VTHeap::returnFreedRoomPromptly();
    m_exports = new SQLiteDocumentExports(*this);
    m_importer = new SQLiteDocumentImporter(this);
    m_toggleResultsTimer = new QTimer(this);
    m_toggleResultsTimer->setSingleShot(true);
    m_toggleResultsTimer->setInterval(250);
    connect(m_toggleResultsTimer, &QTimer::timeout, this, &SQLiteDocument::doToggleResults);
    m_reloader = new SQLiteDocumentReloader(*this);
    m_structuralEdits = new SQLiteStructuralEditRunner(*this);
    m_defaultApplicationPrompt = new SQLiteDefaultApplicationPrompt(*this);
    m_sheets = new SQLiteDocumentSheets(*this);
    m_conversions = new SQLiteOpeningConversions(*this);
    m_saver = new SQLiteDocumentSaver(*this, m_workingCopy);
    // A document saved elsewhere watches its new file from the next arming on.
    connect(this, &VTDocument::filePathChanged, m_reloader, &SQLiteDocumentReloader::filePathChanged);
}

// Takes the same main steps as close, for a document destroyed without it: a running save is
// waited for while the working copy still exists, and the files go only after the connection to
// them has closed.
SQLiteDocument::~SQLiteDocument()
{
    m_saver->waitForSave();
    m_conversions->dismissAccessConverter();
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

// Takes one of two ways. With a window already loaded (a restored version, Revert to Saved) the
// reading is only queued, and true says nothing about its outcome: a failure shows later through
// failOpening. Without a window, openBeforeWindow reports failures in `error`.
bool SQLiteDocument::readFromURL(const QString& path, const QString&, VTError* error)
{
    spdlog::info("Want to read from URL: {}", path.toStdString());
    // The path counts only for a document that has no file yet; the steps after this go by
    // filePath().
    if (filePath().isEmpty())
        setFilePath(path);
    if (m_windowLoaded) {
        VTDispatch::main([this] { initializeDatabase(); }, this);
        return true;
    }
    return openBeforeWindow(error);
}

bool SQLiteDocument::openBeforeWindow(VTError* error)
{
    // A file that cannot become a working database fails before its window shows (here,
    // or when the copy started here is opened), so that its alert goes on the window the
    // open came from.
    if (!SQLiteWorkingCopy::checkIsRegularFile(filePath(), error))
        return false;
    // Access files are converted under sheets of the document's window; an SQLite 2 file
    // is upgraded at the user's word before any window shows.
    if (MDBConverterWindowController::isFileMDB(filePath()))
        return true;
    if (SQLite2Helper::isSQLite2Database(filePath()) && !m_conversions->upgradeSQLite2FileBeforeWindow(error))
        return false;
    if (requiresAccessToParentFolder()) {
        VTError::assign(error, folderAccessError());
        return false;
    }
    // This only starts the copy. finishReading collects it through m_pendingCopy, and the caller
    // can build the window in the meantime.
    return SQLiteWorkingCopy::startOpening(filePath(), &m_pendingCopy, error);
}

bool SQLiteDocument::finishReading(VTError* error)
{
    // Nothing is pending for an Access file, which is converted once the window exists, or for a
    // document whose window was loaded already and whose reading was queued. Both count as success
    // here, and initializeDatabase opens the database later.
    if (!m_pendingCopy.isActive())
        return true;
    const SQLiteWorkingCopy::Copy copy = m_pendingCopy.finish(error);
    if (!copy.database)
        return false;
    installDatabase(copy);
    // Tells initializeDatabase to use this copy instead of making another. The flag is cleared on
    // first use, so a later reading of the same document goes back to the file.
    m_openedBeforeWindow = true;
    return true;
}

VTError SQLiteDocument::folderAccessError() const
{
    return VTError(ErrorDomain, 11,
                   vtFormat("The folder of “%@” must be writable to open a database that uses a write-ahead log.",
                            displayName()));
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

// Asking for the view makes it when the Query tab has not been in front yet, so callers get a
// controller whose widgets exist. Null before the window is built.
SQLiteQueryViewController* SQLiteDocument::queryViewController() const
{
    if (m_queryViewController)
        m_queryViewController->view();
    return m_queryViewController;
}

SQLiteQueryViewController* SQLiteDocument::createQueryViewController()
{
    return new SQLiteQueryViewController(this);
}

SQLiteStuctureViewController* SQLiteDocument::createStructureViewController()
{
    return new SQLiteStuctureViewController(this);
}

// Builds the window and its controllers once; a second call does nothing. The controllers come
// first because the tree view, the tab pages and the menu commands are connected to them. The
// database is not touched here: the last step queues windowControllerDidLoadNib, so that reading
// starts on a later turn of the main loop.
void SQLiteDocument::makeWindowControllers()
{
    if (m_window) {
        spdlog::info("AwakeFromNib called. Already loaded though.");
        return;
    }
    spdlog::info("AwakeFromNib");
    auto* window = new SQLiteDocumentWindow;
    // Closing then only hides the window and does not delete it, as m_window and the controllers
    // still refer to it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Qt replaces "[*]" with the mark of unsaved changes while the window is flagged as modified,
    // and shows nothing there otherwise.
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
    // A tab's view is made when the tab first comes to the front, unless something asks
    // for it sooner: the window shows without building the three tabs behind the first.
    const QList<QPointer<SQLiteDocumentViewController>> tabs{m_tableTabViewController, m_dataViewController,
                                                              m_queryViewController, m_structureViewController};
    // The position in `tabs` is used as the TabIndex value, here and in loadTab, so the order of
    // that list has to match the enumeration. A new tab must be added at the same place in both.
    for (qsizetype tab = 0; tab < tabs.size(); ++tab)
        tabs.at(tab)->setViewContainer(window->tabPage(SQLiteDocumentWindow::TabIndex(tab)));
    // The lambda holds its own copy of the guarded pointers, so a controller that has gone reads
    // as null. The range check also covers -1, which a stacked widget reports when it has no page.
    const auto loadTab = [tabs](int index) {
        if (index >= 0 && index < tabs.size() && tabs.at(index))
            tabs.at(index)->view();
    };
    connect(window->tabView(), &QStackedWidget::currentChanged, this, loadTab);

    SQLiteDocumentCommands::connectWindow(this, m_window, m_databaseTreeViewController);
    applyExecuteShortcut();
    window->setSelectedItem(window->schemaToolbarItem());
    window->tabView()->setCurrentIndex(SQLiteDocumentWindow::SchemaTab);
    // The Schema tab is in front from the start: no change of tab announces it. Its view
    // is made on the turn after the window's first paint, so that the window shows without
    // waiting for it (nothing is selected to show in it yet).
    connect(window, &SQLiteDocumentWindow::firstPainted, this,
            [loadTab] { loadTab(SQLiteDocumentWindow::SchemaTab); }, Qt::QueuedConnection);
    window->executeToolbarItem()->setEnabled(false);
    updateUI();

    m_dataViewController->setDocument(this);
    m_structureViewController->setDocument(this);
    m_tableTabViewController->setDocument(this);
    m_queryViewController->setDocument(this);

    setWindow(window);
    VTDispatch::main([this] { windowControllerDidLoadNib(); }, this);
}

// Puts the preferred key on the Execute menu item. A key "r" with the Control modifier is raised
// to "R" and becomes Ctrl+R. An empty key removes the shortcut. Runs while the window is built and
// again on a change of preferences; without a window or that menu item it does nothing.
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
    // The mask drops bits that are no modifiers. Modifiers written in the key text itself are
    // merged in, and only the first key of a longer sequence is used.
    const auto modifiers = Qt::KeyboardModifiers(int(preferences.queryMenuKeyEquivalentMask()) & Qt::KeyboardModifierMask);
    execute->setShortcut(QKeySequence(QKeyCombination(modifiers | key[0].keyboardModifiers(), key[0].key())));
}

// First step after the window is up. An Access file takes the detour through the converter and
// goes on in its callback; other documents, untitled ones included, go straight to
// continueOpening.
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
        m_conversions->convertAccessFile([this](const QString& converted) {
            // The converted file is the working database itself: nothing is copied. The
            // conversion is a change that no file holds yet.
            m_workingCopy.setPath(converted);
            // Has to be set before continueOpening: it makes openDatabase open the converted file
            // in place, and keeps the folder check away from the Access original.
            m_isMDB = true;
            continueOpening();
            // Opening may have failed and closed the document by now; only one still open is
            // marked as changed.
            if (!isClosed())
                updateChangeCountForced(ChangeDone);
        });
        // The callback continues the opening. Falling through would open the document a second
        // time, before the conversion is done.
        return;
    }
    continueOpening();
}

MDBConverterWindowController* SQLiteDocument::mdbConverterWindowController() const
{
    return m_conversions->mdbConverterWindowController();
}

void SQLiteDocument::continueOpening()
{
    // A copy made before the window has passed this check in openBeforeWindow already, so it is
    // not asked again.
    if (!m_openedBeforeWindow && requiresAccessToParentFolder()) {
        spdlog::info("Need further access");
        failOpening(folderAccessError());
        return;
    }
    initializeDatabase();
    // A file of several names is told of once, at opening.
    if (!isClosed() && m_window && !isMDB() && !filePath().isEmpty() && SQLiteFileSaver::nameCount(filePath()) > 1) {
        spdlog::warn("{} has {} names.", filePath().toStdString(), SQLiteFileSaver::nameCount(filePath()));
        m_window->showOtherNames(displayName(), SQLiteFileSaver::isInWriteAheadLogMode(filePath()));
    }
}

// Gets the database from one of three sources: a new empty working copy for a new document, the
// copy already installed by finishReading, or the file itself, opened now. The last is also the
// way of a converted Access file and of a document read again. A failure goes to failOpening, and
// the schema is not loaded.
void SQLiteDocument::initializeDatabase()
{
    spdlog::info("InitializeDatabase entered");
    ApplicationPreferences::follow(this, m_observesPreferences, [this] { applicationPreferencesChanged(); });
    if (m_isNewDocument) {
        // Cleared before anything can fail, so that a later reading of this document goes to its
        // file and does not start on an empty database again.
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
        // Reading and clearing the flag in one step makes the early copy count once: the next
        // call, on Revert to Saved for example, opens the file afresh.
        if (std::exchange(m_openedBeforeWindow, false)) {
            // The working copy was made when the file was read.
            finishInitializing(true);
            return;
        }
        // A document read again has skipped openBeforeWindow, and the file at the path may have
        // been replaced since the first opening, so the check is repeated here.
        VTError notAFile;
        if (!SQLiteWorkingCopy::checkIsRegularFile(filePath(), &notAFile)) {
            failOpening(notAFile);
            return;
        }
        if (SQLite2Helper::isSQLite2Database(filePath()) && !m_conversions->upgradeSQLite2File())
            return;
        VTError error;
        if (!openDatabase(&error)) {
            failOpening(error);
            return;
        }
    }
    finishInitializing();
}

void SQLiteDocument::finishInitializing(bool copiedBeforeWindow)
{
    // Execute works on the Query tab only; a document read again (a restored version,
    // Revert to Saved) may be showing it.
    if (m_window)
        m_window->executeToolbarItem()->setEnabled(isTabVisible(m_window->queryToolbarItem()));
    // From here on readFromURL starts initializeDatabase again in the existing window and no
    // longer takes the way for documents without one.
    m_windowLoaded = true;
    VTDispatch::after(500, [this] { checkExtensions(); }, this);
    // A copy made while the window was built is read at once when the window has painted
    // by now, ahead of the Schema tab's view that waits for that paint too (it shows nothing
    // until a table is chosen); otherwise on the next turn, so that the window can paint
    // first.
    if (copiedBeforeWindow && m_window && m_window->hasPainted())
        loadSchemaAfterOpening();
    else
        VTDispatch::main([this] { loadSchemaAfterOpening(); }, this);
}

// Loads the schema for a first opening and for a document read again. The two differ in what
// happens to the user's place: the first load switches to the Schema tab and clears the selection,
// a later one runs inside refreshTree, which puts selection and scroll position back.
void SQLiteDocument::loadSchemaAfterOpening()
{
    // This may run a turn after it was asked for, and the document can be closed in between.
    if (isClosed())
        return;
    for (SQLiteDocumentViewController* tab : std::initializer_list<SQLiteDocumentViewController*>{
             m_queryViewController, m_tableTabViewController, m_dataViewController, m_structureViewController})
        if (tab)
            tab->restoredFromVersions();
    // The first load starts on the Schema tab with nothing selected; a document read again
    // (Revert to Saved, a restored version) keeps the user's place: the tab in front and
    // the item selected in the tree.
    const bool firstLoad = !std::exchange(m_schemaShown, true);
    VTError error;
    // `error` is captured by reference, which holds only because loadSchema and refreshTree do
    // their work before they return. Making either of them asynchronous would leave the reference
    // dangling.
    const auto load = [this, &error, firstLoad] {
        loadSchema(&error, [this, firstLoad] {
            if (firstLoad) {
                onSchema();
                if (m_databaseTreeViewController)
                    m_databaseTreeViewController->deselectAll();
            }
            updateUI();
            m_reloader->resetFileWatcherLater();
        });
    };
    if (firstLoad)
        load();
    else
        refreshTree(load);
    // Shown after the tree was filled, so the user sees whatever could be read behind the alert.
    if (error.isSet())
        showAlert(error.localizedDescription(), QString(), true);
}

// Opens the document's file as a new working copy, or a converted Access database in place. The
// path of the present copy is noted first, because installDatabase replaces it and the old files
// are still to be removed. On failure the old connection is closed already, but its files stay
// until the document closes.
bool SQLiteDocument::openDatabase(VTError* error)
{
    const QString previousCopy = tempDatabasePath();
    closeDatabase();
    if (m_isMDB) {
        // The converted file is the only place that holds the converted data; filePath() still
        // names the Access original, which cannot be opened as a database.
        auto database = SQLiteConnection::databaseWithPath(previousCopy);
        if (previousCopy.isEmpty() || !SQLiteWorkingCopy::isRegularFile(previousCopy) || !database->openObserved()) {
            // When the path is empty or the file is missing, openObserved is never reached and the
            // connection has no error of its own; code 22 stands in, so that the caller has a
            // message to show.
            VTError::assign(error, database->lastError().isSet()
                                       ? database->lastError()
                                       : VTError(ErrorDomain, 22, QStringLiteral("The converted database is missing.")));
            return false;
        }
        installDatabase(SQLiteWorkingCopy::Copy{database, previousCopy, {}, false});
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
    // Nothing may still read from the connection that closes (Revert to Saved closes it
    // too): the Data tab's read streams its rows between turns, the row counts run apart.
    cancelRowCounts();
    if (m_dataViewController)
        m_dataViewController->endReads();
    if (const std::shared_ptr<SQLiteConnection>& database = m_workingCopy.database()) {
        // The delegate goes first, so that closing cannot call back into a document that may be in
        // its destructor.
        database->setDelegate(nullptr);
        database->close();
    }
}

// Makes an opened copy the document's database. The order matters: install has to come first,
// because enableForeignKeysIfRequired finds the connection through database(), which reads
// m_workingCopy. The saver is told that the document was read before the connection is put to use.
void SQLiteDocument::installDatabase(const SQLiteWorkingCopy::Copy& copy)
{
    m_workingCopy.install(copy);
    m_saver->documentRead();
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

// A converted document is exempt: its database is the private converted file, and the folder of
// the original plays no part in opening it.
bool SQLiteDocument::requiresAccessToParentFolder() const
{
    return !m_isMDB && !filePath().isEmpty() && SQLiteWorkingCopy::needsWritableFolder(filePath());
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
    // The target decides, not the document's origin: a converted database can be saved to a new
    // file, but not over a file that holds Access data.
    if (m_isMDB && SQLiteWorkingCopy::looksLikeAccess(path))
        return fail(error, 21, vtFormat("The converted database cannot be saved over the Access file “%@”.",
                                        QFileInfo(path).fileName()));
    return m_saver->writeToURL(path, error);
}

bool SQLiteDocument::commitCellEditsBeforeSaving()
{
    // A value still in a cell's editor is part of what is saved. Where writing it started a
    // read of the rows again (triggers carried the change to other rows), that read ends
    // first: the save must find the connection free. The caller reads them again after.
    const bool readingBefore = m_dataViewController && m_dataViewController->isReading();
    const bool committed = commitOpenCellEdits();
    // Only a read that the commit itself started is ended. One that was running before is left
    // alone, as readingBefore shows.
    if (!readingBefore && m_dataViewController && m_dataViewController->isReading()) {
        m_dataViewController->endReads();
        // The rows were cut short, so they are marked as out of date; saveDocument reads them
        // again for a visible Data tab, and a hidden one does so when it comes to the front.
        m_dataViewController->setRequiresUpdate(true);
    }
    return committed;
}

void SQLiteDocument::saveDocument()
{
    commitCellEditsBeforeSaving();
    m_saver->saveDocument();
    // A Data tab that is not in front needs nothing here: tabViewWillSelectTabViewItem reads its
    // rows when it is chosen.
    if (m_dataViewController && m_dataViewController->requiresUpdate() && isDataTabVisible()) {
        const QPointer<SQLiteDataViewController> data(m_dataViewController);
        // The reading waits for the end of the save, as both need the connection. The controller
        // may have gone by then, or the rows may have been read for another reason, hence the
        // second look at requiresUpdate.
        m_saver->whenSaved([data] {
            if (data && data->requiresUpdate())
                data->reloadData();
        });
    }
}

// A cell value that was refused keeps the document open: `done` gets false at once, and the saver
// is not asked. Otherwise the saver takes over `done` and the decision.
void SQLiteDocument::canClose(const std::function<void(bool)>& done)
{
    if (!commitCellEditsBeforeSaving()) {
        done(false); // the grid's alert says why the value was refused
        return;
    }
    m_saver->canClose(done);
}

void SQLiteDocument::saveBeforeTermination()
{
    commitCellEditsBeforeSaving();
    m_saver->saveBeforeTermination();
}

void SQLiteDocument::setAutosaveDelay(int milliseconds)
{
    m_saver->setAutosaveDelay(milliseconds);
}

QString SQLiteDocument::askForSavePath()
{
    return SQLiteSavePanel::askForPath(windowForSheet(), filePath(), displayName(), m_isMDB);
}

bool SQLiteDocument::save(VTError* error)
{
    // While the document's path still names the Access original, Save turns into Save As. Once the
    // path names a file that does not look like Access, the ordinary save below applies.
    if (m_isMDB && SQLiteWorkingCopy::looksLikeAccess(filePath())) {
        const QString path = askForSavePath();
        // An empty path is treated as a cancelled panel: the save fails with no error set.
        if (path.isEmpty())
            return false;
        return saveAs(path, error);
    }
    return VTDocument::save(error);
}

void SQLiteDocument::updateChangeCount(ChangeType change)
{
    updateChangeCountForced(change);
}

// Only a change that was made reaches the saver; clearing the count does not tell it anything.
void SQLiteDocument::updateChangeCountForced(ChangeType change)
{
    VTDocument::updateChangeCount(change);
    if (change == ChangeDone)
        m_saver->documentChanged();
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

// Writes a kept version over the document's file and reads that file again. `index` is a position
// in versions(). A save under way is waited for first, because it writes the same file. If the
// version cannot be written, the open document stays as it was.
bool SQLiteDocument::restoreVersion(qsizetype index, VTError* error)
{
    m_saver->waitForSave();
    if (!m_workingCopy.restoreVersion(index, filePath(), error))
        return false;
    // The document's own write is no outside change.
    syncFileModificationDate();
    // With the window loaded, readFromURL only queues the reading and finishReading finds nothing
    // pending, so both succeed at once. What goes wrong in the reading itself is shown by
    // failOpening and does not come back in `error`.
    if (!readFromURL(filePath(), fileType(), error) || !finishReading(error))
        return false;
    VTDocument::updateChangeCount(ChangeCleared);
    return true;
}

void SQLiteDocument::onBrowseVersions() { m_sheets->onBrowseVersions(); }

VersionBrowserWindowController* SQLiteDocument::versionBrowserWindowController() const { return m_sheets->versionBrowserWindowController(); }

void SQLiteDocument::removeVersionFiles()
{
    m_workingCopy.removeVersions();
}

// Polls `ready` on a timer and runs `then` at most once, as soon as `ready` is true. The first
// test comes after one interval, never inside this call. There is no limit on the number of tries;
// closing the document ends the wait without running `then`.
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
        // Stopped before `then` runs: `then` may open an alert or otherwise let the event loop
        // turn, and another tick would run it twice. The timer is deleted later because this code
        // is still being called from its signal.
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start();
}

void SQLiteDocument::checkExtensions() { m_defaultApplicationPrompt->checkExtensions(); }

void SQLiteDocument::defaultAlertDidEnd(qint64 returnCode)
{
    SQLiteDefaultApplicationPrompt::defaultAlertDidEnd(returnCode);
}

void SQLiteDocument::onLoadExtension() { m_sheets->onLoadExtension(); }

void SQLiteDocument::loadExtension(const QString& path) { m_sheets->loadExtension(path); }

void SQLiteDocument::onExportCSV() { m_exports->onExportCSV(); }

void SQLiteDocument::onExportXML() { m_exports->onExportXML(); }

void SQLiteDocument::onExportJson() { m_exports->onExportJson(); }

void SQLiteDocument::onExportMySQL() { m_exports->onExportMySQL(); }

void SQLiteDocument::onExportObjectiveC() { m_exports->onExportObjectiveC(); }

void SQLiteDocument::onExportSQLite2() { m_exports->onExportSQLite2(); }

void SQLiteDocument::onImportCSV() { m_importer->onImportCSV(); }

void SQLiteDocument::onImportJSON() { m_importer->onImportJSON(); }

void SQLiteDocument::onImportXML() { m_importer->onImportXML(); }

void SQLiteDocument::importData(const QList<QVariantList>& rows, const QStringList& columnNames, bool mapColumnsToIndex) { m_importer->importData(rows, columnNames, mapColumnsToIndex); }

void SQLiteDocument::dataWasImported()
{
    // The schema comes first, as the load replaces the table objects; the rows are then read for
    // the tables as the import left them.
    reloadSchema(false);
    if (isDataTabVisible())
        m_dataViewController->reloadData();
    updateChangeCount(ChangeDone);
}

void SQLiteDocument::onCompareDatabase() { m_sheets->onCompareDatabase(); }

void SQLiteDocument::compareDatabase(const QString& path) { m_sheets->compareDatabase(path); }

CompareDatabaseWindowController* SQLiteDocument::compareDatabaseWindowController() const { return m_sheets->compareDatabaseWindowController(); }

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

// Ends the document's work in the order in which one part depends on another: the save, then the
// converter, the running query, the timers and the structural edits, and only then the connection.
// The files are removed after the connection that had them open has closed, and the base class
// closes last.
void SQLiteDocument::close()
{
    spdlog::info("Close");
    m_saver->waitForSave();
    m_conversions->dismissAccessConverter();
    // A statement the query tab still runs must end before the database closes (the Data
    // tab's read and the row counts end in closeDatabase).
    if (m_queryViewController)
        m_queryViewController->close();
    // Toggles and file checks still waiting would otherwise fire for a document that is closed.
    m_toggleResultsTimer->stop();
    m_reloader->stop();
    // A structural edit under way keeps nothing; the connection's close waits for it, as
    // for every other job that uses the connection.
    m_structuralEdits->cancelAll();
    closeDatabase();
    removeTemporaryDatabaseFiles();
    removeVersionFiles();
    VTDocument::close();
}

// Ends an opening that failed. The signal goes out before any alert, so listeners do not wait for
// the user. With a window, the document stays until the alert is dismissed and closes then;
// without one it closes at once.
void SQLiteDocument::failOpening(const VTError& error)
{
    spdlog::error("Opening {} failed: {}", filePath().toStdString(), error.localizedDescription().toStdString());
    // Only files that opened are offered again.
    VTDocumentController::sharedDocumentController().forgetRecentDocumentURL(filePath());
    emit openingFailed(error.localizedDescription().isEmpty() ? QStringLiteral("The database could not be opened.")
                                                              : error.localizedDescription());
    if (QWidget* window = windowForSheet()) {
        // The document can be destroyed while the alert is still up; the guarded pointer then
        // turns the callback into nothing.
        QPointer<SQLiteDocument> self(this);
        CustomDocumentController::showOpenFailure(error, window, [self] {
            if (self)
                self->close();
        });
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

    ReadSchema schema;
    // Without a connection the load still goes on to takeSchema, with empty lists and an error.
    // The tree is emptied and `finished` runs, so no tables of an earlier load stay on show.
    if (database())
        schema = readSchema(*database());
    else
        schema.error = VTError(ErrorDomain, 20, QStringLiteral("The database is not open."));
    return takeSchema(std::move(schema), error, finished);
}

// Works only on the connection it is given and returns what it read, without the main-thread check
// of its neighbours. The result is then handed to takeSchema or to reloadSchema(ReadSchema), which
// do insist on the main thread. An error comes back in the result, next to whatever tables were
// read.
SQLiteDocument::ReadSchema SQLiteDocument::readSchema(SQLiteConnection& database)
{
    MachTimer stopwatch;
    ReadSchema schema;
    schema.tables = SQLTableManager::tablesForDatabase(&database, &schema.systemTables, &schema.error);
    // The pages the reading brought in go before the tree and the names take their
    // room, so that what stays is not spread among pages kept for a few blocks.
    database.releaseMemory();
    spdlog::info("{}", vtFormat("loadSchema took: %@.", Veltrano::stringFromSeconds(stopwatch.elapsedSeconds(), true))
                           .toStdString());
    // The reader's figure is no count: a table shows a count once it has been counted.
    for (const auto& table : std::as_const(schema.tables))
        table->setRowCount(std::nullopt);
    return schema;
}

// Takes in a schema that the caller has read already. An error in it is not shown. Capturing
// `schema` by reference works because refreshTree runs its block before returning.
void SQLiteDocument::reloadSchema(ReadSchema schema)
{
    VT_ASSERT_MAIN_THREAD();
    refreshTree([this, &schema] {
        VTError error;
        takeSchema(std::move(schema), &error, {});
    });
}

// Makes a read schema the current one: old counts stop, the names are replaced, new counts start,
// then the tree, the tabs, the signal's listeners and last `finished` get their turn. `error` must
// not be null, as it is dereferenced below. The result is false when an error is set, but the
// tables that were read are shown all the same.
bool SQLiteDocument::takeSchema(ReadSchema schema, VTError* error, const std::function<void()>& finished)
{
    VT_ASSERT_MAIN_THREAD();
    // Counts of the previous load would only compete with the new ones.
    cancelRowCounts();
    if (schema.error.isSet())
        VTError::assign(error, schema.error);
    const QList<std::shared_ptr<SQLiteTable>> tables = std::move(schema.tables);
    const QList<std::shared_ptr<SQLiteTable>> systemTables = std::move(schema.systemTables);
    SQLiteSchemaFeedback::recordIfAllowed(database().get(), *error);

    // The tree keeps both lists as long as the schema: made at their size, with no room
    // left over from growing.
    const qsizetype viewCount =
        std::count_if(tables.cbegin(), tables.cend(), [](const auto& table) { return table->isView(); });
    // With 10 tables of which 3 are views, room is made for 7 and for 3, which is what the loop
    // below puts in.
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
    // With counts under way the page cache is still in use, and rowCountArrived releases it after
    // the last one. Nothing is being counted when counts are switched off or there are no tables,
    // for example; then the release has to happen here.
    if (!m_rowCounter.isCountingAny())
        releaseLoadMemory();
    return !error->isSet();
}

// With treeOnly the tree is drawn again from the tables it has; otherwise the schema is read from
// the database in between. An error of that reading stays in the local variable and is not shown.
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

// Keeps the user's place in the tree while `between` replaces its contents. `between` runs exactly
// once and before this returns, also when there is no tree, so callers may capture locals by
// reference.
void SQLiteDocument::refreshTree(const std::function<void()>& between)
{
    if (!m_databaseTreeViewController) {
        if (between)
            between();
        return;
    }
    // Both are stored before `between`, while the old items still exist. The scroll position is
    // restored last, so that it holds even if restoring the selection scrolls the tree.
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

// Counts views again, since their rows depend on other tables. Tables whose count has not arrived
// are put on the new list too: with 2 views and 1 table still being counted, 3 are started.
// Without any view the method leaves early, and the running counts go on undisturbed.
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

// Takes one result of the row counter; an empty count leaves the table without a figure. After the
// last result the memory the counting used is given back.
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
    VTHeap::returnFreePagesInBackground();
}

// Name lookups -----------------------------------------------------------------------

std::shared_ptr<SQLiteDatabaseConnectionDetails> SQLiteDocument::databaseConnectionDetails()
{
    // An untitled document has no path and gives an empty URL; its details still carry the
    // connection.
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
    // Loading again is what brings a changed row count preference into effect: loadRowCounts reads
    // it at the end of the load.
    reloadSchema(false);
    enableForeignKeysIfRequired();
}

// Structural edits -------------------------------------------------------------------

namespace {
const QString UpdatingSchemaTitle = QStringLiteral("Updating Schema");
} // namespace

// The four overloads differ only in what they fill in: a null window where none is given, and the
// title "Updating Schema". They end in the last one, which hands the edit to the runner. Success
// and failure are reported through the callbacks, not by a result.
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
    m_structuralEdits->run(table, std::move(block), window, std::move(success), std::move(failure), progressTitle);
}

// Unlike updateTable, it takes a change that is not tied to one table, and its failure callback
// receives the error.
void SQLiteDocument::changeSchema(SchemaChange change, QWidget* window, std::function<void()> success,
                                  std::function<void(const VTError&)> failure, const QString& progressTitle)
{
    m_structuralEdits->runChange(std::move(change), window, std::move(success), std::move(failure), progressTitle);
}

// The rows on show may no longer fit the table's columns, so they are marked as out of date before
// the Data tab is told of the new structure.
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

bool SQLiteDocument::isReloading() const { return m_reloader->isReloading(); }

void SQLiteDocument::reloadDatabase() { m_reloader->reloadDatabase(); }

void SQLiteDocument::onReloadDatabase() { m_reloader->onReloadDatabase(); }

// Decides whether a change of the file is worth a question. Two cases are taken in quietly, by
// letting the watcher adopt the file's present state: the saver has met the change already, or
// only the log of the document's own save was folded in. Anything else goes to onReloadDatabase.
void SQLiteDocument::sqliteFileWatcherHasDetectedChange(SQLiteFileWatcher&, const QString& path)
{
    spdlog::info("{}", vtFormat("The file %@ was changed by another program.", path).toStdString());
    // One outside change, one question: when a save found it first, the user has been
    // asked about it already (or is being asked); the watcher takes it in quietly.
    if (m_saver->stopped() == SQLiteDocumentSaver::Stop::ChangedOutside) {
        m_reloader->updateStats();
        return;
    }
    // The log of the document's own last save, folded in by a program whose read kept it,
    // is no outside change: the pages are the ones saved.
    const SQLiteFileFingerprint now = SQLiteFileFingerprint::of(filePath());
    if (!isMDB() && SQLiteFileSaver::isOwnLogFoldedIn(filePath(), m_workingCopy.fingerprint(), now)) {
        spdlog::info("The log of the last save was folded in by another program: no change.");
        // The folded file differs from the one the save left. Without the new fingerprint, the
        // next comparison would take that difference for an outside change.
        m_workingCopy.setFingerprint(now);
        m_reloader->updateStats();
        return;
    }
    onReloadDatabase();
}

void SQLiteDocument::resetSQLiteFileWatcher() { m_reloader->resetFileWatcher(); }

void SQLiteDocument::syncFileModificationDate() { m_reloader->syncFileModificationDate(); }

const QDateTime& SQLiteDocument::fileModificationDate() const { return m_reloader->fileModificationDate(); }

SQLiteFileWatcher* SQLiteDocument::sqliteFileWatcher() const { return m_reloader->fileWatcher(); }

const SQLiteFileWatcher::Timing& SQLiteDocument::fileWatchTiming() const { return m_reloader->timing(); }

void SQLiteDocument::setFileWatchTiming(const SQLiteFileWatcher::Timing& timing) { m_reloader->setTiming(timing); }

void SQLiteDocument::beganExecution() { m_reloader->beganExecution(); }

void SQLiteDocument::finishedExecution() { m_reloader->finishedExecution(); }

// Points the document at another working file without opening a connection. Path and fingerprint
// are both in place before the saver is told, as in installDatabase, where the install comes
// before documentRead.
void SQLiteDocument::moveWorkingCopyTo(const QString& path, const SQLiteFileFingerprint& fingerprint)
{
    m_workingCopy.setPath(path);
    m_workingCopy.setFingerprint(fingerprint);
    m_saver->documentRead();
}

void SQLiteDocument::reloadDiscardingChanges() { m_reloader->reloadDiscardingChanges(); }

// The window -------------------------------------------------------------------------

bool SQLiteDocument::isTabVisible(QAction* toolbarItem) const
{
    // The selected toolbar item decides, compared by object name, and not the page of the tab
    // view. In selectTab the two differ for a moment, after the item has changed and before the
    // page does.
    return m_window && toolbarItem && m_window->selectedItemIdentifier() == toolbarItem->objectName();
}

bool SQLiteDocument::isDataTabVisible() const
{
    return isTabVisible(m_window ? m_window->dataToolbarItem() : nullptr);
}

// The position in the window's list of tab items, or -1 when there is no window or none of the
// items is selected.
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

// The toolbar item is selected first, because validateMenuItems at the end goes by it. A Data tab
// with rows out of date is brought up to date before its page comes to the front.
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
    queryViewController()->focusQuery();
}

void SQLiteDocument::onStructure()
{
    if (!m_window)
        return;
    // The page is filled before the tab is switched, so that it does not come up with old
    // contents.
    m_structureViewController->reloadData();
    selectTab(m_window->structureToolbarItem(), SQLiteDocumentWindow::StructureTab, false);
}

void SQLiteDocument::onExecute()
{
    // The pointer is tested directly, and the call then goes through the accessor, which makes the
    // tab's view if it was never in front. The other query commands below follow the same pattern.
    if (m_queryViewController)
        queryViewController()->onExecute();
}

void SQLiteDocument::onCommentUncomment()
{
    if (m_queryViewController)
        queryViewController()->onCommentUncomment();
}

void SQLiteDocument::onFormatQuery()
{
    if (m_queryViewController)
        queryViewController()->onFormatQuery();
}

void SQLiteDocument::onUppercaseText()
{
    if (m_queryViewController)
        queryViewController()->onUppercaseText();
}

void SQLiteDocument::onLowercaseText()
{
    if (m_queryViewController)
        queryViewController()->onLowercaseText();
}

void SQLiteDocument::onGoToLine()
{
    if (m_queryViewController)
        queryViewController()->onGoToLine();
}

void SQLiteDocument::onHistory()
{
    if (m_queryViewController)
        queryViewController()->onHistory();
}

void SQLiteDocument::onHideShowResults()
{
    // Starting a running timer sets it back, so quick repeats become one toggle: asked at 0 ms and
    // again at 100 ms, the results toggle once, at 350 ms.
    m_toggleResultsTimer->start();
}

void SQLiteDocument::doToggleResults()
{
    if (m_queryViewController)
        queryViewController()->onToggleResults();
}

void SQLiteDocument::presentSaveError(const VTError& error)
{
    showAlert(error.localizedDescription(), QString(), true);
}

// Brings the menus and table buttons into line with the tree's selection and the version browser.
// An item without data does not count as a selection, so there is nothing to rename or delete.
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

// Returns whether the item should be enabled and sets check marks on the way. Commands are known
// by object name first, then by their visible text, so changing either string in the window breaks
// the match here. Items not recognised are left to the base class.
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
    // A closed document is passed as null, so that the item is not set up from it.
    if (action == QLatin1String("onHideShowResults"))
        return AppDelegate::updateMenuItems(item, isClosed() ? nullptr : this);

    const QString title = item->text();
    const QList<QPair<QString, QAction*>> tabItems{{QStringLiteral("Schema"), m_window->schemaToolbarItem()},
                                                   {QStringLiteral("Data"), m_window->dataToolbarItem()},
                                                   {QStringLiteral("Query"), m_window->queryToolbarItem()},
                                                   {QStringLiteral("Structure"), m_window->structureToolbarItem()}};
    // A match only sets the check mark; the method goes on to the base class for the enabled
    // state. With the Data tab in front, "Data" is checked and the other three titles are
    // unchecked.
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
    // Rows are read late: a new selection or a changed structure only sets the mark, and the
    // reading happens when the tab is chosen. The columns go first, since the rows are laid out in
    // them.
    if (index == SQLiteDocumentWindow::DataTab && m_dataViewController->requiresUpdate()) {
        m_dataViewController->reloadColumns();
        m_dataViewController->reloadData(true);
    }
}

// The first divider can go no further left than 100; others keep the proposed limit.
// makeWindowControllers passes 0.0 and 0 and uses the 100 as the tree's minimum width.
double SQLiteDocument::splitViewConstrainMinCoordinate(double proposedMinimum, int dividerIndex) const
{
    return dividerIndex == 0 ? 100.0 : proposedMinimum;
}

// Carries the tree's selection over to the tabs. No item clears them; a column stands for its
// parent table; an item with other data, or none, leaves no table to show.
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
    // Moving between a table and its own columns keeps the same table, so the details and rows are
    // not read again. Only the Structure tab is reloaded in that case.
    if (table != m_tableTabViewController->table()) {
        m_tableTabViewController->setTable(table);
        m_tableTabViewController->reloadData();
        m_dataViewController->setTable(table);
        m_structureViewController->setTable(table);
        // Rows are read only for a Data tab that is in front; otherwise when it comes there.
        if (m_window && m_window->tabView()->currentIndex() == SQLiteDocumentWindow::DataTab)
            m_dataViewController->reloadData(true);
        else
            m_dataViewController->setRequiresUpdate(true);
    }
    m_structureViewController->reloadData();
}

void SQLiteDocument::windowWillEnterVersionBrowser()
{
    // The flag is set before updateUI, which reads it to hide the menu button and to switch off
    // the command that opens the browser.
    m_isBrowsingVersions = true;
    updateUI();
}

void SQLiteDocument::windowDidExitVersionBrowser()
{
    m_isBrowsingVersions = false;
    updateUI();
}
