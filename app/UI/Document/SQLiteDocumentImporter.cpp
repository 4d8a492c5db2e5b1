/*
 * Brings the rows of a CSV, JSON or XML file into a table of the document, in two background
 * passes with a question between them. A reader first fills an SQLiteImportData on a global queue.
 * Back on the main thread, handOver picks the importData overload that fits the kind of rows, and
 * the mapping sheet asks for the table and columns. insert then writes the rows through the
 * document's connection on a global queue. The rows travel as one shared row source, let go of as
 * soon as they are written, and importEnded reports how the run came out.
 */
#include "SQLiteDocumentImporter.h"

#include "DatabaseImportHelper.h"
#include "NSAlertBlocks.h"
#include "ProgressWindowController.h"
#include "SQLiteCSVImportRows.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteImportErrors.h"
#include "SQLiteImportPanelCSVViewController.h"
#include "SQLiteImportRowList.h"
#include "SQLiteImportRowStore.h"
#include "SQLiteImportTableColumnMappingWindowController.h"
#include "SQLiteJSONImportReader.h"
#include "SQLiteTable.h"
#include "SQLiteXMLImportReader.h"
#include "SourceListItem.h"
#include "VTDispatch.h"
#include "VTErrorAlert.h"
#include "VTFilePanel.h"
#include "VTImportLimits.h"

#include <QCheckBox>
#include <QComboBox>

#include <spdlog/spdlog.h>

#include <new>

// The document is the QObject parent as well, so m_document is a bare pointer that is not checked
// before use.
SQLiteDocumentImporter::SQLiteDocumentImporter(SQLiteDocument* document)
    : QObject(document)
    , m_document(document)
{
}

SQLiteDocumentImporter::~SQLiteDocumentImporter() = default;

void SQLiteDocumentImporter::choose(const QString& title, const QString& suffix, QWidget* accessory,
                                    const std::function<void(const QString&)>& chosen, const QString& selected)
{
    auto* panel = new VTFilePanel(m_document->windowForSheet(), title);
    panel->setFileMode(QFileDialog::ExistingFile);
    // A suffix of "csv" gives the filter "CSV (*.csv)".
    panel->setNameFilter(QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix));
    if (!selected.isEmpty())
        panel->selectFile(selected);
    if (accessory)
        panel->setAccessoryView(accessory);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(m_document->windowForSheet() ? Qt::WindowModal : Qt::ApplicationModal);
    // The signal comes for cancel as well as confirm. A cancelled panel returns here without
    // emitting importEnded.
    connect(panel, &QFileDialog::finished, this, [panel, chosen](int result) {
        if (result != QDialog::Accepted || panel->selectedFiles().isEmpty())
            return;
        chosen(panel->selectedFiles().constFirst());
    });
    panel->open();
}

void SQLiteDocumentImporter::onImportCSV()
{
    chooseCSVFile(QString(), std::nullopt);
}

void SQLiteDocumentImporter::chooseCSVFile(const QString& selected,
                                           const std::optional<SQLiteCSVImportReader::Options>& preset)
{
    // Made anew for each import; the panel owns it while it is up, and the choices are
    // read when the user confirms.
    auto* accessory = new SQLiteImportPanelCSVViewController;
    m_importPanelCSVViewController = accessory;
    // A preset comes with a second try after an encoding misfit: the panel opens with the earlier
    // choices, so the user has only the encoding to change.
    if (preset) {
        // A combo box without a selection reports index -1, which is raised to 0 so that the first
        // encoding is chosen.
        accessory->exportCSVEncodingComboBox()->setCurrentIndex(std::max(0, preset->encodingIndex));
        accessory->csvSeperatorComboBox()->setCurrentText(preset->separatorText);
        accessory->csvFirstRowContainsColumnNames()->setChecked(preset->firstRowContainsColumnNames);
        accessory->exportCSVEncodingComboBox()->setFocus();
    }
    choose(
        QStringLiteral("Import from CSV"), QStringLiteral("csv"), accessory,
        [this, accessory](const QString& path) {
            // The accessory is a bare pointer and must be read in this handler, while the panel
            // still exists. replaceInvalidBytes is left at its default, because only the misfit
            // alert turns it on.
            SQLiteCSVImportReader::Options options;
            options.encodingIndex = accessory->exportCSVEncodingComboBox()->currentIndex();
            options.separatorText = accessory->csvSeperatorComboBox()->currentText();
            options.firstRowContainsColumnNames = accessory->csvFirstRowContainsColumnNames()->isChecked();
            importCSVFile(path, options);
        },
        selected);
}

