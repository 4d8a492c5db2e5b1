/*
 * Runs the sheets a document opens for its kept versions, for comparing databases and for loading
 * an extension. Each command puts up its panel and returns, and the outcome is handled in a
 * callback once the user has finished. Comparing and loading share one file chooser, which passes
 * the chosen path on to the method it was given. Since a callback can run after the document has
 * gone, those of the sheets and the chooser test a QPointer before they use the document. Failures
 * are shown as alerts on the document.
 */
#include "SQLiteDocumentSheets.h"

#include "CompareDatabaseWindowController.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteResultCursor.h"
#include "VTDispatch.h"
#include "VTFormat.h"
#include "VersionBrowserWindowController.h"

#include <QFileDialog>
#include <QFileInfo>

#include <spdlog/spdlog.h>

// The document is the QObject parent, so it deletes this object and the reference to it needs no
// check in the direct calls.
SQLiteDocumentSheets::SQLiteDocumentSheets(SQLiteDocument& document)
    : QObject(&document)
    , m_document(document)
{
}

void SQLiteDocumentSheets::onBrowseVersions()
{
    const QList<SQLiteDocument::Version> kept = m_document.versions();
    if (kept.isEmpty() || m_document.isBrowsingVersions())
        return;
    // A finished sheet is kept until the next one replaces it. deleteLater leaves its destruction
    // to the event loop.
    if (m_versionBrowserWindowController)
        m_versionBrowserWindowController->deleteLater();
    auto* sheet = new VersionBrowserWindowController(m_document.windowForSheet());
    sheet->setVersions(kept);
    sheet->setWarnsOfUnsavedChanges(m_document.isDocumentEdited());
    m_versionBrowserWindowController = sheet;
    m_document.windowWillEnterVersionBrowser();
    QPointer<SQLiteDocument> self(&m_document);
    sheet->beginSheetModalForWindow(m_document.windowForSheet(), [self, sheet](qint64 returnCode) {
        if (!self)
            return;
        // Comes before the return code is looked at, so that a cancelled sheet also ends the
        // browsing state entered above.
        self->windowDidExitVersionBrowser();
        // Only return code 1 with a selection restores: index 0 is a valid choice, a negative one
        // means nothing was selected.
        if (returnCode != 1 || sheet->selectedVersion() < 0)
            return;
        VTError error;
        if (!self->restoreVersion(sheet->selectedVersion(), &error))
            self->showAlert(QStringLiteral("The version could not be restored."), error.localizedDescription(), true);
    });
}

// `chosen` is called on this object with the first selected path; a cancelled panel calls nothing.
void SQLiteDocumentSheets::chooseFile(const QString& title, void (SQLiteDocumentSheets::*chosen)(const QString&))
{
    auto* panel = new QFileDialog(m_document.windowForSheet(), title);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality needs a parent window to block; without one the panel blocks the whole
    // application.
    panel->setWindowModality(m_document.windowForSheet() ? Qt::WindowModal : Qt::ApplicationModal);
    QPointer<SQLiteDocumentSheets> self(this);
    connect(panel, &QFileDialog::finished, this, [self, panel, chosen](int result) {
        if (!self || result != QDialog::Accepted || panel->selectedFiles().isEmpty())
            return;
        (self.data()->*chosen)(panel->selectedFiles().constFirst());
    });
    panel->open();
}

void SQLiteDocumentSheets::onLoadExtension()
{
    VTDispatch::main(
        [this] { chooseFile(QStringLiteral("Load Extension"), &SQLiteDocumentSheets::loadExtension); }, this);
}

void SQLiteDocumentSheets::onCompareDatabase()
{
    chooseFile(QStringLiteral("Choose an SQLite Database to compare with."), &SQLiteDocumentSheets::compareDatabase);
}

void SQLiteDocumentSheets::compareDatabase(const QString& path)
{
    // The compared file is only read: it is opened read-only and must be a database that
    // reads, or the user is told so (a file that is no database would otherwise compare
    // as an empty schema).
    auto target = SQLiteConnection::databaseWithPath(path);
    VTError error;
    if (!target->openReadOnly()) {
        error = target->lastError();
    } else {
        // SQLite reads a file's header only when a statement needs it, so opening a text file can
        // succeed and this first query is what fails.
        auto probe = target->executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (!probe || !probe->next())
            error = target->lastError();
    }
    // The second test catches an open that failed without setting an error; the alert then falls
    // back to its general text.
    if (error.isSet() || !target->isOpen()) {
        spdlog::info("Unable to open database.");
        target->close();
        m_document.showAlert(vtFormat("“%@” cannot be compared.", QFileInfo(path).fileName()),
                             error.localizedDescription().isEmpty() ? QStringLiteral("The file could not be opened.")
                                                                    : error.localizedDescription(),
                             true);
        return;
    }
    // The working copy is read through a connection of its own, so that the comparison's
    // read of the whole schema keeps none of the user's statements waiting for their turn
    // on the document's connection.
    const QString& workingCopy = m_document.tempDatabasePath();
    auto source = SQLiteConnection::databaseWithPath(workingCopy);
    // The empty path is tested first because SQLite takes an empty file name for a new temporary
    // database, which would open without complaint.
    if (workingCopy.isEmpty() || !source->openReadOnly()) {
        // The target is already open here and no sheet exists yet whose callback would close it.
        target->close();
        m_document.showAlert(QStringLiteral("The database cannot be compared."),
                             source->lastError().localizedDescription(), true);
        return;
    }
    if (m_compareDatabaseWindowController)
        m_compareDatabaseWindowController->deleteLater();
    auto* sheet = new CompareDatabaseWindowController(m_document.windowForSheet());
    sheet->setSqlDocument(&m_document);
    sheet->setSourceDatabase(source);
    sheet->setTargetDatabase(target);
    m_compareDatabaseWindowController = sheet;
    QPointer<SQLiteDocument> self(&m_document);
    sheet->beginSheetModalForWindow(m_document.windowForSheet(), [self, sheet, source, target, path](qint64) {
        // Both connections are closed whatever the return code, and before the test of `self`, so
        // they don't stay open when the document has gone.
        source->close();
        target->close();
        if (self && sheet->comparisonError().isSet())
            self->showAlert(vtFormat("“%@” cannot be compared.", QFileInfo(path).fileName()),
                            sheet->comparisonError().localizedDescription(), true);
    });
}

void SQLiteDocumentSheets::loadExtension(const QString& path)
{
    SQLiteDocument& document = m_document;
    // A missing database counts as ready: otherwise the wait could go on for a statement that
    // can't exist, and the user would not get the alert below.
    document.whenReady([&document] { return !document.database() || !document.database()->isExecutingStatement(); },
                       [&document, path] {
                           if (!document.database()) {
                               document.showAlert(QStringLiteral("Extension failed to load"),
                                                  QStringLiteral("The database is not open."), true);
                               return;
                           }
                           VTError error;
                           // A statement started since the test only makes the load wait its turn.
                           if (!document.database()->loadExtension(path, &error)) {
                               document.showAlert(QStringLiteral("Extension failed to load"),
                                                  vtFormat("%@", error.localizedDescription()), true);
                               return;
                           }
                           // An extension can register the modules that virtual tables depend on,
                           // so the schema is reloaded before success is reported.
                           document.reloadSchema(false);
                           document.showAlert(QStringLiteral("Extension loaded"),
                                              QStringLiteral("The specfied extension has been loaded."), false);
                       });
}
