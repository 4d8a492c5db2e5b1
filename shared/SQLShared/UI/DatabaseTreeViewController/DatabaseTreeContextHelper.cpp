/*
 * Carries out the commands of the database tree's context menus. Menu slots unpack what the
 * QAction carries (an entry, a query text or a query loader) and pass it to the tree controller,
 * or do nothing once that is gone. The CSV import runs here as a chain: importFromCSV() asks for a
 * file and options, readCSVFile() parses it off the main thread behind a progress sheet, and
 * importData() opens the column-mapping sheet. The steps are joined by callbacks that may outlive
 * the helper, so they check a weak copy of m_alive before using it.
 */
#include "DatabaseTreeContextHelper.h"

#include "CSVImportFile.h"
#include "DatabaseConnectionDetails.h"
#include "DatabaseImportHelper.h"
#include "DatabaseTreeEntryTable.h"
#include "DatabaseTreeViewController.h"
#include "ImportPanelCSVViewController.h"
#include "ProgressWindowController.h"
#include "VTAlwaysVisibleUserNotification.h"
#include "VTDatabaseTreeEntry.h"
#include "VTDispatch.h"
#include "VTError.h"
#include "VTErrorAlert.h"
#include "VTFormat.h"
#include "VTImportTableColumnMappingWindowController.h"
#include "VTLogHelper.h"
#include "VTQueryLoader.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLocale>
#include <QWidget>

namespace {

// Domain of the errors the import raises itself; an error from the CSV reader is shown as it
// comes.
const QString ImportErrorDomain = QStringLiteral("import");

// Free functions have no tr(), so the translation context is spelled out and has to stay the
// class's name for its strings to be found.
QString translated(const char* text)
{
    return QCoreApplication::translate("DatabaseTreeContextHelper", text);
}

} // namespace

DatabaseTreeContextHelper::DatabaseTreeContextHelper(DatabaseTreeViewController* databaseTreeViewController)
    : m_databaseTreeViewController(databaseTreeViewController)
{
}

DatabaseTreeContextHelper::~DatabaseTreeContextHelper() = default;

DatabaseTreeViewController* DatabaseTreeContextHelper::databaseTreeViewController() const
{
    return m_databaseTreeViewController.data();
}

void DatabaseTreeContextHelper::setDatabaseTreeViewController(DatabaseTreeViewController* tree)
{
    m_databaseTreeViewController = tree;
}

// Null once the tree controller is gone; showError(), readCSVFile() and importData() then do
// nothing.
QWidget* DatabaseTreeContextHelper::targetWindow() const
{
    return m_databaseTreeViewController ? m_databaseTreeViewController->view()->window() : nullptr;
}

// Gives null for a null sender and also for an action carrying another type, because
// QVariant::value() then returns an empty pointer. The callers pass that null on to the tree
// controller.
std::shared_ptr<VTDatabaseTreeEntry> DatabaseTreeContextHelper::representedEntry(const QAction* sender)
{
    return sender ? sender->data().value<std::shared_ptr<VTDatabaseTreeEntry>>() : nullptr;
}

QString DatabaseTreeContextHelper::representedQuery(const QAction* sender)
{
    // The type is checked first, since toString() would also turn a number or other convertible
    // data into text.
    return sender && sender->data().typeId() == QMetaType::QString ? sender->data().toString() : QString();
}

std::shared_ptr<VTQueryLoader> DatabaseTreeContextHelper::representedLoader(const QAction* sender)
{
    return sender ? sender->data().value<std::shared_ptr<VTQueryLoader>>() : nullptr;
}

void DatabaseTreeContextHelper::refreshDatabaseTreeItem(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->refreshDatabaseTreeItem(representedEntry(sender));
}

void DatabaseTreeContextHelper::disconnectFromServer(QAction*)
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("DatabaseTreeConext - disconnectFromServer"));
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->disconnectFromServer();
}

void DatabaseTreeContextHelper::executeQueryTab(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->executeQueryTab(representedQuery(sender));
}