void SQLiteDocumentImporter::onImportJSON()
{
    choose(QStringLiteral("Import from JSON"), QStringLiteral("json"), nullptr,
           [this](const QString& path) { importJSONFile(path); });
}

void SQLiteDocumentImporter::onImportXML()
{
    choose(QStringLiteral("Import from XML"), QStringLiteral("xml"), nullptr,
           [this](const QString& path) { importXMLFile(path); });
}

void SQLiteDocumentImporter::importCSVFile(const QString& path, const SQLiteCSVImportReader::Options& options)
{
    // The first function runs on the global queue and so captures only the path and options. The
    // second runs on the main thread, where it may use the document and show an alert.
    readInBackground(
        QStringLiteral("Reading CSV"),
        [path, options](SQLiteImportData* data, VTError* error, const Progress&) {
            // The shared reading steps, without progress: the sheet spins until the file is
            // copied and counted. The rows stay in the copy until they are written.
            return SQLiteCSVImportReader::readFile(path, options, data, error);
        },
        [this, path, options](const VTError& error) {
            // Only a misfit of the encoding is taken over, and only where there is a window to ask
            // in. False sends the error back to readInBackground, which shows it through fail().
            if (!SQLiteCSVImportReader::isEncodingMisfit(error, options) || !m_document->windowForSheet())
                return false;
            offerEncodingChoice(path, options, error);
            return true;
        });
}

void SQLiteDocumentImporter::offerEncodingChoice(const QString& path, const SQLiteCSVImportReader::Options& options,
                                                 const VTError& error)
{
    // The alert's handlers may run after the importer has gone, so they hold it through a QPointer
    // and check it first.
    QPointer<SQLiteDocumentImporter> self(this);
    Blocks::showSheetModalForWindow(
        m_document->windowForSheet(), error.localizedDescription(),
        QStringLiteral("Import it with every byte that does not fit replaced by U+FFFD (\uFFFD), or choose "
                       "another encoding."),
        QMessageBox::Warning, QStringLiteral("Cancel"),
        {QStringLiteral("Import with Replacements"), QStringLiteral("Choose Encoding\u2026")},
        [self, path, options](qint64 button) {
            if (!self)
                return;
            // Buttons are counted from 0 in the order of the list above, without Cancel: 0 imports
            // with replacements and 1 reopens the panel. Reordering the list changes what they do.
            if (button == 0) {
                // The copy keeps the encoding, separator and header choice and changes one flag.
                // The file is then read again from the start, since nothing is kept from the
                // failed read.
                SQLiteCSVImportReader::Options replacing = options;
                replacing.replaceInvalidBytes = true;
                self->importCSVFile(path, replacing);
            } else {
                self->chooseCSVFile(path, options);
            }
        },
        [self] {
            if (self)
                emit self->importEnded(false);
        });
}

void SQLiteDocumentImporter::importJSONFile(const QString& path)
{
    // No failure handler is passed, so an error goes straight to fail(). The reader takes no
    // progress function, and the sheet gets no percentages.
    readInBackground(QStringLiteral("Reading JSON"), [path](SQLiteImportData* data, VTError* error, const Progress&) {
        return SQLiteJSONImportReader::readFile(path, data, error);
    });
}

void SQLiteDocumentImporter::importXMLFile(const QString& path)
{
    // The XML reader is the one that is handed the progress function, so its sheet can show how
    // far it has come.
    readInBackground(QStringLiteral("Reading XML"), [path](SQLiteImportData* data, VTError* error, const Progress& progress) {
        return SQLiteXMLImportReader::readFile(path, progress, data, error);
    });
}

