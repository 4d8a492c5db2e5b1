#include "VTQueryLoader.h"

#include "QueryLoaderBlockHelper.h"
#include "VTException.h"

#include <QSemaphore>

#include <thread>

void VTQueryLoader::beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>&)
{
    VTException::mustOverride(QStringLiteral("beginLoadingQuery:"));
}

void VTQueryLoader::loadQueryWithCompletionBlock(CompletionBlock completion,
                                                 const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    auto self = shared_from_this();
    // The wait lasts until the loader reports, which may take a worker of the shared
    // pool (a loader that builds its text there does): waiting on a pool worker could
    // take the last one and never end. The wait gets a thread of its own.
    std::thread([self, completion = std::move(completion), details] {
        auto reported = std::make_shared<QSemaphore>(0);
        auto helper = std::make_shared<QueryLoaderBlockHelper>();
        helper->setQueryLoaderCompleteBlock([completion, reported](bool success, const QString& query) {
            if (completion)
                completion(success, query);
            reported->release();
        });
        self->setDelegate(helper);
        self->beginLoadingQuery(details);
        // Keep the helper (the loader's delegate is weak) until the loader has reported.
        reported->acquire();
    }).detach();
}

std::shared_ptr<VTQueryLoaderDelegate> VTQueryLoader::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

void VTQueryLoader::setDelegate(const std::weak_ptr<VTQueryLoaderDelegate>& delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = delegate;
}

void VTQueryLoader::reportLoadedQuery(const QString& query)
{
    if (auto d = delegate())
        d->queryLoader(*this, query);
}

void VTQueryLoader::reportFailure(const VTError& error)
{
    if (auto d = delegate())
        d->queryLoader(*this, error);
}
