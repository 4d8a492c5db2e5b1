#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// Absolute path of a file in the shared, read-only test data folder.
QString testDataPath(const QString& fileName);

// Copies a test data file into `dir` (test data is never written in place) and
// returns the copy's path.
QString copyTestData(const QString& fileName, const QTemporaryDir& dir);

// Whether a Secret Service answers on the session bus (the test runner starts one).
bool secretServiceAvailable();

} // namespace TestSupport
