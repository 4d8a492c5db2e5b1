/*
 * Copies the selected cells to the clipboard as delimited text or INSERT statements, and moves the
 * cell editor on Tab. The delimited copies run through delimitedText, on the calling thread or a
 * background one, and finishCopy then puts the result on the clipboard or reports the error, on
 * the main thread. Copies share one semaphore, taken without waiting, so a copy asked for while
 * another runs is dropped. What belongs to the view is collected on the main thread before
 * background work starts.
 */
#include "VTCopyPasteTableView.h"

#include "CSVWriter.h"
#include "ProgressWindowController.h"
#include "SQLCopyAsInsertHelper.h"
#include "VTAlwaysVisibleUserNotification.h"
#include "VTAssert.h"
#include "VTCoreTasks.h"
#include "VTDispatch.h"
#include "VTFormat.h"
#include "VTLogHelper.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <future>
#include <exception>
#include <optional>
#include <vector>

namespace {

const QString CopyErrorDomain = QStringLiteral("com.veltrano.tabulo.copy");

// Releases the copy gate when the copy that took it ends, whichever way.
class GateRelease
{
public:
    // The gate must already be acquired: this only gives it back, so it is made after tryAcquire
    // has succeeded.
    explicit GateRelease(QSemaphore& gate) : m_gate(gate) {}
    ~GateRelease() { m_gate.release(); }
    GateRelease(const GateRelease&) = delete;
    GateRelease& operator=(const GateRelease&) = delete;

private:
    QSemaphore& m_gate;
};

} // namespace

VTCopyPasteTableView::VTCopyPasteTableView(QWidget* parent)
    : VTSpreadSheetTable(parent)
{
}

VTCopyPasteTableView::~VTCopyPasteTableView() = default;

// The position in the list is the column number, which delimitedText and insertStatementsText rely
// on to look names up. It asks the model, so the background copy calls it before leaving the main
// thread.
QStringList VTCopyPasteTableView::headerNames() const
{
    QStringList names;
    const qint64 columns = colsCount();
    names.reserve(columns);
    for (qint64 column = 0; column < columns; ++column)
        names.append(model()->headerData(int(column), Qt::Horizontal, Qt::DisplayRole).toString());
    return names;
}

