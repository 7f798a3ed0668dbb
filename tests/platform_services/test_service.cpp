// The service roles of the test program. Roles:
//   basic   reports RUNNING (stop, pause and continue, shutdown accepted)
//           and follows each control: stop and shutdown report STOPPED
//           (shutdown first leaves a file "shutdown-seen" in the machine),
//           pause PAUSED, continue RUNNING.
//   crash   reports RUNNING and then dies without reporting STOPPED.

#include "test_service.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "quarn/machine_paths.h"
#include "quarn/utf16_convert.h"

namespace service_test {
namespace {

SERVICE_STATUS_HANDLE status_handle = nullptr;
SERVICE_STATUS status{};

void Report(DWORD state) {
  status.dwCurrentState = state;
  SetServiceStatus(status_handle, &status);
}

DWORD WINAPI Handler(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_SHUTDOWN:
      std::ofstream(quarn::MachineDir() / "shutdown-seen") << "yes\n";
      Report(SERVICE_STOPPED);
      break;
    case SERVICE_CONTROL_STOP:
      Report(SERVICE_STOPPED);
      break;
    case SERVICE_CONTROL_PAUSE:
      Report(SERVICE_PAUSED);
      break;
    case SERVICE_CONTROL_CONTINUE:
      Report(SERVICE_RUNNING);
      break;
    default:
      Report(status.dwCurrentState);
  }
  return NO_ERROR;
}

void WINAPI Main(DWORD, LPWSTR*) {
  status_handle = RegisterServiceCtrlHandlerExW(kServiceName, Handler, nullptr);
  if (status_handle == nullptr) _exit(3);
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
  Report(SERVICE_RUNNING);
  const char* role = getenv("QUARN_TEST_SERVICE_ROLE");
  if (std::string(role) == "crash") _exit(9);
  for (;;) pause();
}

[[noreturn]] void RunRole() {
  static SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kServiceName), Main}, {nullptr, nullptr}};
  _exit(StartServiceCtrlDispatcherW(table) ? 0 : 4);
}

// Runs before main, so that a service never starts the tests.
const bool role_checked = [] {
  if (getenv("QUARN_TEST_SERVICE_ROLE") != nullptr && getenv("QUARN_SERVICE_TOKEN") != nullptr) RunRole();
  return true;
}();

}  // namespace

std::u16string OwnCommandLine() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  path[length > 0 ? length : 0] = '\0';
  return u"\"" + quarn::Utf8ToUtf16(path) + u"\"";
}

}  // namespace service_test
