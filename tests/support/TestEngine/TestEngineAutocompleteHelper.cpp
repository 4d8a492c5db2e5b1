/*
 * Counts the requests for completion names on one process-wide instance; the short overload
 * forwards to the long one, so a request through either adds exactly one.
 */
#include "TestEngineAutocompleteHelper.h"

TestEngineAutocompleteHelper& TestEngineAutocompleteHelper::sharedInstance()
{
    static TestEngineAutocompleteHelper helper;
    return helper;
}

void TestEngineAutocompleteHelper::requestEntriesForDatabaseConnectionDetails(
    const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    requestEntriesForDatabaseConnectionDetails(details, false);
}

void TestEngineAutocompleteHelper::requestEntriesForDatabaseConnectionDetails(
    const std::shared_ptr<DatabaseConnectionDetails>&, bool)
{
    ++m_requests;
}
