// The test program doubles as a service program: started by the manager with
// QUARN_TEST_SERVICE_ROLE in its environment, it runs that role (see
// test_service.cpp) instead of the tests.
#pragma once

#include <windows.h>

#include <string>

namespace service_test {

inline constexpr char16_t kServiceName[] = u"QuarnTestSvc";

// The quoted path of this test program, as a service's command line.
std::u16string OwnCommandLine();

}  // namespace service_test
