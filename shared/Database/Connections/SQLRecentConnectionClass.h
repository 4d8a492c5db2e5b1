#pragma once

#include <QIcon>
#include <QList>

#include <memory>

class SQLRecentConnection;

// The class side of one kind of saved connection (one per engine a host registers): its
// store of recent connections and its icons. Kinds are objects, so a kind that refines
// another names it as its parent kind: the registry of kinds is the only list of them the
// process has, and the parent links stand in for the chain of superclasses.
//
// The store operations raise until the kind overrides them.
class SQLRecentConnectionClass
{
public:
    // `parentKind` is the kind this one refines; none for a kind of its own.
    explicit SQLRecentConnectionClass(std::shared_ptr<const SQLRecentConnectionClass> parentKind = {});
    virtual ~SQLRecentConnectionClass();

    SQLRecentConnectionClass(const SQLRecentConnectionClass&) = delete;
    SQLRecentConnectionClass& operator=(const SQLRecentConnectionClass&) = delete;

    [[nodiscard]] const std::shared_ptr<const SQLRecentConnectionClass>& parentKind() const { return m_parentKind; }
    // Whether the chain of parent kinds above this kind reaches `kind` (never this kind itself).
    [[nodiscard]] bool refines(const SQLRecentConnectionClass* kind) const;

    // Every stored record of this kind, each an independent copy.
    [[nodiscard]] virtual QList<std::shared_ptr<SQLRecentConnection>> RecentConnections() const;
    // Stores `connection` (by its connectionId) with its password and rememberPassword.
    virtual void UpdateRecentConnection(const SQLRecentConnection& connection) const;
    // Deletes the stored record with the connectionId of `connection`.
    virtual void RemoveConnection(const SQLRecentConnection& connection) const;

    // The kind's icons; the application's unless a kind has its own.
    [[nodiscard]] virtual QIcon icon32() const;
    [[nodiscard]] virtual QIcon iconLarge() const;

    // Deletes every stored record of this kind. Every kind at every depth supplies its own:
    // this default deletes nothing and, unlike the base's operation, never forwards to other
    // kinds, so a kind that lacks one cannot start the removal of all kinds over again.
    virtual void removeAllRecentConnections() const;

private:
    std::shared_ptr<const SQLRecentConnectionClass> m_parentKind;
};

// The registered kinds that refine `kind` at any depth, in registration order; with no
// kind, every registered kind (they all refine the base record). Never lists `kind` itself.
[[nodiscard]] QList<std::shared_ptr<const SQLRecentConnectionClass>> ClassGetSubclasses(const SQLRecentConnectionClass* kind);
