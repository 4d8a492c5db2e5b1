/*
 * Exports a result grid's rows to a CSV, XML or JSON file. The save panel opened by beginExport
 * passes the chosen path to doExport, which takes the rows on the main thread and leaves the
 * writing to a background task. Progress and the outcome return through VTDispatch::main, where
 * finish shows the file or the failure and emits exportFinished. The VTError has two uses: with a
 * false result it explains the failure, with a true one it may carry a notice, told apart by its
 * domain.
 */
#include "VTResultSetExport.h"

#include "CSVExporter.h"
#include "JSONExporter.h"
#include "NSAlertBlocks.h"
#include "ProgressWindowController.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTError.h"
#include "VTErrorAlert.h"
#include "VTFileBrowser.h"
#include "VTFilePanel.h"
#include "VTFormat.h"
#include "VTLogHelper.h"
#include "XMLExporter.h"

#include <QFileInfo>

#include <exception>

namespace {

// In this domain, code 1 is a failure the exporter left undescribed and code 2 an exception it
// threw.
const QString ExportErrorDomain = QStringLiteral("com.veltrano.tabulo.export");
// An exporter that wrote its file says in an error of this domain what it changed.
const QString NoticeDomain = QStringLiteral("com.veltrano.tabulo.export.notice");

// The enumerator's value indexes both the kinds table and m_exporters: CSV 0, XML 1, JSON 2.
// Reordering Format means reordering that table, and a fourth format needs a larger m_exporters.
int indexOf(VTResultSetExport::Format format)
{
    return int(format);
}

} // namespace

const VTResultSetExport::Kind& VTResultSetExport::kind(Format format)
{
    // Static, so the returned reference stays valid after the call.
    static const Kind kinds[] = {
        {QStringLiteral("Export results to CSV"), QStringLiteral("csv"), QStringLiteral("Exporting to CSV. Please wait.")},
        {QStringLiteral("Export results to XML"), QStringLiteral("xml"), QStringLiteral("Exporting to XML. Please wait.")},
        {QStringLiteral("Export results to Json"), QStringLiteral("json"),
         QStringLiteral("Exporting to Json. Please wait.")},
    };
    return kinds[indexOf(format)];
}

// Works in two layers: the switch picks a writer that consumes a stream of rows, and the returned
// function turns the grid's indexed Rows into such a stream.
VTResultSetExport::RowExporter VTResultSetExport::defaultExporter(Format format)
{
    VTExportFunction write;
    // What the file could not hold as the grid shows it comes back as a notice.
    const auto tell = [](QStringList notices, VTError* error) {
        // Null and empty QStrings compare equal, so this drops every empty notice. If none remain,
        // error is left alone and finish shows no notice.
        notices.removeAll(QString());
        if (!notices.isEmpty())
            VTError::assign(error, VTError(NoticeDomain, 0, notices.join(QLatin1Char('\n'))));
    };
    const auto what = [](const QString& path) { return QStringLiteral("\u201C%1\u201D").arg(QFileInfo(path).fileName()); };
    switch (format) {
    case Format::CSV:
        write = [tell, what](const VTExportRows& rows, const QStringList& headers, const QString& path,
                             const VTExportProgress& progress, VTError* error) {
            VTUndecodedTextCount undecoded;
            const bool written = CSVExporter::exportData(rows, headers, path, QLatin1Char(','), progress, error, &undecoded);
            // Notices are added only after a successful write; after a failure they would
            // overwrite the reason already in error.
            if (written)
                tell({undecoded.notice(what(path), QStringLiteral("CSV"), headers)}, error);
            return written;
        };
        break;
    case Format::XML:
        write = [tell, what](const VTExportRows& rows, const QStringList& headers, const QString& path,
                             const VTExportProgress& progress, VTError* error) {
            XMLExporter::Replacements replaced;
            VTUndecodedTextCount undecoded;
            const bool written =
                XMLExporter::exportCountingReplacements(rows, headers, path, progress, error, &replaced, &undecoded);
            // XML can have two notices, characters replaced and text undecoded; tell joins them
            // with a line break into one error.
            if (written)
                tell({replaced.notice(what(path)), undecoded.notice(what(path), QStringLiteral("XML"), headers)},
                     error);
            return written;
        };
        break;
    case Format::JSON:
        write = [tell, what](const VTExportRows& rows, const QStringList& headers, const QString& path,
                             const VTExportProgress& progress, VTError* error) {
            VTUndecodedTextCount undecoded;
            const bool written = JSONExporter::exportCountingUndecoded(rows, headers, path, progress, error, &undecoded);
            if (written)
                tell({undecoded.notice(what(path), QStringLiteral("JSON"), headers)}, error);
            return written;
        };
        break;
    }
    // The grid hands out its snapshot row by row; the exporters stream them to the file.
    return [write](const Rows& rows, const QStringList& headers, const QString& path, const Progress& progress,
                   VTError* error) {
        // Shared, so that copies of the reader advance one common position, and created per call,
        // so that each export starts at row 0. With a count of 3 the reader hands out rows 0, 1
        // and 2 and returns false on the fourth call.
        auto next = std::make_shared<qsizetype>(0);
        const VTExportRows source(rows.count, [rows, next](QVariantList& row, VTError*) {
            if (*next >= rows.count)
                return false;
            row = rows.row((*next)++);
            return true;
        });
        return write(source, headers, path, progress, error);
    };
}