void DatabaseTreeContextHelper::addQueryTab(QAction* sender)
{
    // A null sender is allowed here: both strings are then empty.
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->addQueryTab(representedQuery(sender), sender ? sender->text() : QString());
}

void DatabaseTreeContextHelper::addQueryTabWithQueryLoader(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->addQueryTabWithQueryLoader(representedLoader(sender));
}

void DatabaseTreeContextHelper::addAndExecuteQueryTabWithQueryLoader(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->addAndExecuteQueryTabWithQueryLoader(representedLoader(sender));
}

void DatabaseTreeContextHelper::exportQueryToFileWithQueryLoader(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->exportQueryToFileWithQueryLoader(representedLoader(sender));
}

void DatabaseTreeContextHelper::exportQueryToClipboardWithQueryLoader(QAction* sender)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->exportQueryToClipboardWithQueryLoader(representedLoader(sender));
}

void DatabaseTreeContextHelper::openConnectionDialog(QAction*)
{
    if (m_databaseTreeViewController)
        m_databaseTreeViewController->openConnectionDialog();
}

ImportPanelCSVViewController* DatabaseTreeContextHelper::importPanelCSVViewController() const
{
    return m_importPanelCSVViewController.data();
}

VTImportTableColumnMappingWindowController* DatabaseTreeContextHelper::importTableColumnMappingWindowController() const
{
    return m_importTableColumnMappingWindowController.data();
}

ProgressWindowController* DatabaseTreeContextHelper::progressWindowController() const
{
    return m_progressWindowController.data();
}

void DatabaseTreeContextHelper::showError(const VTError& error) const
{
    // Without a window the error is dropped, as there is nothing to attach the alert to.
    if (QWidget* window = targetWindow())
        VTErrorAlert::showSheetModalForWindow(window, error);
}

void DatabaseTreeContextHelper::importFromCSV(QAction*)
{
    DatabaseTreeViewController* tree = m_databaseTreeViewController.data();
    if (!tree)
        return;
    // The menu selected the row it was opened on, so the selection is the entry the
    // command came from (or its search copy, which has the same connection).
    const auto entry = tree->currentlySelectedDatabaseTreeEntry();
    if (!entry || !entry->databaseConnectionDetails())
        return;
    // Null when the selected entry is not a table; the import then goes on with an empty default
    // table name.
    const auto* table = dynamic_cast<const DatabaseTreeEntryTable*>(entry.get());
    const QString defaultTableName = table ? table->tableName() : QString();
    // The import works on its own copy: the reading and the insert run off the main
    // thread while the tree may hand its details to other work.
    const auto details = entry->databaseConnectionDetails()->copy();

    QWidget* window = targetWindow();
    // Removes the options panel of an earlier import. The guarded pointer is null if that panel is
    // already gone, and deleting null does nothing.
    delete m_importPanelCSVViewController.data();
    auto* accessory = new ImportPanelCSVViewController(window);
    m_importPanelCSVViewController = accessory;
    const std::weak_ptr<bool> alive = m_alive;
    const QPointer<ImportPanelCSVViewController> options(accessory);
    tree->openFileChooser()(window, translated("Import from CSV"), QStringLiteral("csv"), accessory,
                            [this, alive, options, defaultTableName, details](const QString& path) {
                                // An empty path ends the import quietly. The lambda holds a plain
                                // `this`, so the helper's members may be used only after this
                                // check, and the options can be read only while their panel
                                // exists.
                                if (path.isEmpty() || alive.expired() || !options)
                                    return;
                                // The choices are copied out of the widgets here, because the
                                // reader runs off the main thread, where widgets must not be
                                // touched.
                                CSVReadOptions read;
                                // The encoding travels as a position in the combo box and reaches
                                // readRows() unchanged, so the order of the box's items has to
                                // agree with what the reader expects.
                                read.encoding = options->exportCSVEncodingComboBox()->currentIndex();
                                read.separatorText = options->csvSeperatorComboBox()->currentText();
                                read.firstRowContainsColumnNames = options->csvFirstRowContainsColumnNames()->isChecked();
                                readCSVFile(path, read, defaultTableName, details);
                            });
}