void SQLiteDocumentImporter::beginProgress(const QString& label)
{
    // An import uses this twice, for reading and for writing. The member then points at the newer
    // sheet, so the first must be ended before the second begins.
    auto* progress = new ProgressWindowController(m_document->windowForSheet());
    m_progressWindowController = progress;
    progress->setLabelString(label);
    progress->beginSheetModalForWindow(m_document->windowForSheet(), {});
}

void SQLiteDocumentImporter::endProgress()
{
    // The controller may already have gone, in which case the QPointer is null and there is
    // nothing to end.
    if (m_progressWindowController)
        m_progressWindowController->endSheetWithReturnCode(0);
}

void SQLiteDocumentImporter::fail(const VTError& error)
{
    // Without a window the error is not shown, but importEnded still goes out so that a listener
    // is not left waiting.
    if (QWidget* window = m_document->windowForSheet())
        VTErrorAlert::showSheetModalForWindow(window, error);
    emit importEnded(false);
}

// The reading pass shared by the three formats. `read` runs on the global queue; `failed`, which
// may be empty, runs on the main thread and returns true when it has taken charge of the error,
// including the later importEnded.
void SQLiteDocumentImporter::readInBackground(const QString& label, Reader read, FailureHandler failed)
{
    beginProgress(label);
    QPointer<SQLiteDocumentImporter> self(this);
    QPointer<ProgressWindowController> sheet = m_progressWindowController;
    VTDispatch::global([self, sheet, read = std::move(read), failed = std::move(failed)] {
        // Shared, so that passing the result on to the main thread and to the alert's handler
        // copies a pointer and not the rows.
        auto data = std::make_shared<SQLiteImportData>();
        VTError error;
        bool ok = false;
        // The readers end with a message when memory runs out; whatever else takes memory
        // on the way ends the import the same way, never the program.
        try {
            ok = read(data.get(), &error, [sheet](double percentage) {
                // The sheet is looked at only on the main thread, where it may have gone.
                VTDispatch::main([sheet, percentage] {
                    if (sheet)
                        sheet->setProgress(percentage);
                });
            });
        } catch (const std::bad_alloc&) {
            // Replacing the data lets go of the rows read so far before the message is made, when
            // memory is short.
            data = std::make_shared<SQLiteImportData>();
            error = VTImportLimits::outOfMemory(QStringLiteral("The file"));
            ok = false;
        }
        VTDispatch::main(
            [self, data, ok, error, failed] {
                // With the importer gone there is nobody to hand the rows to; they are freed with
                // the last copy of `data`.
                if (!self)
                    return;
                // Ended before anything else is shown, because the alerts and the mapping sheet go
                // onto the same window.
                self->endProgress();
                if (!ok) {
                    // The handler has the first say. If it is empty or returns false, fail() shows
                    // the error and ends the import.
                    if (!failed || !failed(error))
                        self->fail(error);
                    return;
                }
                if (data->notice.isEmpty()) {
                    self->handOver(*data);
                    return;
                }
                // A file read only in part, or repaired: the user decides whether what
                // was read goes on to the mapping sheet.
                spdlog::info("{}", data->notice.toStdString());
                Blocks::showSheetModalForWindow(
                    self->m_document->windowForSheet(), QStringLiteral("Rows may be missing from this import."), data->notice,
                    QMessageBox::Warning, QStringLiteral("Cancel"), {QStringLiteral("Continue")},
                    [self, data](qint64) {
                        if (self)
                            self->handOver(*data);
                    },
                    [self] {
                        if (self)
                            emit self->importEnded(false);
                    });
            },
            nullptr);
    });
}

void SQLiteDocumentImporter::handOver(SQLiteImportData& data)
{
    // The first kind of rows found decides. Stored rows go on without mapColumnsToIndex, as their
    // overload passes false to the sheet.
    if (data.csvRows)
        importData(data.csvRows, data.columnNames, data.mapColumnsToIndex);
    else if (data.storedRows)
        importData(data.storedRows, data.columnNames);
    else
        importData(std::move(data.rows), data.columnNames, data.mapColumnsToIndex);
}

