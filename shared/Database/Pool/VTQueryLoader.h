#pragma once

#include "VTError.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class DatabaseConnectionDetails;
class VTQueryLoaderDelegate;

// Produces SQL text for a preview or a run, possibly slowly, and reports it (or a
// failure) exactly once to its delegate, from any thread. Subclasses implement
// beginLoadingQuery.
class VTQueryLoader : public std::enable_shared_from_this<VTQueryLoader>
{
public:
    using CompletionBlock = std::function<void(bool success, const QString& query)>;

    virtual ~VTQueryLoader() = default;

    virtual void beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>& details);

    // Starts the loader on the shared pool and returns at once; `completion` gets
    // (true, text) or (false, "") on the thread the loader reports on. Replaces the
    // delegate. The loader must be owned by a shared_ptr; it is kept alive until it
    // reports.
    void loadQueryWithCompletionBlock(CompletionBlock completion,
                                      const std::shared_ptr<DatabaseConnectionDetails>& details);

    // Not owned: a delegate that has gone away is simply not told.
    [[nodiscard]] std::shared_ptr<VTQueryLoaderDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<VTQueryLoaderDelegate>& delegate);

protected:
    void reportLoadedQuery(const QString& query);
    void reportFailure(const VTError& error);

private:
    void releaseCompletionHelper();

    mutable std::mutex m_mutex;
    std::weak_ptr<VTQueryLoaderDelegate> m_delegate;
    // The delegate of the callback form, held until the loader has reported.
    std::shared_ptr<VTQueryLoaderDelegate> m_completionHelper;
};
