#pragma once

#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace TestSupport {

// Absolute path of a file in the shared, read-only test data folder.
QString testDataPath(const QString& fileName);

// Copies a test data file into `dir` (test data is never written in place) and
// returns the copy's path.
QString copyTestData(const QString& fileName, const QTemporaryDir& dir);

// Runs the main thread's events for `milliseconds`.
void pumpEvents(int milliseconds);
// Runs the main thread's events until `done` holds or `timeoutMs` has passed.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Whether a Secret Service answers on the session bus (the test runner starts one).
bool secretServiceAvailable();

} // namespace TestSupport
