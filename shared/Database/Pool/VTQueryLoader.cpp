#include "VTQueryLoader.h"

#include "QueryLoaderBlockHelper.h"
#include "VTException.h"

#include "VTDispatch.h"

void VTQueryLoader::beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>&)
{
    VTException::mustOverride(QStringLiteral("beginLoadingQuery:"));
}

void VTQueryLoader::loadQueryWithCompletionBlock(CompletionBlock completion,
                                                 const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    auto self = shared_from_this();
    VTDispatch::global([self, completion = std::move(completion), details] {
        auto helper = std::make_shared<QueryLoaderBlockHelper>();
        // The helper keeps the loader, and the loader the helper, until the loader reports:
        // nobody waits for the report, so no worker is held while the text is produced
        // (a loader that builds it on the shared pool would otherwise wait for itself).
        helper->setQueryLoaderCompleteBlock([self, completion](bool success, const QString& query) {
            if (completion)
                completion(success, query);
        });
        {
            std::lock_guard lock(self->m_mutex);
            self->m_completionHelper = helper;
        }
        self->setDelegate(helper);
        self->beginLoadingQuery(details);
    });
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
    releaseCompletionHelper();
}

void VTQueryLoader::reportFailure(const VTError& error)
{
    if (auto d = delegate())
        d->queryLoader(*this, error);
    releaseCompletionHelper();
}

void VTQueryLoader::releaseCompletionHelper()
{
    std::shared_ptr<VTQueryLoaderDelegate> released;
    {
        std::lock_guard lock(m_mutex);
        released = std::move(m_completionHelper);
    }
    // Dropping the helper may drop the last reference to this loader: nothing of it is
    // touched after this point.
    released.reset();
}
