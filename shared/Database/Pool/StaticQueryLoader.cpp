/*
 * Answers a load request synchronously with the stored text, ignoring the connection details.
 */
#include "StaticQueryLoader.h"

void StaticQueryLoader::beginLoadingQuery(const std::shared_ptr<DatabaseConnectionDetails>&)
{
    reportLoadedQuery(m_resultQuery);
}
