#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <functional>

#include "VTFilePanel.h"

class QWidget;
class VTError;

// The export of a grid's rows to a file: a save panel, then the rows written on a
// queue behind a progress sheet, then the file shown in the file browser. A file that
// could not be written is never shown: the failure becomes an alert on the grid's window.
//
// The files are written by row exporters, one a format, handed in as functions; a
// format without an exporter is not offered. Main thread, except the exporter itself.
class VTResultSetExport : public QObject
{
    Q_OBJECT
public:
    enum class Format { CSV, XML, JSON };

    // The rows to write, in the order shown. Read on the export's queue: `row` must read
    // a snapshot that nothing changes meanwhile.
    struct Rows
    {
        qsizetype count = 0;
        std::function<QVariantList(qsizetype row)> row;
    };
    using Progress = std::function<void(double percentage)>;
    // Writes `rows` with `headers` into a new file at `path`, reporting 0 to 100 through
    // `progress`; false with `error` set when the file could not be written whole.
    using RowExporter = std::function<bool(const Rows& rows, const QStringList& headers, const QString& path,
                                           const Progress& progress, VTError* error)>;
    // The rows and headers of the export, taken when the file has been chosen.
    using Source = std::function<std::pair<Rows, QStringList>()>;

    // What the user sees of one format.
    struct Kind
    {
        QString panelTitle;
        QString fileType;
        QString progressText;
    };
    [[nodiscard]] static const Kind& kind(Format format);
    // The program's exporter of a format; empty while it has none.
    [[nodiscard]] static RowExporter defaultExporter(Format format);

    // `window` carries the panel and the sheets; `source` hands out the rows.
    VTResultSetExport(QWidget* window, Source source, QObject* parent = nullptr);
    ~VTResultSetExport() override;

    [[nodiscard]] RowExporter exporter(Format format) const;
    void setExporter(Format format, RowExporter exporter);
    [[nodiscard]] bool canExport(Format format) const { return bool(exporter(format)); }
    // Shows a written file; the desktop's file browser unless set otherwise.
    void setFileRevealer(std::function<void(const QString& path)> revealer) { m_revealFile = std::move(revealer); }

    // Opens the save panel of `format`; a chosen file is exported to at once.
    void beginExport(Format format);
    // The panel while it is open.
    [[nodiscard]] VTFilePanel* panel() const { return m_panel; }
    // Writes the source's rows to `path` with `exporter` behind a progress sheet titled
    // `title`.
    void doExport(const RowExporter& exporter, const QString& title, const QString& path);
    // Whether an export is writing now.
    [[nodiscard]] bool isExporting() const { return m_running > 0; }

signals:
    // The export to `path` ended; `written` tells whether the file was written whole.
    void exportFinished(const QString& path, bool written);

private:
    void finish(const QString& path, bool written, const VTError& error);

    QPointer<QWidget> m_window;
    Source m_source;
    RowExporter m_exporters[3];
    std::function<void(const QString&)> m_revealFile;
    QPointer<VTFilePanel> m_panel;
    int m_running = 0;
};
