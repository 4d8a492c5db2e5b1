#include "SQLiteSchemaComparison.h"

#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "VTAssert.h"
#include "VTDispatch.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <spdlog/spdlog.h>

bool SQLiteSchemaComparison::readSchema(SQLiteConnection& database, QString* text, VTError* error)
{
    // The schema listing leaves out what it cannot read; asking the catalogue first tells
    // a database without tables from one that cannot be read at all.
    {
        std::unique_ptr<SQLiteResultCursor> probe = database.executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (!probe || !probe->next()) {
            VTError::assign(error, database.lastError());
            return false;
        }
    }
    *text = SQLTableManager::queryForDatabase(database, true);
    return true;
}

void SQLiteSchemaComparison::compare(const std::shared_ptr<SQLiteConnection>& source,
                                     const std::shared_ptr<SQLiteConnection>& target,
                                     std::function<void(const Result&)> completion, QObject* context)
{
    VT_ASSERT_MAIN_THREAD();
    struct Shared
    {
        QMutex mutex;
        int remaining = 2;
        Result result;
        VTError sourceError;
        VTError targetError;
        std::function<void(const Result&)> completion;
        // Made and read on the main thread only.
        QPointer<QObject> context;
        bool guarded = false;
    };
    auto shared = std::make_shared<Shared>();
    shared->completion = std::move(completion);
    shared->context = context;
    shared->guarded = context != nullptr;

    // The second task to finish compares the texts and hands the result back.
    const auto finish = [shared] {
        Result& result = shared->result;
        result.error = shared->sourceError.isSet() ? shared->sourceError : shared->targetError;
        if (result.error.isSet()) {
            result.sourceText.clear();
            result.targetText.clear();
        } else {
            // The texts as an editor holds them, so that the runs' offsets are its offsets.
            for (QString* text : {&result.sourceText, &result.targetText}) {
                text->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                text->replace(QLatin1Char('\r'), QLatin1Char('\n'));
            }
            result.runs = VTTextDiff::diff(result.sourceText, result.targetText);
        }
        spdlog::info("Finished compare");
        VTDispatch::main([shared] {
            if (shared->guarded && !shared->context)
                return;
            shared->completion(shared->result);
        });
    };
    const auto read = [shared, finish](const std::shared_ptr<SQLiteConnection>& database, int item) {
        spdlog::info("Started item {}", item);
        QString text;
        VTError error;
        if (!database)
            error = VTError(SQLiteConnection::ErrorDomain, SQLiteConnection::ResultMisuse,
                            QStringLiteral("The database is not open."));
        else
            readSchema(*database, &text, &error);
        spdlog::info("Finished item {}", item);
        bool last = false;
        {
            QMutexLocker lock(&shared->mutex);
            (item == 1 ? shared->result.sourceText : shared->result.targetText) = text;
            (item == 1 ? shared->sourceError : shared->targetError) = error;
            last = --shared->remaining == 0;
        }
        if (last)
            finish();
    };
    VTDispatch::global([read, source] { read(source, 1); });
    VTDispatch::global([read, target] { read(target, 2); });
}

SQLiteSchemaComparison::Marks SQLiteSchemaComparison::marks(const QList<VTTextDiff::Run>& runs)
{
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
    for (const VTTextDiff::Run& run : runs)
        if (run.operation != VTTextDiff::Operation::Insert)
            text += run.text;
    return text;
}

QString SQLiteSchemaComparison::targetText(const QList<VTTextDiff::Run>& runs)
{
    QString text;
    for (const VTTextDiff::Run& run : runs)
        if (run.operation != VTTextDiff::Operation::Delete)
            text += run.text;
    return text;
}