// Uses nothing of the view, so it can run off the main thread. The reader is called from several
// threads at once and must allow that. An empty range set gives an empty text, which is a success;
// a missing text means failure, with the reason in the error.
VTCopyPasteTableView::DelimitedText VTCopyPasteTableView::delimitedText(
    const VTCellRangeSet& cells, bool headers, QChar separator, const QStringList& headerNames,
    const VTCopyPasteTableViewDelegate::CellReader& reader, const Progress& progress)
{
    if (!reader)
        return {std::nullopt, QStringLiteral("The table has no source of values to copy.")};
    if (cells.isEmpty())
        return {QString(), {}};
    const VTCellRangeSet::Range bounds = cells.bounds();
    // Taken from the outer bounds, so it is true as soon as two different columns occur, even if
    // no single row holds both.
    const bool multiColumn = bounds.left != bounds.right;
    QByteArray bytes;
    auto buffer = std::make_unique<QBuffer>(&bytes);
    buffer->open(QIODevice::WriteOnly);
    CSVWriter writer(std::move(buffer), CSVWriter::UTF8StringEncoding, separator, multiColumn);

    QVariantList values;
    QStringList names;
    std::optional<QSet<QString>> lastHeaderSet;
    bool wroteLine = false;
    // A header line is written only when the set of names differs from that of the row before. Two
    // rows of A and B followed by a row of C give the header A, B, two rows, an empty line, the
    // header C and its row. Being sets, they ignore order and repeated names.
    auto flush = [&] {
        if (headers) {
            const QSet<QString> set(names.cbegin(), names.cend());
            if (!lastHeaderSet || *lastHeaderSet != set) {
                if (wroteLine)
                    writer.writeLineOfFields({});
                writer.writeLineOfFields(QVariantList(names.cbegin(), names.cend()));
                lastHeaderSet = set;
            }
        }
        writer.writeLineOfFields(values);
        wroteLine = true;
    };

    // The values are read a block of rows at a time over all cores and written in order:
    // a value's text can take long (a blob's is what libmagic says of it). While one block
    // is written, the next one is read.
    struct PendingRow
    {
        qint64 row = 0;
        QList<VTCellRangeSet::ColumnSpan> columns;
        QVariantList values;
    };
    constexpr size_t BlockRows = 16384;
    std::vector<PendingRow> collecting;
    std::vector<PendingRow> read;
    collecting.reserve(BlockRows);
    read.reserve(BlockRows);
    // Not zero, since an empty selection has returned above; a double, so that the progress
    // division keeps its fraction.
    const double count = double(cells.count());
    qint64 done = 0;
    // Runs on worker threads and changes only the row it is given, so rows need no lock between
    // them.
    const auto readRow = [&reader](PendingRow& pending) {
        // One allocation for the row's values.
        qsizetype cells = 0;
        for (const VTCellRangeSet::ColumnSpan& span : std::as_const(pending.columns))
            cells += qsizetype(span.right - span.left + 1);
        pending.values.reserve(cells);
        for (const VTCellRangeSet::ColumnSpan& span : std::as_const(pending.columns)) {
            for (qint64 col = span.left; col <= span.right; ++col) {
                const QVariant value = reader(col, pending.row);
                // Null and invalid values become the word NULL, so a row keeps one value per
                // selected column and stays in step with its names.
                pending.values.append(value.isValid() && !value.isNull() ? value : QVariant(QStringLiteral("NULL")));
            }
        }
    };
    const auto readBlock = [&readRow](std::vector<PendingRow>* rows) {
        VTCoreTasks::run(rows->size(), [rows, &readRow](size_t i) { readRow((*rows)[i]); });
    };
    // Runs only on the thread that called delimitedText, so the writer, the counter and the
    // progress callback are never used by two threads at once.
    const auto writeBlock = [&](std::vector<PendingRow>& rows) {
        for (PendingRow& pending : rows) {
            values = std::move(pending.values);
            names.clear();
            for (const VTCellRangeSet::ColumnSpan& span : std::as_const(pending.columns)) {
                for (qint64 col = span.left; col <= span.right; ++col)
                    names.append(col >= 0 && col < headerNames.size() ? headerNames.at(col) : QString());
            }
            // Reported before the row is counted: two rows of two cells report 0 and then 50, so
            // 100 is not reached here.
            if (progress)
                progress(double(done) / count * 100.0);
            done += values.size();
            flush();
        }
        // Clearing keeps the capacity, so the two vectors are swapped and refilled without growing
        // again.
        rows.clear();
    };
    // Declared after the blocks it reads, so that it is waited for before they go. Its
    // get() hands the values over, and throws again what a value's reading threw.
    std::future<void> reading;
    // The wait must come before the swap, because the running task still fills the vector being
    // swapped. On the first full block nothing has been read yet and an empty vector is written.
    // On the second, block 2 goes to the reading task while block 1, now in the other vector, is
    // written, which keeps the rows in order.
    const auto blockCollected = [&] {
        if (reading.valid())
            reading.get();
        read.swap(collecting);
        reading = std::async(std::launch::async, readBlock, &read);
        // The rows read before the last block are written while that one is read.
        writeBlock(collecting);
    };
    try {
        cells.forEachRow([&](qint64 row, const QList<VTCellRangeSet::ColumnSpan>& columns) {
            collecting.push_back({row, columns, {}});
            if (collecting.size() == BlockRows)
                blockCollected();
            return true;
        });
        // At this point the last full block is in one vector and the remainder in the other. The
        // full block is written first to keep the row order; either may be empty.
        if (reading.valid())
            reading.get();
        writeBlock(read);
        readBlock(&collecting);
        writeBlock(collecting);
    } catch (const std::exception& exception) {
        return {std::nullopt, QStringLiteral("A value could not be read: %1").arg(QString::fromUtf8(exception.what()))};
    }
    // The stream is closed before the error flag and the bytes are looked at, so that both reflect
    // the finished output.
    writer.closeStream();
    if (writer.hadWriteError())
        return {std::nullopt, QStringLiteral("The copied text could not be written.")};
    QString text = QString::fromUtf8(bytes);
    // Only the writer's own last line feed goes: leading empty fields and trailing
    // blanks are part of the values.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return {text, {}};
}

// A failure is logged and signalled and leaves the clipboard as it was; only a result with a text
// replaces its content.
VTCopyPasteTableView::CopyOutcome VTCopyPasteTableView::finishCopy(const DelimitedText& result)
{
    VT_ASSERT_MAIN_THREAD();
    if (!result.text) {
        VTLogHelper::sharedInstance().logError(VTError(CopyErrorDomain, 1, result.error), {});
        emit copyFailed(result.error);
        return CopyOutcome::Failed;
    }
    QGuiApplication::clipboard()->setText(*result.text);
    return CopyOutcome::Copied;
}

