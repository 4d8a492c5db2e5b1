/*
 * Carries an export from the menu command to the finished files. A command puts up a file panel,
 * and the confirmed path, with the choices read from the accessory, goes to one of the public
 * export steps. That step gathers the connection and any tables from the document on the calling
 * thread and gives runBehindProgress a work function, which runs on a global queue and returns an
 * Outcome. The Outcome is posted back to the main thread, where finish ends the sheet, reports and
 * calls Done. The work functions capture values and shared pointers, not the document, because
 * they run off the main thread.
 */
#include "SQLiteDocumentExports.h"

#include "ExportPanelCSVViewController.h"
#include "ExportPanelMySQLViewController.h"
#include "ExportPanelObjectiveCViewController.h"
#include "NSAlertBlocks.h"
#include "ObjectiveCExporter.h"
#include "ProgressWindowController.h"
#include "SQLite2Helper.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteTable.h"
#include "SourceListItem.h"
#include "VTDispatch.h"
#include "VTExportFile.h"
#include "VTErrorAlert.h"
#include "VTFileBrowser.h"
#include "VTFilePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>

#include <spdlog/spdlog.h>

namespace {

// Tables and checks are paired by position, and the shorter list ends the walk, so a table without
// a check counts as not ticked. Three tables with the checks true, false give just the first
// table.
QList<std::shared_ptr<SQLiteTable>> ticked(const QList<std::shared_ptr<SQLiteTable>>& tables, const QList<bool>& checks)
{
    QList<std::shared_ptr<SQLiteTable>> chosen;
    for (qsizetype i = 0; i < tables.size() && i < checks.size(); ++i) {
        if (checks.at(i))
            chosen << tables.at(i);
    }
    return chosen;
}

// Keeps the order of the tables. Checks made from these names are later matched to tables by
// index, so sorting or filtering here would tick the wrong ones.
QStringList namesOf(const QList<std::shared_ptr<SQLiteTable>>& tables)
{
    QStringList names;
    for (const auto& table : tables)
        names << table->name();
    return names;
}

} // namespace

// The document is also the QObject parent, which ties this object's life to it and lets m_document
// be a plain reference.
SQLiteDocumentExports::SQLiteDocumentExports(SQLiteDocument& document)
    : QObject(&document)
    , m_document(document)
    , m_reveal([](const QStringList& paths) {
        // The file manager shows one folder: the first file's, with it selected.
        if (!paths.isEmpty())
            VTFileBrowser::revealFile(paths.constFirst());
    })
{
}

SQLiteDocumentExports::~SQLiteDocumentExports() = default;

QList<bool> SQLiteDocumentExports::prepareExportCheckboxs() const
{
    QString selected;
    if (SQLiteDatabaseTreeViewController* tree = m_document.databaseTreeViewController()) {
        if (const auto item = tree->currentlySelectedItem()) {
            // The cast gives null when the selected item stands for something other than a table.
            // The name then stays empty, just as with no tree or no selection.
            if (const auto table = std::dynamic_pointer_cast<SQLiteTable>(item->data()))
                selected = table->name();
        }
    }
    return SQLiteTableExporter::prepareExportCheckboxs(namesOf(m_document.tables()), selected);
}

void SQLiteDocumentExports::openPanel(VTFilePanel* panel, std::function<void(const QString&)> chosen)
{
    // Room for the file list above the accessory's options and table list.
    panel->resize(std::max(panel->width(), 760), std::max(panel->height(), 640));
    // The panel deletes itself once closed. m_panel is a QPointer, so it turns null then instead
    // of dangling.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // With no window to attach to, the panel blocks the whole application instead of one window.
    panel->setWindowModality(m_document.windowForSheet() ? Qt::WindowModal : Qt::ApplicationModal);
    m_panel = panel;
    // The signal also comes on cancel, which ends the command here without a call to `chosen`.
    // Having `this` as context drops the connection if the exporter goes first.
    connect(panel, &QFileDialog::finished, this, [panel, chosen = std::move(chosen)](int result) {
        if (result == QDialog::Accepted && !panel->selectedFiles().isEmpty())
            chosen(panel->selectedFiles().constFirst());
    });
    // Returns at once; whatever must wait for the user's answer belongs in the handler above.
    panel->open();
}

