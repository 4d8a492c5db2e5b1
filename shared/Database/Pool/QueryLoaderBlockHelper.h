#pragma once

#include "VTQueryLoader.h"
#include "VTQueryLoaderDelegate.h"

// Turns a loader's delegate callbacks into one completion callback; a failure becomes
// (false, "") and its error is not passed on.
class QueryLoaderBlockHelper : public VTQueryLoaderDelegate
{
public:
    void queryLoader(VTQueryLoader& loader, const QString& loadedQuery) override;
    void queryLoader(VTQueryLoader& loader, const VTError& didFailToLoadQueryWithError) override;

    [[nodiscard]] const VTQueryLoader::CompletionBlock& queryLoaderCompleteBlock() const { return m_block; }
    void setQueryLoaderCompleteBlock(VTQueryLoader::CompletionBlock block) { m_block = std::move(block); }

private:
    VTQueryLoader::CompletionBlock m_block;
};
