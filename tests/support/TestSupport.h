#pragma once

#include "EventPump.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class QMessageBox;

#include <gtest/gtest.h>

#include <string>

// The real database files some tests read live outside the repository, in the folder named
// by TABULO_TESTDATA (test.sh and the build default to ../shared/testdata beside the
// checkout). A test takes a private copy of one through COPY_TEST_DATA(path, name, dir),
// which stores the copy's path in `path`; when the file is missing the test stops there,
// skipped with a message naming the file and the TABULO_TESTDATA setting, or failed when
// TABULO_REQUIRE_TESTDATA=1 (CI sets it, so there these tests always run).
#define COPY_TEST_DATA(path, fileName, dir)                                                        \
    do {                                                                                           \
        std::string testDataProblem_;                                                              \
        switch (TestSupport::copyTestData((fileName), (dir), &(path), &testDataProblem_)) {        \
        case TestSupport::TestDataCopy::Made:                                                      \
            break;                                                                                 \
        case TestSupport::TestDataCopy::Missing:                                                   \
            if (!TestSupport::testDataRequired())                                                  \
                GTEST_SKIP() << testDataProblem_;                                                  \
            [[fallthrough]];                                                                       \
        case TestSupport::TestDataCopy::Failed:                                                    \
            FAIL() << testDataProblem_;                                                            \
        }                                                                                          \
    } while (false)

// A test that needs the Secret Service (the keychain) stops where `available` is false:
// skipped with the reason, or failed when TABULO_REQUIRE_KEYRING=1 (CI sets it, so there
// these tests always run). REQUIRE_SECRET_SERVICE() asks the session bus.
#define STOP_WITHOUT_SECRET_SERVICE(available)                                                     \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            if (TestSupport::keyringRequired())                                                    \
                FAIL() << TestSupport::NoSecretService << " (TABULO_REQUIRE_KEYRING=1)";           \
            GTEST_SKIP() << TestSupport::NoSecretService                                           \
                         << " (set TABULO_REQUIRE_KEYRING=1 to fail instead)";                     \
        }                                                                                          \
    } while (false)
#define REQUIRE_SECRET_SERVICE() STOP_WITHOUT_SECRET_SERVICE(TestSupport::secretServiceAvailable())

namespace TestSupport {

enum class TestDataCopy { Made, Missing, Failed };

// Copies the test data file `fileName` into `dir` (test data is never written in place),
// sets `path` to the copy and answers Made; otherwise says why in `problem` (when given). Use it
// through COPY_TEST_DATA.
// The shared test data folder: TABULO_TESTDATA where set, else the one beside the checkout.
QString testDataFolder();
TestDataCopy copyTestData(const QString& fileName, const QTemporaryDir& dir, QString* path, std::string* problem);

// Whether missing test data fails a test instead of skipping it (TABULO_REQUIRE_TESTDATA=1).
bool testDataRequired();

// Whether a test holds the times it prints to their speed aim: only where
// TABULO_TIMING_BUDGETS=1 asks for it, on a quiet machine, as the benchmarks are run, and
// never in a sanitizer's build, which slows every step several times over. Elsewhere a test
// checks what is done and prints how long it took: other work sharing the processors
// stretches any time.
bool timingBudgetsHold();

// Whether a Secret Service answers on the session bus (the test runner starts one).
bool secretServiceAvailable();

// Whether a missing Secret Service fails a test instead of skipping it (TABULO_REQUIRE_KEYRING=1).
bool keyringRequired();

inline constexpr const char* NoSecretService = "no Secret Service on the session bus (run the tests through ./test.sh)";

// The message box shown now, if any (alerts and alert sheets are message boxes).
QMessageBox* visibleMessageBox();

// Points the default keychain service of this process at a service of its own (one per
// process), so that test programs running in parallel never share keychain items.
void useOwnKeychainService();

// Writes `bytes` to the file at `path`, replacing it; whether all of them were written.
bool writeFile(const QString& path, const QByteArray& bytes);

// The bytes of the file at `path`; empty when it cannot be read.
QByteArray fileContents(const QString& path);

} // namespace TestSupport
