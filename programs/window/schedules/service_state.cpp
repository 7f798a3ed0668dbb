/*
 * Wraps the service manager calls: WithService opens the manager and the named service, hands the
 * service handle to one query or change, and closes both, so no handle outlives a call.
 */
#include "service_state.h"

#include <vector>

namespace {

constexpr DWORD kQueryBufferBytes = 8192;

// Opens the manager and the service, runs use on the service, closes both;
// 0 when either cannot be opened.
template <typename Use>
INT32 WithService(const WCHAR* name, Use use) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) return 0;
  SC_HANDLE service = OpenServiceW(manager, name, SERVICE_ALL_ACCESS);
  INT32 answer = 0;
  if (service != nullptr) {
    answer = use(service);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return answer;
}

}  // namespace

INT32 SetServiceStartType(const WCHAR* name, INT32 automatic) {
  return WithService(name, [automatic](SC_HANDLE service) {
    // Only exactly 1 enables automatic start; 0, 2 or any other value disables the service.
    const DWORD start = automatic == 1 ? SERVICE_AUTO_START : SERVICE_DISABLED;
    // SERVICE_NO_CHANGE and the null strings leave every other setting as it is.
    return ChangeServiceConfigW(service, SERVICE_NO_CHANGE, start, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr)
               ? 1
               : 0;
  });
}

INT32 IsServiceAutoStart(const WCHAR* name) {
  return WithService(name, [](SC_HANDLE service) {
    std::vector<BYTE> buffer(kQueryBufferBytes);
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    // A configuration larger than the 8192-byte buffer makes the query fail, which reads as 0.
    if (!QueryServiceConfigW(service, config, kQueryBufferBytes, &needed)) return 0;
    return config->dwStartType == SERVICE_AUTO_START ? 1 : 0;
  });
}

INT32 IsServiceRunning(const WCHAR* name) {
  return WithService(name, [](SC_HANDLE service) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return 0;
    // A service that is starting or stopping reads as 0.
    return status.dwCurrentState == SERVICE_RUNNING ? 1 : 0;
  });
}
