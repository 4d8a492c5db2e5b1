/*
 * Reads the schema texts of two databases in parallel, diffs them, and turns the resulting runs
 * into marked ranges and joined texts. The reading, line-break clean-up and diff happen on a
 * background task with one helper thread, and the finished result is passed to the main thread as
 * a copy. The functions that take runs keep no state and depend only on the order and lengths of
 * those runs, so their offsets and texts agree when given the same list.
 */
#include "SQLiteSchemaComparison.h"

#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "VTAssert.h"
#include "VTDispatch.h"

#include <QPointer>

#include <spdlog/spdlog.h>

#include <thread>

// On failure `text` is left as it was; only `error` and the return value tell.
bool SQLiteSchemaComparison::readSchema(SQLiteConnection& database, QString* text, VTError* error)
{
    // The schema listing leaves out what it cannot read; asking the catalogue first tells
    // a database without tables from one that cannot be read at all.
    {
        // count(*) gives a row even for an empty schema, so a missing first row means a failed
        // read. The block ends the probe's cursor before the listing runs.
        std::unique_ptr<SQLiteResultCursor> probe = database.executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (!probe || !probe->next()) {
            VTError::assign(error, database.lastError());
            return false;
        }
    }
    *text = SQLTableManager::queryForDatabase(database, true);
    return true;
}

namespace {

void readItem(const std::shared_ptr<SQLiteConnection>& database, int item, QString* text, VTError* error)
{
    spdlog::info("Started item {}", item);
    if (!database)
        *error = VTError(SQLiteConnection::ErrorDomain, SQLiteConnection::ResultMisuse,
                         QStringLiteral("The database is not open."));
    else
        SQLiteSchemaComparison::readSchema(*database, text, error);
    spdlog::info("Finished item {}", item);
}

} // namespace

void SQLiteSchemaComparison::compare(const std::shared_ptr<SQLiteConnection>& source,
                                     const std::shared_ptr<SQLiteConnection>& target,
                                     std::function<void(const Result&)> completion, QObject* context)
{
    VT_ASSERT_MAIN_THREAD();
    // Made on the main thread and read there only.
    const auto guard = std::make_shared<QPointer<QObject>>(context);
    // A null QPointer looks the same whether no context was given or it has been destroyed; this
    // flag keeps the two apart, so a call without a context still completes.
    const bool guarded = context != nullptr;
    VTDispatch::global([source, target, completion = std::move(completion), guard, guarded] {
        // The two reads run side by side: the target's on a thread of its own, which this
        // task joins, so that both texts are complete when they are compared.
        Result result;
        VTError sourceError;
        VTError targetError;
        // The thread writes to locals by reference, so it must be joined before they are read or
        // go out of scope. Each read has its own text and error, hence no lock.
        std::thread targetRead([&] { readItem(target, 2, &result.targetText, &targetError); });
        readItem(source, 1, &result.sourceText, &sourceError);
        targetRead.join();

        // When both reads fail, the source's error is the one reported.
        result.error = sourceError.isSet() ? sourceError : targetError;
        if (result.error.isSet()) {
            result.sourceText.clear();
            result.targetText.clear();
        } else {
            // The texts as an editor holds them, so that the runs' offsets are its offsets.
            for (QString* text : {&result.sourceText, &result.targetText}) {
                // Pairs go first: replacing single "\r" first would turn "\r\n" into two line
                // breaks.
                text->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                text->replace(QLatin1Char('\r'), QLatin1Char('\n'));
            }
            result.runs = VTTextDiff::diff(result.sourceText, result.targetText);
        }
        spdlog::info("Finished compare");
        VTDispatch::main([completion, guard, guarded, result] {
            if (guarded && !*guard)
                return;
            completion(result);
        });
    });
}

SQLiteSchemaComparison::Marks SQLiteSchemaComparison::marks(const QList<VTTextDiff::Run>& runs)
{
    // For Equal "ab", Delete "c", Insert "de": the deletion is (2, 1) in source and merged text,
    // the insertion (2, 2) in the target but (3, 2) in the merged text.
    Marks marks;
    qsizetype source = 0;
    qsizetype target = 0;
    qsizetype merged = 0;
    for (const VTTextDiff::Run& run : runs) {
        const qsizetype length = run.text.size();
        switch (run.operation) {
        case VTTextDiff::Operation::Delete:
            marks.sourceDeletions << VTRange(source, length);
            marks.mergedDeletions << VTRange(merged, length);
            source += length;
            break;
        case VTTextDiff::Operation::Insert:
            marks.targetInsertions << VTRange(target, length);
            marks.mergedInsertions << VTRange(merged, length);
            target += length;
            break;
        case VTTextDiff::Operation::Equal:
            source += length;
            target += length;
            break;
        }
        // The merged text holds deleted and inserted runs alike, so its offset moves on for every
        // run.
        merged += length;
    }
    return marks;
}

QString SQLiteSchemaComparison::mergedText(const QList<VTTextDiff::Run>& runs)
{
    QString text;
    for (const VTTextDiff::Run& run : runs)
        text += run.text;
    return text;
}

QString SQLiteSchemaComparison::sourceText(const QList<VTTextDiff::Run>& runs)
{
    QString text;
    // Equal "ab", Delete "c", Insert "de" gives "abc" here.
    for (const VTTextDiff::Run& run : runs)
        if (run.operation != VTTextDiff::Operation::Insert)
            text += run.text;
    return text;
}

QString SQLiteSchemaComparison::targetText(const QList<VTTextDiff::Run>& runs)
{
    QString text;
    // The same runs give "abde" here.
    for (const VTTextDiff::Run& run : runs)
        if (run.operation != VTTextDiff::Operation::Delete)
            text += run.text;
    return text;
}
