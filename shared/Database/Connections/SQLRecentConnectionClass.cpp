/*
 * Supplies the defaults of a connection kind and the walk up the parent links that relates one
 * kind to another. Listing, updating and removing single records raise until overridden, while the
 * icons fall back to the application's. ClassGetSubclasses filters a snapshot of the registry
 * through refines.
 */
#include "SQLRecentConnectionClass.h"

#include "SQLRecentConnection.h"
#include "VTException.h"

SQLRecentConnectionClass::SQLRecentConnectionClass(std::shared_ptr<const SQLRecentConnectionClass> parentKind)
    : m_parentKind(std::move(parentKind))
{
}

SQLRecentConnectionClass::~SQLRecentConnectionClass() = default;

bool SQLRecentConnectionClass::refines(const SQLRecentConnectionClass* kind) const
{
    // With C refining B and B refining A, C.refines(A) looks at B, then matches A. The walk ends
    // at a kind without a parent, so a null `kind` gives false.
    for (const SQLRecentConnectionClass* above = m_parentKind.get(); above; above = above->m_parentKind.get())
        if (above == kind)
            return true;
    return false;
}

QList<std::shared_ptr<SQLRecentConnection>> SQLRecentConnectionClass::RecentConnections() const
{
    VTException::mustOverride(QStringLiteral("RecentConnections"));
}

void SQLRecentConnectionClass::UpdateRecentConnection(const SQLRecentConnection&) const
{
    VTException::mustOverride(QStringLiteral("UpdateRecentConnection:"));
}

void SQLRecentConnectionClass::RemoveConnection(const SQLRecentConnection&) const
{
    VTException::mustOverride(QStringLiteral("RemoveConnection:"));
}

QIcon SQLRecentConnectionClass::icon32() const
{
    return SQLRecentConnection::icon32();
}

QIcon SQLRecentConnectionClass::iconLarge() const
{
    return SQLRecentConnection::iconLarge();
}

void SQLRecentConnectionClass::removeAllRecentConnections() const {}

QList<std::shared_ptr<const SQLRecentConnectionClass>> ClassGetSubclasses(const SQLRecentConnectionClass* kind)
{
    QList<std::shared_ptr<const SQLRecentConnectionClass>> found;
    for (const auto& candidate : SQLRecentConnection::registeredConnectionClasses()) {
        // With a null `kind` nothing is skipped here, as registration refuses null entries.
        if (candidate.get() == kind)
            continue;
        if (!kind || candidate->refines(kind))
            found << candidate;
    }
    return found;
}
