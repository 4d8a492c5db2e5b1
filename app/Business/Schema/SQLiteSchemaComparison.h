#pragma once

#include "VTError.h"
#include "VTRange.h"
#include "VTTextDiff.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class SQLiteConnection;

// The schemas of two databases set side by side: both schema texts (CREATE statements of
// tables and views, then of indexes and triggers) are read at the same time off the GUI
// thread, each on its own connection, and compared character by character there.
class SQLiteSchemaComparison
{
public:
    struct Result
    {
        // Line breaks as "\n", as an editor holds them.
        QString sourceText;
        QString targetText;
        QList<VTTextDiff::Run> runs;
        // Set when a database could not be read; the texts and runs are then empty.
        VTError error;
    };

    // Where the differences lie in each of the three texts: what only the source has, in
    // the source text and in the merged text (all runs joined); what only the target has,
    // in the target text and in the merged text.
    struct Marks
    {
        QList<VTRange> sourceDeletions;
        QList<VTRange> targetInsertions;
        QList<VTRange> mergedDeletions;
        QList<VTRange> mergedInsertions;
    };

    SQLiteSchemaComparison() = delete;

    // The schema text of `database`; NO with SQLite's reason when it is no database that
    // can be read (or is busy), never an empty text that stands for a failure.
    static bool readSchema(SQLiteConnection& database, QString* text, VTError* error);

    // Reads both schemas and compares them; `completion` runs once on the main thread,
    // unless `context` is gone by then. Main thread.
    static void compare(const std::shared_ptr<SQLiteConnection>& source,
                        const std::shared_ptr<SQLiteConnection>& target,
                        std::function<void(const Result&)> completion, QObject* context);

    [[nodiscard]] static Marks marks(const QList<VTTextDiff::Run>& runs);
    // Every run's text in order: both texts in one, each difference where it lies.
    [[nodiscard]] static QString mergedText(const QList<VTTextDiff::Run>& runs);
    // The source text (deleted and equal runs) or the target text (inserted and equal
    // runs) that the runs were made from.
    [[nodiscard]] static QString sourceText(const QList<VTTextDiff::Run>& runs);
    [[nodiscard]] static QString targetText(const QList<VTTextDiff::Run>& runs);
};
