#pragma once

#include "VTError.h"

#include <QString>

class VTQueryLoader;

// Told once by a query loader: the text is ready, or it could not be produced.
// Called on any thread.
class VTQueryLoaderDelegate
{
public:
    virtual ~VTQueryLoaderDelegate() = default;
    virtual void queryLoader(VTQueryLoader& loader, const QString& loadedQuery) = 0;
    virtual void queryLoader(VTQueryLoader& loader, const VTError& didFailToLoadQueryWithError) = 0;
};