// Shows the progress sheet, then reads and converts the file off the main thread. The worker has
// three ways out (a failed read, a file without rows, and success), and each calls finish(), which
// closes the sheet and runs the next step on the main thread.
void DatabaseTreeContextHelper::readCSVFile(const QString& path, const CSVReadOptions& options,
                                            const QString& defaultTableName,
                                            const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    QWidget* window = targetWindow();
    if (!window)
        return;
    auto* progress = new ProgressWindowController(window);
    m_progressWindowController = progress;
    progress->setLabelString(translated("Reading CSV file, please wait."));
    progress->beginSheetModalForWindow(window, {});

    const QPointer<ProgressWindowController> sheet(progress);
    const std::weak_ptr<bool> alive = m_alive;
    // Every way back ends the progress sheet first, whether or not the helper is still
    // there to go on.
    auto finish = [sheet, alive](std::function<void()> next) {
        VTDispatch::main([sheet, alive, next = std::move(next)] {
            if (sheet) {
                sheet->endSheetWithReturnCode(0);
                sheet->deleteLater();
            }
            // Checked on the main thread right before next() rather than in the worker, as the
            // helper may go away while the call is waiting in the queue.
            if (!alive.expired())
                next();
        });
    };
    // The worker captures `this` only to hand it on to the finish() steps and does not use it
    // itself; the sheet, too, is touched only on the main thread.
    VTDispatch::global([path, options, defaultTableName, details, sheet, finish, this] {
        qint64 copySize = 0;
        // Starts at -1 so that the first report, at 0 percent, also counts as a change.
        int shownPercentage = -1;
        // The reader reports after every record: only a change of the whole percentage is
        // worth a trip to the main thread.
        auto reportProgress = [&copySize, &shownPercentage, sheet](double bytesRead) {
            // copySize stays 0 until readRows() fills it in; before that there is no total to
            // divide by.
            if (copySize <= 0)
                return;
            const double percentage = bytesRead / double(copySize) * 100.0;
            // With a size of 2048 bytes, 512 bytes read gives 25.0 and is posted; 520 bytes gives
            // about 25.4, still 25 as a whole number, and is skipped.
            if (int(percentage) == shownPercentage)
                return;
            shownPercentage = int(percentage);
            VTDispatch::main([sheet, percentage] {
                if (sheet)
                    sheet->setProgress(percentage);
            });
        };
        VTError error;
        std::optional<QList<QStringList>> read =
            CSVImportFile::readRows(path, options.encoding, options.separatorText, reportProgress, &error, &copySize);
        if (!read) {
            finish([this, error] { showError(error); });
            return;
        }
        QList<QStringList>& lines = *read;
        VTLogHelper::sharedInstance().logEvent(QStringLiteral("Import"), {{QStringLiteral("ImportType"), QStringLiteral("CSV")},
                                                  {QStringLiteral("Rows"), qint64(lines.size())},
                                                  {QStringLiteral("FileSize"), double(copySize)}});
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("importFromCSV - CSV file has %ld rows."), qint64(lines.size()));
        // A read that succeeds but yields no rows is reported as a parse failure. It also
        // guarantees that takeFirst() and first() below have a row to work on.
        if (lines.isEmpty()) {
            finish([this] { showError(VTError(ImportErrorDomain, 0, translated("Unable to parse CSV file."))); });
            return;
        }
        QStringList columnNames;
        if (options.firstRowContainsColumnNames) {
            // Takes the header out of the data as well. A file with nothing but a header leaves no
            // rows, which importData() reports as missing data.
            columnNames = lines.takeFirst();
        } else {
            // Names are made from the width of the first row, counting from 0: three fields give
            // Column0, Column1 and Column2.
            for (qsizetype i = 0; i < lines.first().size(); ++i)
                columnNames << vtFormat(QStringLiteral("Column%ld"), qint64(i));
        }
        QList<QVariantList> rows;
        rows.reserve(lines.size());
        for (QStringList& line : lines) {
            QVariantList values;
            values.reserve(line.size());
            for (QString& field : line)
                values.append(std::move(field));
            rows.append(std::move(values));
            // Releases each line's list as soon as it is converted, so that a large file does not
            // keep its string lists and its variant lists in memory together.
            line = QStringList();
        }
        lines = QList<QStringList>();
        // Generated names say nothing about the target table's columns, so the mapping sheet is
        // allowed to go by position in that case.
        const bool mapByPosition = !options.firstRowContainsColumnNames;
        // The lambda is mutable so that the captured rows can be moved into importData(); in a
        // const one the move would become a copy.
        finish([this, rows = std::move(rows), columnNames, mapByPosition, defaultTableName, details]() mutable {
            importData(std::move(rows), columnNames, mapByPosition, defaultTableName, details);
        });
    });
}

