/*
 * Exports tables to CSV, XML or JSON files and chooses file names that are valid and distinct.
 * exportTables gathers the ticked tables, settles all their paths at once, then opens a query per
 * table and hands its rows to the exporter of the chosen format. The rows are pulled from the
 * cursor while the file is being written, so a read error can surface as late as the writing step.
 * A table that fails adds an error to the result and the loop goes on with the next.
 */
#include "SQLiteTableExporter.h"
#include "SQLiteLexer.h"

#include "CSVExporter.h"
#include "JSONExporter.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "XMLExporter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>

#include <spdlog/spdlog.h>

QList<bool> SQLiteTableExporter::prepareExportCheckboxs(const QStringList& tableNames,
                                                        const QString& selectedTableName)
{
    // One state per name in the same order, because exportTables matches checks to tables by
    // index.
    QList<bool> checks;
    checks.reserve(tableNames.size());
    for (const QString& name : tableNames)
        checks.append(selectedTableName.isEmpty() || SQLiteLexer::sameText(name, selectedTableName));
    return checks;
}

QString SQLiteTableExporter::fileNameComponent(const QString& tableName, bool withHash)
{
    QString component = tableName;
    for (QChar& c : component) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    // "." and ".." would name folders, and a leading dot would hide the file.
    if (component.isEmpty() || component.startsWith(QLatin1Char('.')))
        component.prepend(QLatin1Char('_'));
    // The limit is compared in encoded bytes, not characters: 100 characters of three bytes each
    // make 300 bytes and are cut.
    if (!withHash && QFile::encodeName(component).size() <= MaxComponentBytes)
        return component;
    // The hash is taken from the original table name, not the cleaned component, so "a/b" and
    // "a_b", which both clean to "a_b", still get different endings. It adds 9 bytes: the dash and
    // 8 hex digits.
    const QString hash = QLatin1Char('-')
        + QString::fromLatin1(QCryptographicHash::hash(tableName.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    // Whole characters, from the start, as many as fit with the hash.
    const qsizetype room = MaxComponentBytes - hash.size();
    qsizetype bytes = 0;
    qsizetype kept = 0;
    while (kept < component.size()) {
        // A surrogate pair counts as one step of two units, since cutting between them would leave
        // half a character that cannot be encoded.
        const qsizetype width =
            component.at(kept).isHighSurrogate() && kept + 1 < component.size() && component.at(kept + 1).isLowSurrogate()
            ? 2
            : 1;
        const qsizetype size = QFile::encodeName(component.mid(kept, width)).size();
        // With room for 191 bytes, three-byte characters stop after 63 of them (189 bytes), as
        // another would make 192; with the hash the component has 198 bytes.
        if (bytes + size > room)
            break;
        bytes += size;
        kept += width;
    }
    component.truncate(kept);
    return component + hash;
}

QString SQLiteTableExporter::exportFilePath(const QString& folder, const QString& tableName, const QString& extension)
{
    return QDir(folder).filePath(fileNameComponent(tableName) + QLatin1Char('.') + extension);
}

QStringList SQLiteTableExporter::exportFilePaths(const QString& folder, const QStringList& tableNames,
                                                 const QString& extension)
{
    QStringList paths;
    // Holds case-folded file names, so "Users" and "users" collide and the second one gets its
    // hash, while the paths returned keep their own case.
    QSet<QString> taken;
    for (const QString& name : tableNames) {
        QString file = fileNameComponent(name) + QLatin1Char('.') + extension;
        if (taken.contains(file.toCaseFolded()))
            file = fileNameComponent(name, true) + QLatin1Char('.') + extension;
        // A table may be named like another's component with its hash: count on.
        for (int n = 2; taken.contains(file.toCaseFolded()); ++n)
            file = fileNameComponent(name, true) + QLatin1Char('-') + QString::number(n) + QLatin1Char('.') + extension;
        taken.insert(file.toCaseFolded());
        paths << QDir(folder).filePath(file);
    }
    return paths;
}

QString SQLiteTableExporter::extension(Format format)
{
    switch (format) {
    case Format::XML:
        return QStringLiteral("xml");
    case Format::JSON:
        return QStringLiteral("json");
    // CSV leaves the switch for the final return, so every path through the function returns a
    // value.
    case Format::CSV:
        break;
    }
    return QStringLiteral("csv");
}

VTExportRows SQLiteTableExporter::dataForTableExport(SQLiteConnection& database, const SQLiteTable& table,
                                                     QStringList* headers, VTError* error)
{
    std::shared_ptr<SQLiteResultCursor> cursor =
        database.executeQuery(QStringLiteral("SELECT * FROM %1").arg(table.nameForQuery()));
    // On failure the headers are emptied as well, so the caller does not keep names from an
    // earlier query.
    if (!cursor) {
        VTError::assign(error, database.lastError());
        if (headers)
            headers->clear();
        return VTExportRows(0, {});
    }
    // A text that is not UTF-8 comes as a text of its bytes, never as a blob: the
    // exporters write it as text and count it.
    cursor->setKeepsStorageClass(true);
    if (headers) {
        headers->clear();
        for (int i = 0; i < cursor->columnCount(); ++i)
            headers->append(cursor->columnName(i));
    }
    // Cells straight from SQLite's buffers: the CSV export writes them without making a
    // variant of each value.
    return VTExportRows::fromCells(-1, [cursor](std::vector<VTExportRows::Cell>& row, VTError* stepError) {
        // next() answers false both at the end of the rows and on a failure; only stepError()
        // tells them apart, so it is looked at before the cursor is closed.
        if (!cursor->next()) {
            if (cursor->stepError().isSet())
                VTError::assign(stepError, cursor->stepError());
            cursor->close();
            row.clear();
            return false;
        }
        return cursor->cells(row);
    });
}

SQLiteTableExporter::Result SQLiteTableExporter::exportTables(SQLiteConnection& database,
                                                              const QList<std::shared_ptr<SQLiteTable>>& tables,
                                                              const QList<bool>& checks, const QString& folder,
                                                              const Options& options,
                                                              const std::function<void(int, int)>& tableDone)
{
    Result result;
    QList<qsizetype> ticked;
    QStringList names;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        // A table beyond the end of `checks` counts as not ticked.
        if (i < checks.size() && checks.at(i)) {
            ticked << i;
            names << tables.at(i)->name();
        }
    }
    // All names are passed in one call because collisions can only be seen across the whole set.
    // Entry t of `ticked`, `names` and `paths` belongs to the same table.
    const QStringList paths = exportFilePaths(folder, names, extension(options.format));
    const int total = int(ticked.size());
    int done = 0;
    for (qsizetype t = 0; t < ticked.size(); ++t) {
        const SQLiteTable& table = *tables.at(ticked.at(t));
        const QString& path = paths.at(t);
        QStringList headers;
        // Declared anew for each table, so one table's failure cannot stop the next from being
        // written.
        VTError error;
        const VTExportRows rows = dataForTableExport(database, table, &headers, &error);
        bool written = false;
        VTUndecodedTextCount undecoded;
        const QString what = QStringLiteral("\u201C%1\u201D").arg(table.name());
        // When the query failed, no exporter runs, `written` stays false and the table ends up
        // among the errors below.
        if (!error.isSet()) {
            switch (options.format) {
            case Format::CSV:
                // An empty header list stands for "no header line"; the option has no effect on
                // XML and JSON, which get the names regardless.
                written = CSVExporter::exportData(rows, options.includeHeaders ? headers : QStringList(), path,
                                                  options.separator, {}, &error, &undecoded);
                break;
            case Format::XML: {
                XMLExporter::Replacements replaced;
                written = XMLExporter::exportCountingReplacements(rows, headers, path, {}, &error, &replaced, &undecoded);
                if (written && replaced.values > 0) {
                    result.notices << replaced.notice(what);
                    spdlog::info("{}", result.notices.constLast().toStdString());
                }
                break;
            }
            case Format::JSON:
                written = JSONExporter::exportCountingUndecoded(rows, headers, path, {}, &error, &undecoded);
                break;
            }
        }
        if (written && undecoded.values() > 0) {
            result.notices << undecoded.notice(what, extension(options.format).toUpper(), headers);
            spdlog::info("{}", result.notices.constLast().toStdString());
        }
        if (written) {
            result.writtenFiles.append(path);
        } else {
            spdlog::error("Unable to export table {}. Error: {}", table.name().toStdString(),
                          error.localizedDescription().toStdString());
            result.errors.append(error);
        }
        // Called for failed tables too, so the count always reaches the total: three ticked tables
        // report 1, 2 and 3 of 3.
        if (tableDone)
            tableDone(++done, total);
    }
    return result;
}
