#pragma once

#include "VTCopyPasteTableViewDelegate.h"
#include "VTSpreadSheetTable.h"

#include <QSemaphore>
#include <QStringList>

#include <functional>
#include <optional>

// The spreadsheet table with copying: the selected cells go to the clipboard as
// delimited text (CSV or TSV, with or without header lines, written by CSVWriter) or
// as INSERT statements, with values from the delegate. Copy (Ctrl+C) copies CSV
// without headers; the other forms are the owners' menu actions. One copy of a table
// runs at a time: a copy asked for while another runs is dropped.
//
// The clipboard is only touched on the main thread. A copy of more than
// LargestMainThreadCopy cells builds its text on a queue behind a progress sheet and
// hands it back. The copied notice follows only a copy that put text on the clipboard;
// a failed copy leaves the clipboard as it was and says why (copyFailed).
class VTCopyPasteTableView : public VTSpreadSheetTable
{
    Q_OBJECT
public:
    static constexpr qsizetype LargestMainThreadCopy = 999999;
    static inline const QString CopiedTitle = QStringLiteral("Copied to clipboard");
    static inline const QString CopiedText = QStringLiteral("The selected entries have been copied to your clipboard.");
    static inline const QString BackgroundCopyLabel = QStringLiteral("Copying to clipboard. Please wait.");

    enum class CopyOutcome { Copied, Dropped, NothingSelected, Failed };
    Q_ENUM(CopyOutcome)

    using Progress = std::function<void(double percentage)>;

    // A delimited copy's text, or why there is none.
    struct DelimitedText
    {
        std::optional<QString> text;
        QString error;
    };

    explicit VTCopyPasteTableView(QWidget* parent = nullptr);
    ~VTCopyPasteTableView() override;

    // Not owned; the owner clears it before it goes.
    [[nodiscard]] VTCopyPasteTableViewDelegate* tableCopyPasteDelegate() const { return m_delegate; }
    void setTableCopyPasteDelegate(VTCopyPasteTableViewDelegate* delegate) { m_delegate = delegate; }

    // The standard Copy: CSV without headers, on a queue above LargestMainThreadCopy
    // cells; the notice after it when text was copied.
    void copy();
    // Main thread. Fields joined by `separator`; quoting of separators and quotes only
    // when the copy spans columns; NULL as "NULL"; only the final line feed is trimmed.
    CopyOutcome copySelectionWithHeaders(bool headers, QChar separator, const Progress& progress = {});
    // Main thread. One INSERT statement a row, or the delegate's batch text.
    CopyOutcome copySelectionAsSQLInserts(const QString& tableName, bool batch, const Progress& progress = {});
    // Delivers the "Copied to clipboard" notice.
    void displayCopiedToClipboardNotification();

    // Whether a copy holds the gate.
    [[nodiscard]] bool isCopying() const { return m_copyGate.available() == 0; }

    // The header titles of the columns, by position.
    [[nodiscard]] QStringList headerNames() const;
    // The text of a delimited copy of `cells`, row by row. Pure; any thread.
    [[nodiscard]] static DelimitedText delimitedText(const VTCellRangeSet& cells, bool headers, QChar separator,
                                                     const QStringList& headerNames,
                                                     const VTCopyPasteTableViewDelegate::CellReader& reader,
                                                     const Progress& progress = {});

signals:
    void copyNoticeDelivered();
    void copyFailed(const QString& message);
    // A background copy ended; the notice, when due, has been delivered.
    void backgroundCopyFinished(VTCopyPasteTableView::CopyOutcome outcome);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void copyInBackground();
    CopyOutcome finishCopy(const DelimitedText& result);
    [[nodiscard]] QString insertStatementsText(const QString& tableName);

    VTCopyPasteTableViewDelegate* m_delegate = nullptr;
    QSemaphore m_copyGate{1};
};
