/*
 * Ties the engine's folder setting to one object's lifetime; the destructor clears it and restores
 * no earlier folder.
 */
#include "TestEngineDataFolder.h"

#include "DatabaseConnectionPool.h"
#include "SQLiteTestFiles.h"
#include "TestEngine.h"
#include "TestEngineRecentConnectionClass.h"

#include <QDir>

TestEngineDataFolder::TestEngineDataFolder()
{
    TestEngine::setDataFolder(m_dir.path());
}

TestEngineDataFolder::~TestEngineDataFolder()
{
    // This body runs before m_dir is destroyed, so pooled clients are dropped while their files
    // still exist.
    DatabaseConnectionPool::removeAllConnections();
    TestEngine::recentConnectionKind()->removeAllRecentConnections();
    TestEngine::setDataFolder(QString());
}

bool TestEngineDataFolder::makeDatabase(const QString& name, const QString& script)
{
    return SQLiteTestFiles::runScript(QDir(m_dir.path()).filePath(name), script);
}
