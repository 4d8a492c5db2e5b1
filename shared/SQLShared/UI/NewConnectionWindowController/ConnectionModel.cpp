/*
 * Chooses the name a connection is shown under; a model without a record gives an empty string.
 */
#include "ConnectionModel.h"

#include "SQLRecentConnection.h"

ConnectionModel::ConnectionModel(std::shared_ptr<SQLRecentConnection> recentConnection)
    : m_recentConnection(std::move(recentConnection))
{
}

QString ConnectionModel::displayName() const
{
    if (!m_recentConnection)
        return {};
    return m_recentConnection->alias().isEmpty() ? m_recentConnection->hostDisplay() : m_recentConnection->alias();
}