VTCopyPasteTableView::CopyOutcome VTCopyPasteTableView::copySelectionWithHeaders(bool headers, QChar separator,
                                                                                  const Progress& progress)
{
    VT_ASSERT_MAIN_THREAD();
    // Waiting here could hang: a background copy gives the gate back on the main thread, the very
    // thread that would be blocked.
    if (!m_copyGate.tryAcquire())
        return CopyOutcome::Dropped;
    GateRelease release(m_copyGate);
    if (selectedCellCount() == 0)
        return CopyOutcome::NothingSelected;
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Want to copy %ld cells to clipbard (%@ headers)."),
                                             qint64(selectedCellCount()),
                                             headers ? QStringLiteral("with") : QStringLiteral("without"));
    // Without a delegate the reader stays empty, and delimitedText turns that into an error that
    // finishCopy reports.
    const VTCopyPasteTableViewDelegate::CellReader reader =
        m_delegate ? m_delegate->tableViewRawValueReader(this) : VTCopyPasteTableViewDelegate::CellReader();
    return finishCopy(delimitedText(selectedRowAndCols(), headers, separator, headerNames(), reader, progress));
}

// Makes one statement per selected row, naming only the columns selected in that row, so
// statements may differ in their column lists. The delegate must be set; copySelectionAsSQLInserts
// checks it before calling.
QString VTCopyPasteTableView::insertStatementsText(const QString& tableName)
{
    auto quote = [this](const QString& name) { return m_delegate->tableViewQuoteIdentifier(this, name); };
    const QString table = SQLCopyAsInsertHelper::tableText(tableName, quote);
    const QStringList titles = headerNames();
    QStringList statements;
    QStringList values;
    QStringList columns;
    selectedRowAndCols().forEachRow([&](qint64 row, const QList<VTCellRangeSet::ColumnSpan>& spans) {
        values.clear();
        columns.clear();
        for (const VTCellRangeSet::ColumnSpan& span : spans) {
            for (qint64 col = span.left; col <= span.right; ++col) {
                // The literal keeps its line breaks: SQLite reads no backslash escapes.
                values.append(SQLCopyAsInsertHelper::literalText(
                    m_delegate->tableViewCopyAsInsertValueForTableColumnIndex(this, col, quint64(row))));
                // Appended in the same step as the value, so the nth name always belongs to the
                // nth literal.
                columns.append(quote(col < titles.size() ? titles.at(col) : QString()));
            }
        }
        statements.append(vtFormat("INSERT INTO %@ (%@) VALUES (%@);", table, columns.join(QLatin1String(", ")),
                                   values.join(QLatin1String(", "))));
        return true;
    });
    // The line break stands between statements only; none follows the last.
    return statements.join(QStringLiteral("\r\n"));
}

// In batch mode the delegate supplies the whole text and the table name is not used. The progress
// callback is ignored in both modes.
VTCopyPasteTableView::CopyOutcome VTCopyPasteTableView::copySelectionAsSQLInserts(const QString& tableName, bool batch,
                                                                                   const Progress&)
{
    VT_ASSERT_MAIN_THREAD();
    if (!m_copyGate.tryAcquire())
        return CopyOutcome::Dropped;
    GateRelease release(m_copyGate);
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Want to copy %ld cells as SQL inserts %@."),
                                             qint64(selectedCellCount()),
                                             batch ? QStringLiteral("(as batch)") : QStringLiteral("(not batch)"));
    if (selectedCellCount() == 0)
        return CopyOutcome::NothingSelected;
    if (!m_delegate)
        return finishCopy({std::nullopt, QStringLiteral("The table has no source of values to copy.")});
    QString text;
    // The delegate's calls may throw while reading values; caught here, that becomes an ordinary
    // failed copy and the gate is still released on return.
    try {
        text = batch ? m_delegate->tableViewCopyAsBatchInsert(this) : insertStatementsText(tableName);
    } catch (const std::exception& exception) {
        return finishCopy(
            {std::nullopt, QStringLiteral("A value could not be read: %1").arg(QString::fromUtf8(exception.what()))});
    }
    return finishCopy({text, {}});
}

void VTCopyPasteTableView::copy()
{
    VT_ASSERT_MAIN_THREAD();
    const qsizetype count = selectedCellCount();
    // A selection of exactly the limit is still copied here; one cell more goes to the background.
    if (count > LargestMainThreadCopy) {
        copyInBackground();
        return;
    }
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Copy %ld entries in main thread."), qint64(count));
    if (copySelectionWithHeaders(false, QLatin1Char(',')) == CopyOutcome::Copied)
        displayCopiedToClipboardNotification();
}

