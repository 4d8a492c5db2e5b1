#pragma once

#include "LogRecorder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace SystemTestSupport {

using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

// Skips the test when no Secret Service answers; otherwise uses an own service.
bool requireKeychain();

} // namespace SystemTestSupport

#define REQUIRE_KEYCHAIN()                                                                                           \
    do {                                                                                                               \
        if (!SystemTestSupport::requireKeychain())                                                                     \
            GTEST_SKIP() << "no Secret Service on the session bus (run the tests through ./test.sh)";                 \
    } while (false)
