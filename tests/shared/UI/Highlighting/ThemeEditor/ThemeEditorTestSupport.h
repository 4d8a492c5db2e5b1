#pragma once

#include "CoderTheme.h"
#include "VTLogHelper.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

namespace ThemeEditorTestSupport {

// Collects the log lines of the facade while it lives.
class LogLines : public VTLogHelperDelegate
{
public:
    LogLines() { VTLogHelper::sharedInstance().setDelegate(this); }
    ~LogLines() override { VTLogHelper::sharedInstance().setDelegate(nullptr); }
    void logMessage(VTLogHelper&, const QString& message) override { lines << message; }

    QStringList lines;
};

QJsonObject readObject(const QString& path);
void writeObject(const QString& path, const QJsonObject& object);
// The alert shown on `window`, if any.
QMessageBox* alertOn(QWidget* window);

// Every test gets a fresh home, so the user's theme folder starts from the themes that
// come with the application, and the shared panels start detached and closed.
class ThemeFolderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] QString userFile(const QString& name) const { return CoderTheme::userThemesPath() + name; }
    // Saves a new theme with default values under `name` into the user's folder.
    QString saveUserTheme(const QString& name);

    QTemporaryDir m_home;
    QByteArray m_oldHome;
};

} // namespace ThemeEditorTestSupport
