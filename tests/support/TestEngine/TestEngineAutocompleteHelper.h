#pragma once

#include "AutocompleteHelper.h"

#include <QString>

#include <atomic>

// The test engine's source of completion names: it knows no names and only counts the
// requests, so tests can tell when a tab asked for a connection's names.
class TestEngineAutocompleteHelper : public AutocompleteHelper
{
public:
    static TestEngineAutocompleteHelper& sharedInstance();

    void requestEntriesForDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details) override;
    void requestEntriesForDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details,
                                                    bool forceUpdate) override;

    [[nodiscard]] int requestCount() const { return m_requests.load(); }
    void resetRequestCount() { m_requests = 0; }

private:
    std::atomic<int> m_requests{0};
};
