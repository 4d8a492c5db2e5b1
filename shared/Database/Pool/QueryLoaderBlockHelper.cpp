/*
 * Hands either loader outcome to the stored completion block, or drops it when none is set.
 */
#include "QueryLoaderBlockHelper.h"

void QueryLoaderBlockHelper::queryLoader(VTQueryLoader&, const QString& loadedQuery)
{
    if (m_block)
        m_block(true, loadedQuery);
}

void QueryLoaderBlockHelper::queryLoader(VTQueryLoader&, const VTError&)
{
    if (m_block)
        m_block(false, QLatin1String(""));
}
