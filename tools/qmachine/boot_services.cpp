// Starting and shutting down the machine's services, as Windows does at boot
// (the automatic services) and at shutdown (the shutdown control).

#include "boot_services.h"

#include <cstdio>
#include <string>
#include <vector>

#include "quarn/service_config.h"
#include "quarn/utf16_convert.h"
#include "windows.h"

namespace qmachine {
namespace {

// The names of the installed services.
std::vector<std::u16string> InstalledServices() {
  std::vector<std::u16string> names;
  HKEY services = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services", 0, KEY_READ, &services) !=
      ERROR_SUCCESS)
    return names;
  // 257 char16_t leaves room for a name of up to 256 characters and its terminator.
  char16_t name[257];
  for (DWORD index = 0;; ++index) {
    // Reset on every pass: the call takes the buffer size in this variable and overwrites it with
    // the length of the name it returns.
    DWORD length = 257;
    // Any result other than success, not only the end of the list, ends the walk.
    if (RegEnumKeyExW(services, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // The name is built from the returned length rather than by looking for the terminator.
    names.emplace_back(name, length);
  }
  RegCloseKey(services);
  return names;
}

}  // namespace

int StartAutomaticServices() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return 1;
  int failed = 0;
  for (const std::u16string& name : InstalledServices()) {
    quarn::ServiceConfig config;
    // A service whose settings cannot be read is skipped without a line and without counting as a
    // failure, like one that is not automatic.
    if (quarn::ReadServiceConfig(name, &config) != 0 || config.start != SERVICE_AUTO_START) continue;
    SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_START);
    // A service that cannot be opened is also skipped uncounted.
    if (service == nullptr) continue;
    // A service that is already running counts as started.
    if (!StartServiceW(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
      std::fprintf(stderr, "qmachine: the service %s did not start (error %lu)\n",
                   quarn::Utf16ToUtf8(name).c_str(), static_cast<unsigned long>(GetLastError()));
      ++failed;
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return failed;
}

int ShutDownServices() {
  int refused = 0;
  for (const std::u16string& name : InstalledServices()) {
    SERVICE_STATUS status;
    DWORD error = quarn::ControlRunningService(name, SERVICE_CONTROL_SHUTDOWN, &status);
    // A service that is not running or no longer exists has nothing to refuse, so it is not
    // counted.
    if (error == 0 || error == ERROR_SERVICE_NOT_ACTIVE || error == ERROR_SERVICE_DOES_NOT_EXIST) continue;
    std::fprintf(stderr, "qmachine: the service %s did not take the shutdown control (error %lu)\n",
                 quarn::Utf16ToUtf8(name).c_str(), static_cast<unsigned long>(error));
    ++refused;
  }
  return refused;
}

}  // namespace qmachine