void SQLiteDocumentExports::chooseFolder(ExportImportViewController* accessory,
                                         std::function<void(const QString&)> chosen)
{
    auto* panel = new VTFilePanel(m_document.windowForSheet(), QStringLiteral("Choose a location to export files."));
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
    // Names and checks both follow the order of m_document.tables(). The export step asks for that
    // list again and matches the checks by index, so the order has to hold while the panel is up.
    accessory->setTableNames(namesOf(m_document.tables()));
    accessory->setExportCheckItems(prepareExportCheckboxs());
    panel->setAccessoryView(accessory);
    openPanel(panel, std::move(chosen));
}

void SQLiteDocumentExports::chooseFile(const QString& title, const QString& suffix, QWidget* accessory,
                                       std::function<void(const QString&)> chosen)
{
    auto* panel = new VTFilePanel(m_document.windowForSheet(), title);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // The suffix serves twice: for "sql", a typed name "dump" becomes "dump.sql", and the filter
    // shows "*.sql".
    panel->setDefaultSuffix(suffix);
    panel->setNameFilter(QStringLiteral("*.%1").arg(suffix));
    if (accessory)
        panel->setAccessoryView(accessory);
    openPanel(panel, std::move(chosen));
}

void SQLiteDocumentExports::onExportCSV()
{
    onExportTables(SQLiteTableExporter::Format::CSV);
}

void SQLiteDocumentExports::onExportXML()
{
    onExportTables(SQLiteTableExporter::Format::XML);
}

void SQLiteDocumentExports::onExportJson()
{
    onExportTables(SQLiteTableExporter::Format::JSON);
}

void SQLiteDocumentExports::onExportTables(SQLiteTableExporter::Format format)
{
    // Only CSV has choices beyond the table list. XML and JSON borrow the accessory of the class
    // generator, which offers the ticked tables they need.
    ExportImportViewController* accessory = nullptr;
    if (format == SQLiteTableExporter::Format::CSV) {
        m_csvPanel = new ExportPanelCSVViewController;
        accessory = m_csvPanel;
    } else {
        m_tableListPanel = new ExportPanelObjectiveCViewController;
        accessory = m_tableListPanel;
    }
    QPointer<ExportImportViewController> choices(accessory);
    chooseFolder(accessory, [this, format, choices](const QString& folder) {
        if (!choices)
            return;
        SQLiteTableExporter::Options options;
        options.format = format;
        // For XML and JSON the cast gives null, and the separator and header options keep their
        // defaults.
        if (auto* csv = qobject_cast<ExportPanelCSVViewController*>(choices.data())) {
            options.separator = ExportPanelCSVViewController::separatorForText(csv->csvSeperatorComboBox()->currentText());
            options.includeHeaders = csv->exportCSVHeaders()->isChecked();
        }
        exportTables(options, folder, choices->exportCheckItems());
    });
}

void SQLiteDocumentExports::onExportMySQL()
{
    m_mySQLPanel = new ExportPanelMySQLViewController;
    // chooseFile does not fill the accessory as chooseFolder does, so the names and checks are set
    // here before the panel opens.
    m_mySQLPanel->setTableNames(namesOf(m_document.tables()));
    m_mySQLPanel->setExportCheckItems(prepareExportCheckboxs());
    QPointer<ExportPanelMySQLViewController> choices(m_mySQLPanel);
    chooseFile(QStringLiteral("Export tables to MySQL"), QStringLiteral("sql"), m_mySQLPanel,
               [this, choices](const QString& path) {
                   if (!choices)
                       return;
                   // The three choices fill the options by position: drop, create, insert. A
                   // change in the order of MySQLExporter::Options must be matched here.
                   exportMySQL(path, choices->exportCheckItems(),
                               {choices->includeDropStatement()->isChecked(),
                                choices->includeCreateStatement()->isChecked(),
                                choices->includeInsertStatement()->isChecked()});
               });
}