void SQLiteDocumentImporter::importData(const QList<QVariantList>& rows, const QStringList& columnNames,
                                        bool mapColumnsToIndex)
{
    // Names without rows are refused just like rows without names, before any sheet is shown.
    if (columnNames.isEmpty() || rows.isEmpty()) {
        fail(SQLiteImportErrors::importError(SQLiteImportErrors::NoDataFound));
        return;
    }
    // The rows arrive const, so processNullsInCSV is given a copy of the list. Wrapping its result
    // in a row list lets all three overloads share one mapping sheet.
    showMappingSheet(std::make_shared<SQLiteImportRowList>(
                         DatabaseImportHelper::processNullsInCSV(QList<QVariantList>(rows), columnNames.size())),
                     columnNames, mapColumnsToIndex);
}

void SQLiteDocumentImporter::importData(const std::shared_ptr<const SQLiteCSVImportRows>& rows,
                                        const QStringList& columnNames, bool mapColumnsToIndex)
{
    // The null test has to come before the count, which reads through the pointer.
    if (columnNames.isEmpty() || !rows || rows->handedOverRowCount() == 0) {
        fail(SQLiteImportErrors::importError(SQLiteImportErrors::NoDataFound));
        return;
    }
    showMappingSheet(rows, columnNames, mapColumnsToIndex);
}

void SQLiteDocumentImporter::importData(const std::shared_ptr<const SQLiteImportRowStore>& rows,
                                        const QStringList& columnNames)
{
    if (columnNames.isEmpty() || !rows || rows->rowCount() == 0) {
        // Ends through fail(), so a file with no rows still leads to importEnded(false).
        fail(SQLiteImportErrors::importError(SQLiteImportErrors::NoDataFound));
        return;
    }
    showMappingSheet(rows, columnNames, false);
}

void SQLiteDocumentImporter::showMappingSheet(std::shared_ptr<const SQLiteImportRowSource> rows,
                                              const QStringList& columnNames, bool mapColumnsToIndex)
{
    // `rows` must not be null, as it is read right away; the importData overloads see to that.
    spdlog::info("Import data called. {} rows. {} columns.", rows->rowCount(), columnNames.size());

    auto* sheet = new SQLiteImportTableColumnMappingWindowController(m_document->windowForSheet());
    m_importTableColumnMappingWindowController = sheet;
    sheet->setTables(m_document->tables());
    sheet->setCanMapToColumnIndex(mapColumnsToIndex);
    sheet->setRowCount(quint64(rows->rowCount()));
    sheet->setImportColumns(columnNames);
    // Stays null when the tree has no selection or the selected item is not a table, and the sheet
    // is then told of no preselected table.
    std::shared_ptr<SQLiteTable> selected;
    if (SQLiteDatabaseTreeViewController* tree = m_document->databaseTreeViewController()) {
        if (const std::shared_ptr<SourceListItem> item = tree->currentlySelectedItem())
            selected = std::dynamic_pointer_cast<SQLiteTable>(item->data());
    }
    sheet->setSelectedTable(selected);
    QPointer<SQLiteImportTableColumnMappingWindowController> guard(sheet);
    const qsizetype columnCount = columnNames.size();
    // The sheet keeps its handler until the next import: the rows (and a CSV file's copy)
    // are let go of as soon as it has run.
    sheet->beginSheetModalForWindow(m_document->windowForSheet(),
                                    [this, guard, rows = std::move(rows), columnCount](qint64 code) mutable {
                                        // Moving out leaves the captured pointer null, which is
                                        // why the lambda is mutable. Were the handler to run
                                        // again, it would find no rows and end the import instead
                                        // of inserting twice.
                                        std::shared_ptr<const SQLiteImportRowSource> taken = std::move(rows);
                                        // Only code 1 goes on to the insert; any other code counts
                                        // as cancelled. The guard covers a sheet that was deleted
                                        // before its handler ran.
                                        if (code != 1 || !guard || !taken) {
                                            emit importEnded(false);
                                            return;
                                        }
                                        insert(guard->selectedTableName(), guard->mappedToColumns(), std::move(taken),
                                               columnCount);
                                    });
}

