#pragma once

#include "VTDatabaseTreeEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The root entry of one connection in the database tree. Every engine's root kind
// overrides the three operations below; the base raises.
class DatabaseTreeEntryServerRoot : public VTDatabaseTreeEntry
{
public:
    // Fills a new root with the entries a search found.
    virtual void initWithSearchResults(const QList<std::shared_ptr<VTDatabaseTreeEntry>>& searchResults);
    // A new root for the same connection holding only what matches `searchText`; null, or
    // a root without children, when nothing does.
    [[nodiscard]] virtual std::shared_ptr<DatabaseTreeEntryServerRoot> copyWithSearchResults(const QString& searchText) const;
    // The names of the server's databases.
    [[nodiscard]] virtual QStringList allDatabaseNames() const;
};
