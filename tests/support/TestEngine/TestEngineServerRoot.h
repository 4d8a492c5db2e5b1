#pragma once

#include "DatabaseTreeEntryServerRoot.h"

#include <atomic>

// The root of a test-engine connection in the workspace's tree: its databases are the files
// of the engine's data folder, read on a global queue and handed over on the GUI thread.
class TestEngineServerRoot : public DatabaseTreeEntryServerRoot
{
public:
    // Loads that began; tests count them.
    [[nodiscard]] int loadsStarted() const { return m_loadsStarted.load(); }

    bool loadEntriesAsync(bool force) override;
    [[nodiscard]] std::unique_ptr<QMenu> menu() override;
    [[nodiscard]] QString tableCellIdentifier() const override;
    // A root of the same connection with the databases whose name, or a table or column
    // of which, holds the text (case-insensitive); the database keeps only what matches
    // unless its own name does.
    [[nodiscard]] std::shared_ptr<DatabaseTreeEntryServerRoot> copyWithSearchResults(const QString& searchText) const override;
    [[nodiscard]] QStringList allDatabaseNames() const override;

private:
    std::atomic<int> m_loadsStarted{0};
};
