#include "TestEngine.h"

#include "TestEngineRecentConnectionClass.h"

#include <mutex>

namespace {

std::mutex& folderMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& folder()
{
    static QString path;
    return path;
}

} // namespace

void TestEngine::setDataFolder(const QString& path)
{
    std::lock_guard lock(folderMutex());
    folder() = path;
}

QString TestEngine::dataFolder()
{
    std::lock_guard lock(folderMutex());
    return folder();
}

const std::shared_ptr<TestEngineRecentConnectionClass>& TestEngine::recentConnectionKind()
{
    static const auto kind = std::make_shared<TestEngineRecentConnectionClass>();
    return kind;
}
