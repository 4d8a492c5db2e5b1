#pragma once

#include "ProgressWindowController.h"
#include "SQLiteCSVImportReader.h"
#include "SQLiteImportInserter.h"
#include "SQLiteImportPanelCSVViewController.h"
#include "SQLiteImportTableColumnMappingWindowController.h"

#include <QObject>
#include <QPointer>

#include <optional>

class SQLiteCSVImportRows;
class SQLiteDocument;
class SQLiteImportRowSource;
class SQLiteImportRowStore;

// The document's imports of CSV, JSON and XML files into one of its tables. Each flow:
// an open panel, the file read on a global queue behind a progress sheet, the mapping
// sheet on the window, then every row written in one transaction on a global queue
// behind another progress sheet. Failures are alerts on the document window (errors of
// domain "import", code 0, where the file is at fault); a failed import leaves the
// database as it was.
class SQLiteDocumentImporter : public QObject
{
    Q_OBJECT
public:
    explicit SQLiteDocumentImporter(SQLiteDocument* document);
    ~SQLiteDocumentImporter() override;

    // Ask for a file; a cancelled panel does nothing.
    void onImportCSV();
    void onImportJSON();
    void onImportXML();

    // The flows after the panel (main thread). A CSV file read with automatic detection
    // that does not fit the encoding detected is an alert that says where, and offers to
    // import it with those bytes replaced (U+FFFD) or to choose another encoding (the
    // panel again, on the same file).
    void importCSVFile(const QString& path, const SQLiteCSVImportReader::Options& options);
    void importJSONFile(const QString& path);
    void importXMLFile(const QString& path);

    // Hands rows read from a file to the mapping sheet. No names or no rows is the alert
    // "Invalid data source. No data was found."; rows of another length than the names
    // are dropped; "NULL" and "<NULL>" texts (any case) become NULL.
    void importData(const QList<QVariantList>& rows, const QStringList& columnNames, bool mapColumnsToIndex);
    // The same for a CSV file whose rows stay in its copy until they are written (the
    // rows of another length are already left out of its count).
    void importData(const std::shared_ptr<const SQLiteCSVImportRows>& rows, const QStringList& columnNames,
                    bool mapColumnsToIndex);
    // The same for the rows of a JSON or XML file, kept compactly (every row holds a cell
    // per name; "NULL" and "<NULL>" texts are NULL).
    void importData(const std::shared_ptr<const SQLiteImportRowStore>& rows, const QStringList& columnNames);

    // The sheets of the last flow (null when none is up).
    [[nodiscard]] SQLiteImportPanelCSVViewController* importPanelCSVViewController() const
    {
        return m_importPanelCSVViewController;
    }
    [[nodiscard]] SQLiteImportTableColumnMappingWindowController* importTableColumnMappingWindowController() const
    {
        return m_importTableColumnMappingWindowController;
    }
    [[nodiscard]] ProgressWindowController* progressWindowController() const { return m_progressWindowController; }

signals:
    // A flow ended: imported, failed (after its alert was shown) or cancelled.
    void importEnded(bool imported);

private:
    // `selected`: the file the panel starts on.
    void choose(const QString& title, const QString& suffix, QWidget* accessory,
                const std::function<void(const QString&)>& chosen, const QString& selected = QString());
    // The CSV panel, on `selected` with the choices of `options` when given.
    void chooseCSVFile(const QString& selected, const std::optional<SQLiteCSVImportReader::Options>& options);
    void offerEncodingChoice(const QString& path, const SQLiteCSVImportReader::Options& options, const VTError& error);
    void beginProgress(const QString& label);
    void endProgress();
    using Progress = std::function<void(double percentage)>;
    using Reader = std::function<bool(SQLiteImportData* data, VTError* error, const Progress& progress)>;
    // Answers YES when it has taken care of a failed reading (instead of its alert).
    using FailureHandler = std::function<bool(const VTError& error)>;
    void readInBackground(const QString& label, Reader read, FailureHandler failed = {});
    // What was read goes on to the import proper.
    void handOver(SQLiteImportData& data);
    void showMappingSheet(std::shared_ptr<const SQLiteImportRowSource> rows, const QStringList& columnNames,
                          bool mapColumnsToIndex);
    void insert(const QString& tableName, const SQLiteImportInserter::ColumnMapping& mapping,
                std::shared_ptr<const SQLiteImportRowSource> rows, qsizetype columnCount);
    void fail(const VTError& error);

    SQLiteDocument* m_document;
    QPointer<SQLiteImportPanelCSVViewController> m_importPanelCSVViewController;
    QPointer<SQLiteImportTableColumnMappingWindowController> m_importTableColumnMappingWindowController;
    QPointer<ProgressWindowController> m_progressWindowController;
};
