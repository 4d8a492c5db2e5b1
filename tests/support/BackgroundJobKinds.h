#pragma once
// Each kind of background job a document window runs, started as the window starts it and
// waited for on the window's thread: the rows of a table read into the Data tab, a JSON
// import through the mapping sheet, an export, and a structural edit (a column's type
// changed, which rebuilds the table). The database they run on is made by makeDatabase().
// Header-only so that the benchmarks share it.

#include "EventPump.h"
#include "SQLiteConnection.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentExports.h"
#include "SQLiteDocumentImporter.h"
#include "SQLiteImportTableColumnMappingWindowController.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"

#include <QComboBox>
#include <QFile>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace BackgroundJobKinds {

// The table of `rows` rows that the jobs read, export and edit.
inline const QString WideTable = QStringLiteral("rows_read");
// The table the import fills.
inline const QString ImportTarget = QStringLiteral("imported");

// Makes the database at `path`: WideTable with `rows` rows of four columns, ImportTarget
// empty. Answers whether it could.
inline bool makeDatabase(const QString& path, int rows)
{
    SQLiteConnection connection(path);
    if (!connection.open())
        return false;
    VTError error;
    const bool made = connection.executeBatch(
        QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name TEXT, amount INTEGER, ratio REAL);"
                       "CREATE TABLE %2 (id INTEGER PRIMARY KEY, name TEXT, amount INTEGER);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %3) "
                       "INSERT INTO %1 SELECT i, 'row number ' || i, i * 7, i / 3.0 FROM n;")
            .arg(WideTable, ImportTarget)
            .arg(rows),
        &error);
    connection.close();
    return made;
}

// Writes a JSON file of `records` records for ImportTarget at `path`.
inline bool writeImportFile(const QString& path, int records)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("[");
    for (int i = 1; i <= records; ++i) {
        if (i > 1)
            file.write(",\n");
        file.write(QStringLiteral(R"({"id": %1, "name": "imported %1", "amount": %2})").arg(i).arg(i * 3).toUtf8());
    }
    file.write("]");
    return file.error() == QFileDevice::NoError;
}

// A kind of job: `run` starts it on the document and calls `done` (on the window's thread)
// with whether it succeeded once it has ended. `folder` holds the files it reads or writes.
struct Job
{
    const char* label;
    std::function<void(SQLiteDocument& document, const QString& folder, std::function<void(bool)> done)> run;
};

inline std::vector<Job> jobs()
{
    return {
        {"table rows read",
         [](SQLiteDocument& document, const QString&, std::function<void(bool)> done) {
             SQLiteDataViewController* tab = document.dataViewController();
             auto connection = std::make_shared<QMetaObject::Connection>();
             *connection = QObject::connect(tab, &SQLiteDataViewController::rowsShown, tab,
                                            [connection, done](bool succeeded) {
                                                QObject::disconnect(*connection);
                                                done(succeeded);
                                            });
             tab->setTable(document.tableFromTableName(WideTable));
             tab->reloadData(true);
         }},
        {"import",
         [](SQLiteDocument& document, const QString& folder, std::function<void(bool)> done) {
             const QString file = folder + QStringLiteral("/import.json");
             SQLiteDocumentImporter* importer = document.importer();
             auto connection = std::make_shared<QMetaObject::Connection>();
             *connection = QObject::connect(importer, &SQLiteDocumentImporter::importEnded, importer,
                                            [connection, done](bool imported) {
                                                QObject::disconnect(*connection);
                                                done(imported);
                                            });
             importer->importJSONFile(file);
             // The file is read off the window's thread; the mapping sheet then shows.
             SQLiteImportTableColumnMappingWindowController* sheet = nullptr;
             if (!TestSupport::pumpUntil([&] {
                     sheet = importer->importTableColumnMappingWindowController();
                     return sheet && sheet->isVisible();
                 })) {
                 QObject::disconnect(*connection);
                 done(false);
                 return;
             }
             sheet->tablePopupButton()->setCurrentText(ImportTarget);
             sheet->onImportTableChanged();
             sheet->onOK();
         }},
        {"export",
         [](SQLiteDocument& document, const QString& folder, std::function<void(bool)> done) {
             QList<bool> checks;
             for (qsizetype i = 0; i < document.tables().size(); ++i)
                 checks << true;
             document.exports()->exportMySQL(folder + QStringLiteral("/export.sql"), checks, {}, std::move(done));
         }},
        {"structural edit",
         [](SQLiteDocument& document, const QString&, std::function<void(bool)> done) {
             const std::shared_ptr<SQLiteTable> live = document.tableFromTableName(WideTable);
             document.updateTable(
                 live,
                 [live](std::optional<SQLiteStructuralEdit::ColumnMapping>*) {
                     std::shared_ptr<SQLiteTable> copy = live->copyTable();
                     copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
                     // A new type for a column: the table is rebuilt with its rows.
                     for (const auto& column : copy->columns())
                         if (column->name() == QStringLiteral("name"))
                             column->setDataType(QStringLiteral("VARCHAR(64)"));
                     return copy;
                 },
                 [done] { done(true); }, [done] { done(false); });
         }},
    };
}

} // namespace BackgroundJobKinds
