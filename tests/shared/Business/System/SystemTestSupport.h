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

#define REQUIRE_KEYCHAIN() STOP_WITHOUT_SECRET_SERVICE(SystemTestSupport::requireKeychain())
