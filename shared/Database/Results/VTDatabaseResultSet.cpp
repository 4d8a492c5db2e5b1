/*
 * Numbers result sets in construction order from zero, on whichever thread.
 */
#include "VTDatabaseResultSet.h"

namespace {
std::atomic<quint64> nextResultSetId{0};
}

VTDatabaseResultSet::VTDatabaseResultSet()
    : m_resultSetId(nextResultSetId.fetch_add(1, std::memory_order_relaxed))
{
}
