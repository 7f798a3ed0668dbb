/*
 * Chooses by the first argument between managing the service's registration and running as the
 * service: -i installs, -u removes, -k stops and -r starts it through the service control manager,
 * and anything else hands the process to the dispatcher. OpenOwnService opens the manager and the
 * service together for the three commands that act on an existing service.
 */
#include "service_program.h"

#include <strings.h>

#include <cstdlib>

#include "service_control.h"
#include "worker.h"

namespace {

constexpr DWORD kPathChars = 32767;

// Opens the service with full access; nullptr when the manager or the
// service cannot be opened (*manager then closed).
SC_HANDLE OpenOwnService(SC_HANDLE* manager) {
  *manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (*manager == nullptr) return nullptr;
  SC_HANDLE service = OpenServiceW(*manager, kServiceName, SERVICE_ALL_ACCESS);
  // Closing the manager on failure means callers close both handles only when a service came back.
  if (service == nullptr) CloseServiceHandle(*manager);
  return service;
}

}  // namespace

void InstallService() {
  WCHAR* path = static_cast<WCHAR*>(std::malloc(kPathChars * sizeof(WCHAR)));
  WCHAR* command = static_cast<WCHAR*>(std::malloc(kPathChars * sizeof(WCHAR)));
  // Two units are held back for the quotes; a path that fills the buffer may be cut and is
  // rejected below.
  DWORD length = path != nullptr ? GetModuleFileNameW(nullptr, path, kPathChars - 2) : 0;
  if (command != nullptr && length != 0 && length < kPathChars - 2 &&
      swprintf(command, kPathChars, u"\"%s\"", path) > 0) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (manager != nullptr) {
      // Installed with a disabled start type, so it does not start until that is changed.
      SC_HANDLE service = CreateServiceW(manager, kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                                         SERVICE_WIN32_OWN_PROCESS, SERVICE_DISABLED, SERVICE_ERROR_NORMAL, command,
                                         nullptr, nullptr, nullptr, nullptr, nullptr);
      if (service != nullptr) CloseServiceHandle(service);
      CloseServiceHandle(manager);
    }
  }
  std::free(path);
  std::free(command);
}

void RemoveService() {
  SC_HANDLE manager;
  SC_HANDLE service = OpenOwnService(&manager);
  if (service == nullptr) return;
  DeleteService(service);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

INT32 StartInstalledService() {
  SC_HANDLE manager;
  SC_HANDLE service = OpenOwnService(&manager);
  if (service == nullptr) return 0;
  INT32 started = StartServiceW(service, 0, nullptr) ? 1 : 0;
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return started;
}

INT32 StopInstalledService() {
  SC_HANDLE manager;
  SC_HANDLE service = OpenOwnService(&manager);
  if (service == nullptr) return 0;
  SERVICE_STATUS status;
  INT32 stopped = ControlService(service, SERVICE_CONTROL_STOP, &status) ? 1 : 0;
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return stopped;
}

int ServiceProgramMain(int argc, char** argv) {
  // With no argument the empty word matches no switch and the program runs as the service.
  const char* word = argc > 1 ? argv[1] : "";
  if (strcasecmp(word, "-u") == 0) {
    RemoveService();
  } else if (strcasecmp(word, "-i") == 0) {
    InstallService();
  } else if (strcasecmp(word, "-k") == 0) {
    StopInstalledService();
  } else if (strcasecmp(word, "-r") == 0) {
    StartInstalledService();
  } else {
    static SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kServiceName), ServiceMain}, {nullptr, nullptr}};
    // Blocks until the service stops; the program answers 0 whatever the outcome.
    StartServiceCtrlDispatcherW(table);
  }
  return 0;
}