void SQLiteDocumentExports::onExportObjectiveC()
{
    m_tableListPanel = new ExportPanelObjectiveCViewController;
    QPointer<ExportPanelObjectiveCViewController> choices(m_tableListPanel);
    chooseFolder(m_tableListPanel, [this, choices](const QString& folder) {
        if (choices)
            exportObjectiveC(folder, choices->exportCheckItems());
    });
}

void SQLiteDocumentExports::onExportSQLite2()
{
    // The whole database is written, so there are no tables to tick and no accessory.
    chooseFile(QStringLiteral("Choose a location to export file."), QStringLiteral("sqlite2"), nullptr,
               [this](const QString& path) { exportSQLite2(path); });
}

void SQLiteDocumentExports::beginProgress(const QString& label)
{
    // The controller is made even when there is no window to show it on; finish then skips ending
    // the sheet but still deletes it.
    auto* progress = new ProgressWindowController;
    m_progress = progress;
    progress->setLabelString(label);
    if (QWidget* window = m_document.windowForSheet())
        progress->beginSheetModalForWindow(window, nullptr);
}

// The one end for every kind of export. A single error is enough to suppress both the reveal and
// the notices, even if other files were written.
void SQLiteDocumentExports::finish(const Outcome& outcome, const Done& done)
{
    const QStringList& files = outcome.files;
    const QList<VTError>& errors = outcome.errors;
    if (m_progress) {
        if (m_progress->isVisible())
            m_progress->endSheetWithReturnCode(0);
        m_progress->deleteLater();
    }
    if (!errors.isEmpty()) {
        QStringList reasons;
        for (const VTError& error : errors)
            reasons << error.localizedDescription();
        // Several errors share one alert, which takes the code of the first. Three errors give the
        // title "3 exports failed." with three reasons below it, one to a line.
        VTError shown(VTExportFile::ErrorDomain, errors.constFirst().code(),
                      errors.size() == 1 ? QStringLiteral("The export failed.")
                                         : QStringLiteral("%1 exports failed.").arg(errors.size()));
        shown.setUserInfoValue(VTErrorAlert::InformativeTextKey, reasons.join(QLatin1Char('\n')));
        VTErrorAlert::showSheetModalForWindow(m_document.windowForSheet(), shown);
    } else {
        // setReveal may have been given an empty function, which turns the reveal off.
        if (m_reveal)
            m_reveal(files);
        if (!outcome.notices.isEmpty())
            Blocks::showSheetModalForWindow(m_document.windowForSheet(), outcome.noticeTitle,
                                            outcome.notices.join(QLatin1Char('\n')), QMessageBox::Information, {},
                                            {QStringLiteral("OK")}, {}, {});
    }
    // Notices do not count as failure: an export that changed some values still reports true.
    if (done)
        done(errors.isEmpty());
}

void SQLiteDocumentExports::runBehindProgress(const QString& label, Work work, Done done)
{
    beginProgress(label);
    QPointer<SQLiteDocumentExports> self(this);
    QPointer<ProgressWindowController> progress(m_progress);
    // The export reads the document's connection and writes its files on a global queue
    // while the sheet covers the window. The document's close waits for it.
    const std::shared_ptr<SQLiteConnection> database = m_document.database();
    VTDispatch::global([self, progress, database, work = std::move(work), done = std::move(done)] {
        // Held in an optional so that the use can be given up at a chosen point, before the main
        // thread is told.
        std::optional<SQLiteConnection::Use> use;
        if (database)
            use.emplace(*database);
        Outcome outcome;
        // If the connection is no longer open when the queue gets to this job, the work is not run
        // and the error takes the usual way through finish.
        if (!use || use->isOpen())
            outcome = work(progress);
        else
            outcome.errors << SQLiteConnection::notOpenError();
        // Released before finish is posted, so that a Done which closes the document does not wait
        // for this job.
        use.reset();
        VTDispatch::main([self, outcome, done] {
            // If the exporter has gone meanwhile, the outcome is dropped: no alert, no reveal and
            // no Done.
            if (self)
                self->finish(outcome, done);
        });
    });
}

