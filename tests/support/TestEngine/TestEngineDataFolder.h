#pragma once

#include <QString>
#include <QTemporaryDir>

// A private data folder for the test engine, for the life of the object: made empty, set
// as the engine's folder, and on the way out the engine's pooled clients and saved
// connections are forgotten and the folder is removed.
class TestEngineDataFolder
{
public:
    TestEngineDataFolder();
    ~TestEngineDataFolder();

    TestEngineDataFolder(const TestEngineDataFolder&) = delete;
    TestEngineDataFolder& operator=(const TestEngineDataFolder&) = delete;

    [[nodiscard]] bool isValid() const { return m_dir.isValid(); }
    [[nodiscard]] QString path() const { return m_dir.path(); }
    // Makes the database `name` in the folder by running `script` on it; answers whether
    // all of it ran.
    bool makeDatabase(const QString& name, const QString& script = QStringLiteral("CREATE TABLE t(a);"));

private:
    QTemporaryDir m_dir;
};
