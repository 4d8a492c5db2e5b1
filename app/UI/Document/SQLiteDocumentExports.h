#pragma once

#include "ExportPanelCSVViewController.h"
#include "ExportPanelMySQLViewController.h"
#include "ExportPanelObjectiveCViewController.h"
#include "MySQLExporter.h"
#include "ProgressWindowController.h"
#include "SQLiteTableExporter.h"
#include "VTFilePanel.h"

#include <QObject>
#include <QPointer>

#include <functional>

class SQLiteDocument;

// The export commands of a document window: the tables as CSV, XML or JSON files, the
// MySQL dump, the code generator's classes and the whole database as an SQLite 2 file.
// Each command asks for a place in a panel with its accessory, then runs the export on a
// global queue behind a progress sheet and, when every file was written, shows the files
// in the file manager; a failure is an alert and shows nothing. What the MySQL dump cannot
// keep as SQLite does is listed in an alert beside the files. The steps after the panel
// are public so that they can be run without one.
class SQLiteDocumentExports : public QObject
{
    Q_OBJECT
public:
    explicit SQLiteDocumentExports(SQLiteDocument& document);
    ~SQLiteDocumentExports() override;

    // How written files are shown; by default the desktop's file manager. Tests put in
    // their own.
    using Reveal = std::function<void(const QStringList& paths)>;
    void setReveal(Reveal reveal) { m_reveal = std::move(reveal); }

    void onExportCSV();
    void onExportXML();
    void onExportJson();
    void onExportMySQL();
    void onExportObjectiveC();
    void onExportSQLite2();

    // The first check states: only the table selected in the tree, else every table.
    [[nodiscard]] QList<bool> prepareExportCheckboxs() const;

    // Called when an export has ended (on the main thread): whether it succeeded.
    using Done = std::function<void(bool succeeded)>;
    void exportTables(const SQLiteTableExporter::Options& options, const QString& folder, const QList<bool>& checks,
                      Done done = {});
    void exportMySQL(const QString& path, const QList<bool>& checks, const MySQLExporter::Options& options,
                     Done done = {});
    void exportObjectiveC(const QString& folder, const QList<bool>& checks, Done done = {});
    void exportSQLite2(const QString& path, Done done = {});

    // The panel while it is shown, and the accessories of the last panels.
    [[nodiscard]] VTFilePanel* panel() const { return m_panel; }
    [[nodiscard]] ExportPanelCSVViewController* exportPanelCSVViewController() const { return m_csvPanel; }
    [[nodiscard]] ExportPanelObjectiveCViewController* exportPanelObjectiveCViewController() const
    {
        return m_tableListPanel;
    }
    [[nodiscard]] ExportPanelMySQLViewController* exportPanelMySQLViewController() const { return m_mySQLPanel; }
    [[nodiscard]] ProgressWindowController* progressWindowController() const { return m_progress; }

private:
    // Shows the panel as a sheet; `chosen` gets the path when the user confirms.
    void openPanel(VTFilePanel* panel, std::function<void(const QString& path)> chosen);
    void chooseFolder(ExportImportViewController* accessory, std::function<void(const QString& folder)> chosen);
    void chooseFile(const QString& title, const QString& suffix, QWidget* accessory,
                    std::function<void(const QString& path)> chosen);
    void onExportTables(SQLiteTableExporter::Format format);
    void beginProgress(const QString& label);
    // What an export wrote, why it failed, and what the user should know of what it wrote.
    struct Outcome
    {
        QStringList files;
        QList<VTError> errors;
        QStringList notices;
        // The alert's title over the notices.
        QString noticeTitle = QStringLiteral("MySQL will not do everything SQLite does with the exported tables.");
    };
    using Work = std::function<Outcome(const QPointer<ProgressWindowController>& progress)>;
    // Runs `work` on a global queue behind a progress sheet labelled `label`, then ends
    // the export on the main thread with what it wrote.
    void runBehindProgress(const QString& label, Work work, Done done);
    // Ends the sheet, then shows `errors` in one alert, or reveals `files` and shows the
    // notices, when there are any, in an alert.
    void finish(const Outcome& outcome, const Done& done);

    SQLiteDocument& m_document;
    Reveal m_reveal;
    QPointer<VTFilePanel> m_panel;
    QPointer<ExportPanelCSVViewController> m_csvPanel;
    QPointer<ExportPanelObjectiveCViewController> m_tableListPanel;
    QPointer<ExportPanelMySQLViewController> m_mySQLPanel;
    QPointer<ProgressWindowController> m_progress;
};