void SQLiteDocumentImporter::insert(const QString& tableName, const SQLiteImportInserter::ColumnMapping& mapping,
                                    std::shared_ptr<const SQLiteImportRowSource> rows, qsizetype columnCount)
{
    const std::shared_ptr<SQLiteTable> target = m_document->tableFromTableName(tableName);
    // Tells two kinds of missing statement apart: when it is set, the mapping was refused and the
    // reason is shown; when it is not, the plain notice further down is shown.
    VTError refused;
    const std::optional<SQLiteImportInserter::Statement> statement =
        target && !target->isView() ? SQLiteImportInserter::statementFor(*target, mapping, &refused) : std::nullopt;
    if (!statement && refused.isSet()) {
        fail(refused);
        return;
    }
    if (!statement) {
        spdlog::info("All columns marked as skipped. Not doing any imports.");
        Blocks::showSheetModalForWindow(m_document->windowForSheet(), QStringLiteral("Unable to import."),
                                        QStringLiteral("All columns marked as skipped. No data will be imported."),
                                        QMessageBox::Warning, QString(), {QStringLiteral("OK")}, {}, {});
        emit importEnded(false);
        return;
    }
    spdlog::info("Insert command is: {}", statement->sql.toStdString());

    beginProgress(QStringLiteral("Importing Data"));
    const std::shared_ptr<SQLiteConnection> database = m_document->database();
    // The file watcher need not hear of every row: the document stops listening for the run.
    database->setDelegate(nullptr);
    QPointer<SQLiteDocumentImporter> self(this);
    QPointer<ProgressWindowController> progress = m_progressWindowController;
    // A copy of its own for the worker, since insert() returns long before the rows are written.
    const SQLiteImportInserter::Statement sql = *statement;
    VTDispatch::global([self, progress, database, sql, rows = std::move(rows), columnCount]() mutable {
        VTError error;
        qint64 replaced = 0;
        bool ok = false;
        {
            // The document's close waits for the rows (in one transaction: all or none).
            const SQLiteConnection::Use use(*database);
            // If the document was closed after the sheet was confirmed, no row is written and `ok`
            // stays false, so the error is shown on the main thread.
            if (use.isOpen())
                ok = SQLiteImportInserter::insertRows(
                    *database, sql, *rows, columnCount,
                    [progress](double percentage) {
                        // The callback runs on the worker, so the percentage is posted to the main
                        // thread, and the sheet is checked only there.
                        VTDispatch::main([progress, percentage] {
                            if (progress)
                                progress->setProgress(percentage);
                        });
                    },
                    &error, &replaced);
            else
                error = SQLiteConnection::notOpenError();
        }
        // The rows (and a CSV file's copy) go here, off the main thread.
        rows.reset();
        VTDispatch::main(
            [self, database, ok, error, replaced] {
                if (!self)
                    return;
                SQLiteDocument* document = self->m_document;
                // The document may have taken another connection during the run. It starts
                // listening again only if this one is still its own.
                if (document->database() == database)
                    database->setDelegate(document);
                // On failure the sheet ends before the alert is shown, and dataWasImported is not
                // called.
                if (!ok) {
                    self->endProgress();
                    self->fail(error);
                    return;
                }
                // Called while the progress sheet is still up, so the window stays covered until
                // the document has dealt with the new rows.
                document->dataWasImported();
                self->endProgress();
                // Rows of the table whose values the file's rows took are told.
                if (replaced > 0) {
                    // The count picks the wording: 1 gives the singular sentence, and 3 gives "3
                    // existing rows took the values of the file's rows with their keys."
                    const QString told =
                        replaced == 1 ? QStringLiteral("1 existing row took the values of the file's row with its key.")
                                      : QStringLiteral("%1 existing rows took the values of the file's rows with their keys.")
                                            .arg(replaced);
                    spdlog::info("{}", told.toStdString());
                    Blocks::showSheetModalForWindow(document->windowForSheet(), QStringLiteral("Import finished."), told,
                                                    QMessageBox::Information, QString(), {QStringLiteral("OK")}, {}, {});
                }
                // Replaced rows do not make the import a failure, so true is sent with or without
                // the notice.
                emit self->importEnded(true);
            },
            nullptr);
    });
}
