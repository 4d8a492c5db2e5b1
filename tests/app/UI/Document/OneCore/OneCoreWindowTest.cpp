// The window answers while the program's background jobs run on a single processor: the
// process is pinned to one core, each kind of job runs through the window, and a timer on
// the window's thread notes its longest wait. The figure is printed; only a hang fails the
// test (how short the wait is belongs to the benchmark, bench_BackgroundJobWaitsBenchmark).

#include "BackgroundJobKinds.h"
#include "DocumentWindowFixture.h"
#include "ProcessorPinning.h"
#include "TestSupport.h"
#include "VTDispatch.h"
#include "WindowWaitMeter.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <iostream>
#include <optional>

namespace {

// Rows enough that each job lasts well past a frame on one core in a debug build.
constexpr int Rows = 60000;
constexpr int ImportRecords = 6000;

class OneCoreWindowTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(BackgroundJobKinds::makeDatabase(dir.filePath(QStringLiteral("db.sqlite")), Rows));
        ASSERT_TRUE(BackgroundJobKinds::writeImportFile(dir.filePath(QStringLiteral("import.json")), ImportRecords));
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(OneCoreWindowTest, TheWindowAnswersDuringEachKindOfBackgroundJob)
{
    const TestSupport::ProcessorPin pin(1);
    ASSERT_EQ(pin.count(), 1);
    openInWindow(dir.filePath(QStringLiteral("db.sqlite")));
    ASSERT_NO_FATAL_FAILURE();
    for (const BackgroundJobKinds::Job& job : BackgroundJobKinds::jobs()) {
        SCOPED_TRACE(job.label);
        std::optional<bool> succeeded;
        QElapsedTimer clock;
        std::optional<WindowWaitMeter> meter;
        meter.emplace();
        clock.start();
        job.run(*doc, dir.path(), [&](bool ok) { succeeded = ok; });
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return succeeded.has_value(); })) << "the job did not end";
        const qint64 jobMs = clock.elapsed();
        const qint64 longest = meter->longest();
        meter.reset();
        EXPECT_TRUE(*succeeded);
        std::cout << "measured: one core: " << job.label << ": the window's longest wait " << longest
                  << " ms, the job " << jobMs << " ms" << std::endl;
        // The ends of the job (the sheet going away, the schema read again) settle.
        ASSERT_TRUE(VTDispatch::pool().waitForDone(TestSupport::HangBoundMs));
        TestSupport::pumpEvents(100);
    }
}