void SQLiteDocumentExports::exportTables(const SQLiteTableExporter::Options& options, const QString& folder,
                                         const QList<bool>& checks, Done done)
{
    static const QHash<SQLiteTableExporter::Format, QString> labels{
        {SQLiteTableExporter::Format::CSV, QStringLiteral("Exporting CSV")},
        {SQLiteTableExporter::Format::XML, QStringLiteral("Exporting XML")},
        {SQLiteTableExporter::Format::JSON, QStringLiteral("Exporting JSON")},
    };
    std::shared_ptr<SQLiteConnection> database = m_document.database();
    // The full list goes along with the checks, unlike the MySQL and class exports, which narrow
    // it with ticked() first.
    const QList<std::shared_ptr<SQLiteTable>> tables = m_document.tables();
    runBehindProgress(
        labels.value(options.format),
        [=](const QPointer<ProgressWindowController>& progress) {
            const SQLiteTableExporter::Result result = SQLiteTableExporter::exportTables(
                *database, tables, checks, folder, options, [progress](int n, int total) {
                    // The test on total avoids a division by zero, and 100.0 keeps the result
                    // fractional: 3 of 8 gives 37.5.
                    if (progress && total > 0)
                        progress->setProgress(100.0 * n / total);
                });
            // The title must be given here, since the default one in Outcome speaks of MySQL.
            return Outcome{result.writtenFiles, result.errors, result.notices,
                           QStringLiteral("Some values were changed to fit the exported files.")};
        },
        std::move(done));
}

void SQLiteDocumentExports::exportMySQL(const QString& path, const QList<bool>& checks,
                                        const MySQLExporter::Options& options, Done done)
{
    std::shared_ptr<SQLiteConnection> database = m_document.database();
    const QList<std::shared_ptr<SQLiteTable>> tables = ticked(m_document.tables(), checks);
    runBehindProgress(
        QStringLiteral("Exporting MySQL"),
        [=](const QPointer<ProgressWindowController>&) {
            VTError error;
            QStringList notices;
            // The path is listed on failure too, but finish does not reveal it when there is an
            // error.
            if (!MySQLExporter::exportTables(tables, path, options, *database, &error, &notices))
                return Outcome{{path}, {error}, {}};
            return Outcome{{path}, {}, notices};
        },
        std::move(done));
}

void SQLiteDocumentExports::exportObjectiveC(const QString& folder, const QList<bool>& checks, Done done)
{
    std::shared_ptr<SQLiteConnection> database = m_document.database();
    const QList<std::shared_ptr<SQLiteTable>> tables = ticked(m_document.tables(), checks);
    runBehindProgress(
        QStringLiteral("Generating Classes"),
        [=](const QPointer<ProgressWindowController>&) {
            ObjectiveCExporter exporter;
            exporter.setDatabase(database);
            exporter.setRootURL(folder);
            exporter.setEncoding(4);
            Outcome outcome;
            for (const auto& table : tables) {
                VTError error;
                // One failing table does not stop the rest. If the second of three fails, the
                // first and third are still generated, yet the export as a whole ends with an
                // alert and false.
                if (!exporter.genereateHeaderForTable(*table, &outcome.files, &error)) {
                    outcome.errors << error;
                    continue;
                }
                // The generator script is optional: it runs only where it and PHP are installed.
                exporter.exportTable(*table);
            }
            spdlog::info("The code generator wrote {} files.", outcome.files.size());
            // With nothing ticked there are no files to select, so the chosen folder itself is
            // revealed.
            if (outcome.files.isEmpty())
                outcome.files << folder;
            return outcome;
        },
        std::move(done));
}

void SQLiteDocumentExports::exportSQLite2(const QString& path, Done done)
{
    std::shared_ptr<SQLiteConnection> database = m_document.database();
    runBehindProgress(
        QStringLiteral("Exporting SQLite2"),
        [=](const QPointer<ProgressWindowController>&) {
            VTError error;
            // The helper works on the connection as a whole, so unlike the other exports this one
            // takes no table list from the document.
            if (SQLite2Helper::exportDatabase(*database, path, &error))
                return Outcome{{path}, {}, {}};
            spdlog::error("Unable to export database to sqlite2. Error: {}", error.localizedDescription().toStdString());
            return Outcome{{path}, {error}, {}};
        },
        std::move(done));
}