// Last step of the import, run on the main thread: normalises the rows and hands them to the
// mapping sheet. The window is looked up again, since the tree may have gone while the file was
// being read.
void DatabaseTreeContextHelper::importData(QList<QVariantList> rows, const QStringList& columnNames,
                                           bool mapColumnsToIndex, const QString& defaultTableName,
                                           const std::shared_ptr<DatabaseConnectionDetails>& dbDetails)
{
    QWidget* window = targetWindow();
    if (!window || !dbDetails)
        return;
    // Catches a file that held only a header and one whose first row has no fields.
    if (columnNames.isEmpty() || rows.isEmpty()) {
        showError(VTError(ImportErrorDomain, 0, translated("Invalid data source. No data was found.")));
        return;
    }
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("importData:withColumnNames: is going to start processing rows."));
    rows = DatabaseImportHelper::processNullsInCSV(std::move(rows), columnNames.size());
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Import data called. %ld rows. %ld columns."), qint64(rows.size()),
                     qint64(columnNames.size()));

    // The last sheet holds its rows: it goes once the next one takes its place.
    if (m_importTableColumnMappingWindowController && !m_importTableColumnMappingWindowController->isVisible())
        m_importTableColumnMappingWindowController->deleteLater();
    auto* sheet = new VTImportTableColumnMappingWindowController(window);
    // A sheet that is still visible was left alone above; this pointer just moves on to the new
    // one.
    m_importTableColumnMappingWindowController = sheet;
    sheet->setCanMapToColumnIndex(mapColumnsToIndex);
    sheet->setDataRows(rows);
    sheet->setDbConnectionDetails(dbDetails);
    sheet->setImportColumns(columnNames);
    sheet->setSelectedTableName(defaultTableName);
    // Taken after the null processing, so the message counts the rows handed to the sheet.
    // Capturing only the number spares the callback from holding the rows.
    const qint64 count = rows.size();
    const QPointer<VTImportTableColumnMappingWindowController> guard(sheet);
    // The callback captures no `this`, so the notification still appears if the helper is gone by
    // then; only the sheet has to exist, as the table's name is read from it.
    sheet->beginSheetModalForWindow(window, [guard, count](qint64 returnCode) {
        // Only a return code of 1 counts as a completed import; with another code the sheet closes
        // without a message.
        if (returnCode != 1 || !guard)
            return;
        // The table chosen in the sheet, under its created name when it was made there.
        const QString table = guard->selectedTable() ? guard->selectedTable()->name() : guard->selectedTableName();
        VTAlwaysVisibleUserNotification notification;
        notification.setTitle(translated("Import successful"));
        // In a US English locale, 1500 rows read as "1,500 records", while a single row gives "1
        // record" because the second placeholder is then empty.
        notification.setInformativeText(vtFormat(translated("Successfully imported %@ record%@ into %@"),
                                                 QLocale().toString(count),
                                                 count == 1 ? QString() : QStringLiteral("s"), table));
        notification.deliver();
    });
}