// The gate taken here outlives this call, so no GateRelease is used: the last block handed to the
// main thread releases it. A selection without cells or a missing delegate is not sorted out here
// but in delimitedText.
void VTCopyPasteTableView::copyInBackground()
{
    if (!m_copyGate.tryAcquire())
        return; // a copy is under way: this one is dropped
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Copying %ld entries in background thread."),
                                             qint64(selectedCellCount()));
    auto* sheet = new ProgressWindowController(this);
    sheet->setLabelString(BackgroundCopyLabel);
    sheet->beginSheetModalForWindow(window(), {});
    sheet->setProgress(0);

    // Taken here, read there: the ranges are a snapshot, the reader reads the owner's.
    VTCellRangeSet cells = selectedRowAndCols();
    const QStringList titles = headerNames();
    const VTCopyPasteTableViewDelegate::CellReader reader =
        m_delegate ? m_delegate->tableViewRawValueReader(this) : VTCopyPasteTableViewDelegate::CellReader();
    // The view and the sheet may be deleted while the copy runs. Both guarded pointers are tested
    // only on the main thread, where widgets are destroyed, so neither can vanish between test and
    // use.
    const QPointer<VTCopyPasteTableView> self(this);
    const QPointer<ProgressWindowController> progressSheet(sheet);
    VTDispatch::global([self, progressSheet, cells = std::move(cells), titles, reader]() mutable {
        // No percentage equals -1, so the first report, 0, gets through. After that 12.3 is passed
        // on and 12.9 is not, as both are 12 when cut to a whole number.
        int shown = -1;
        // One hand-over to the main thread per whole percent, not per cell.
        auto progress = [&shown, progressSheet](double percentage) {
            const int whole = int(percentage);
            if (whole == shown)
                return;
            shown = whole;
            VTDispatch::main([progressSheet, percentage] {
                if (progressSheet)
                    progressSheet->setProgress(percentage);
            });
        };
        DelimitedText result = delimitedText(cells, false, QLatin1Char(','), titles, reader, progress);
        VTDispatch::main([self, progressSheet, result = std::move(result)] {
            // The sheet is closed before the view is tested, so it does not depend on the view
            // still being there.
            if (progressSheet) {
                progressSheet->endSheetWithReturnCode(0);
                progressSheet->deleteLater();
            }
            // The gate is a member of the view, so when the view is gone there is nothing left to
            // release.
            if (!self)
                return;
            const CopyOutcome outcome = self->finishCopy(result);
            // Released before the notice and the signal, so a listener to backgroundCopyFinished
            // can start the next copy at once. A listener to copyFailed runs inside finishCopy,
            // while the gate is still held.
            self->m_copyGate.release();
            if (outcome == CopyOutcome::Copied)
                self->displayCopiedToClipboardNotification();
            emit self->backgroundCopyFinished(outcome);
        });
    });
}

void VTCopyPasteTableView::displayCopiedToClipboardNotification()
{
    VTAlwaysVisibleUserNotification notification;
    notification.setTitle(CopiedTitle);
    notification.setInformativeText(CopiedText);
    notification.deliver();
    emit copyNoticeDelivered();
}

void VTCopyPasteTableView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    VTSpreadSheetTable::keyPressEvent(event);
}

// Tab moves the editor here instead of in the base class. With 3 columns, Tab in column 0 opens
// column 1 of the same row, and Tab in column 2 opens column 0 of the next row. In the last cell
// of the last row the editor just closes.
void VTCopyPasteTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Read before the base class closes the editor, so the move starts from the cell that was
    // edited.
    const QModelIndex edited = currentIndex();
    const qint64 column = edited.column();
    const qint64 row = edited.row();
    const qint64 lastColumn = colsCount() - 1;
    const bool tab = hint == QAbstractItemDelegate::EditNextItem;
    // 17 is the Tab movement of a text field's end of editing.
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("TextDidEndEditing. Movement: %d."), tab ? 17 : 0);
    // For Tab the hint is withheld, or the base class would move to the next cell as well.
    VTSpreadSheetTable::closeEditor(editor, tab ? QAbstractItemDelegate::NoHint : hint);
    // An invalid index has row and column -1, which would pass the test for a column before the
    // last and select row -1.
    if (!tab || !edited.isValid())
        return;
    if (column == lastColumn && row < rowCount() - 1) {
        selectRowIndexes({int(row + 1)}, false);
        const QModelIndex next = model()->index(int(row + 1), 0);
        setCurrentIndex(next);
        edit(next);
    } else if (column < lastColumn) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Special case tabbing, next column."));
        selectRowIndexes({int(row)}, false);
        const QModelIndex next = model()->index(int(row), int(column + 1));
        setCurrentIndex(next);
        edit(next);
    } else {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Special case tabbing, no more columns."));
    }
}
