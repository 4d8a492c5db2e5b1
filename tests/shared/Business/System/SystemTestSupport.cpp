/*
 * Moves keychain tests to a service of their own once a Secret Service answers.
 */
#include "SystemTestSupport.h"

#include "TestSupport.h"

namespace SystemTestSupport {

bool requireKeychain()
{
    if (!TestSupport::secretServiceAvailable())
        return false;
    TestSupport::useOwnKeychainService();
    return true;
}

} // namespace SystemTestSupport