VTResultSetExport::VTResultSetExport(QWidget* window, Source source, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_source(std::move(source))
    , m_revealFile(&VTFileBrowser::revealFile)
{
    for (const Format format : {Format::CSV, Format::XML, Format::JSON})
        m_exporters[indexOf(format)] = defaultExporter(format);
}

VTResultSetExport::~VTResultSetExport()
{
    // The QPointer is already null if the panel deleted itself on closing, and deleting null does
    // nothing.
    delete m_panel;
}

VTResultSetExport::RowExporter VTResultSetExport::exporter(Format format) const
{
    return m_exporters[indexOf(format)];
}

void VTResultSetExport::setExporter(Format format, RowExporter exporter)
{
    m_exporters[indexOf(format)] = std::move(exporter);
}

void VTResultSetExport::beginExport(Format format)
{
    VT_ASSERT_MAIN_THREAD();
    const RowExporter chosen = exporter(format);
    // An open panel blocks a second one.
    if (!chosen || !m_window || m_panel)
        return;
    const Kind& k = kind(format);
    auto* panel = new VTFilePanel(m_window->window(), k.panelTitle);
    // Deleting the panel on close is what resets m_panel; without it the check above would refuse
    // every later export.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setDefaultSuffix(k.fileType);
    // For CSV this gives "CSV (*.csv)".
    panel->setNameFilter(vtFormat("%@ (*.%@)", k.fileType.toUpper(), k.fileType));
    panel->setWindowModality(Qt::WindowModal);
    m_panel = panel;
    // The exporter and title are copied into the connection, so a setExporter call while the panel
    // is open affects only later exports.
    connect(panel, &QFileDialog::fileSelected, this,
            [this, chosen, title = k.progressText](const QString& path) { doExport(chosen, title, path); });
    panel->open();
}

void VTResultSetExport::doExport(const RowExporter& exporter, const QString& title, const QString& path)
{
    VT_ASSERT_MAIN_THREAD();
    if (!exporter || !m_source)
        return;
    QWidget* window = m_window ? m_window->window() : nullptr;
    auto* sheet = new ProgressWindowController(window);
    sheet->setLabelString(title);
    sheet->beginSheetModalForWindow(window, {});
    sheet->setProgress(0);
    // A count rather than a flag, because doExport can be called again while an earlier export is
    // writing. It is raised here and lowered in finish, both on the main thread, so it needs no
    // lock.
    ++m_running;

    // Taken here, written there: the rows are a snapshot nothing changes meanwhile.
    auto [rows, headers] = m_source();
    // The grid or its window may go away during the write, so both objects are held weakly and
    // tested only in the blocks that run on the main thread.
    const QPointer<VTResultSetExport> self(this);
    const QPointer<ProgressWindowController> progressSheet(sheet);
    // The task outlives this call, so it owns copies of the exporter and path and takes over the
    // rows and headers.
    VTDispatch::global([self, progressSheet, exporter, rows = std::move(rows), headers = std::move(headers), path] {
        // Starts at -1 so that a first report of 0 percent still counts as a change. The progress
        // function refers to this local, so an exporter must not keep that function after
        // returning.
        int shown = -1;
        // One hand-over to the main thread per whole percent, not per row.
        const Progress progress = [&shown, progressSheet](double percentage) {
            // The fraction is cut off: 41.2 and 41.9 both give 41, and only the first is passed
            // on.
            const int whole = int(percentage);
            if (whole == shown)
                return;
            shown = whole;
            VTDispatch::main([progressSheet, percentage] {
                if (progressSheet)
                    progressSheet->setProgress(percentage);
            });
        };
        VTError error;
        bool written = false;
        // An exception becomes an ordinary failure here, so the block below still closes the sheet
        // and lowers the running count.
        try {
            written = exporter(rows, headers, path, progress, &error);
        } catch (const std::exception& exception) {
            written = false;
            error = VTError(ExportErrorDomain, 2, QString::fromUtf8(exception.what()));
        }
        // Closes the sheet on success and failure alike, before finish may open an alert on the
        // same window. If the export object is gone, the sheet still closes but no signal is sent.
        VTDispatch::main([self, progressSheet, path, written, error] {
            if (progressSheet) {
                progressSheet->endSheetWithReturnCode(0);
                progressSheet->deleteLater();
            }
            if (self)
                self->finish(path, written, error);
        });
    });
}

void VTResultSetExport::finish(const QString& path, bool written, const VTError& error)
{
    --m_running;
    if (written) {
        if (m_revealFile)
            m_revealFile(path);
        // After a successful write only an error of the notice domain is shown; the file counts as
        // written either way.
        if (error.domain() == NoticeDomain && m_window) {
            VTLogHelper::sharedInstance().logMessage("%@", error.localizedDescription());
            Blocks::showSheetModalForWindow(m_window->window(),
                                            QStringLiteral("Some values were changed to fit the exported file."),
                                            error.localizedDescription(), QMessageBox::Information, {},
                                            {QStringLiteral("OK")}, {}, {});
        }
    } else {
        // An exporter may return false without a text. For /tmp/a.csv the user then reads "The
        // file a.csv could not be written."
        const VTError shown = error.localizedDescription().isEmpty()
                                  ? VTError(ExportErrorDomain, 1,
                                            vtFormat("The file %@ could not be written.", QFileInfo(path).fileName()))
                                  : error;
        VTLogHelper::sharedInstance().logError(shown, {});
        // The failure is logged even when the window is gone; only the alert needs one.
        if (m_window)
            VTErrorAlert::showSheetModalForWindow(m_window->window(), shown);
    }
    // Sent after the count was lowered, so a slot that asks isExporting no longer counts this
    // export.
    emit exportFinished(path, written);
}
