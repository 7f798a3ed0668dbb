// qmachine sc query|start|stop|pause|continue|config NAME: the machine's
// services from the command line, in the manner of sc.exe. `config NAME` shows the
// configuration; `config NAME start= auto|demand|disabled` changes the start
// type. The exit code is 0 on success, else the Win32 error code, as sc.exe
// answers (2 for a command line it does not understand).

#include <cstdio>
#include <string>
#include <vector>

#include "quarn/utf16_convert.h"
#include "command.h"
#include "sc_text.h"
#include "windows.h"

namespace qmachine::sc {
namespace {

// Exit code 2 marks a command line that was not understood, apart from the Win32 codes other
// failures return.
int Usage() {
  std::fprintf(stderr,
               "usage: qmachine sc query NAME\n"
               "       qmachine sc start NAME\n"
               "       qmachine sc stop NAME\n"
               "       qmachine sc pause NAME\n"
               "       qmachine sc continue NAME\n"
               "       qmachine sc config NAME [start= auto|demand|disabled]\n");
  return 2;
}

// The Win32 error itself becomes the exit code, so access denied (5) leaves the process with 5.
int Failed(const char* call, DWORD error) {
  std::printf("[SC] %s FAILED %lu:\n\n%s\n\n", call, static_cast<unsigned long>(error), ErrorText(error).c_str());
  return static_cast<int>(error);
}

// Opens the service with the access the command needs; prints the failure.
SC_HANDLE Open(const std::string& name, DWORD access, SC_HANDLE* manager, int* failure) {
  *manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  // When the manager cannot be opened, nothing is left open for the caller to close.
  if (*manager == nullptr) {
    *failure = Failed("OpenSCManager", GetLastError());
    return nullptr;
  }
  std::u16string wide = quarn::Utf8ToUtf16(name);
  SC_HANDLE service = OpenServiceW(*manager, wide.c_str(), access);
  // The manager is closed here on failure, so callers close both handles only when a service
  // handle comes back, and must not touch *manager otherwise.
  if (service == nullptr) {
    *failure = Failed("OpenService", GetLastError());
    CloseServiceHandle(*manager);
  }
  return service;
}

int Query(const std::string& name) {
  SC_HANDLE manager;
  int failure = 0;
  SC_HANDLE service = Open(name, SERVICE_QUERY_STATUS, &manager, &failure);
  if (service == nullptr) return failure;
  SERVICE_STATUS_PROCESS status;
  DWORD needed = 0;
  int result = 0;
  // SC_STATUS_PROCESS_INFO fills the larger record, whose process id StatusText can show.
  if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof(status),
                           &needed)) {
    std::printf("\n%s", StatusText(name, status, false).c_str());
  } else {
    result = Failed("QueryServiceStatus", GetLastError());
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return result;
}

int Start(const std::string& name) {
  SC_HANDLE manager;
  int failure = 0;
  // Query access is asked for too, since the status is read after a successful start.
  SC_HANDLE service = Open(name, SERVICE_START | SERVICE_QUERY_STATUS, &manager, &failure);
  if (service == nullptr) return failure;
  int result = 0;
  if (StartServiceW(service, 0, nullptr)) {
    SERVICE_STATUS_PROCESS status;
    DWORD needed = 0;
    QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof(status),
                         &needed);
    // Start is the one verb that shows the process lines.
    std::printf("\n%s", StatusText(name, status, true).c_str());
  } else {
    result = Failed("StartService", GetLastError());
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return result;
}

// Sends a control (stop, pause, continue) that needs the given access and
// shows the status the service then reports.
int Control(const std::string& name, DWORD access, DWORD control) {
  SC_HANDLE manager;
  int failure = 0;
  // SERVICE_QUERY_STATUS joins the control's own access so the status can be read afterwards.
  SC_HANDLE service = Open(name, access | SERVICE_QUERY_STATUS, &manager, &failure);
  if (service == nullptr) return failure;
  int result = 0;
  SERVICE_STATUS status;
  if (ControlService(service, control, &status)) {
    // Zeroed, so the block shows zeros should the query after the control fail.
    SERVICE_STATUS_PROCESS full{};
    DWORD needed = 0;
    QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&full), sizeof(full), &needed);
    std::printf("\n%s", StatusText(name, full, false).c_str());
  } else {
    result = Failed("ControlService", GetLastError());
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return result;
}

int ShowConfig(const std::string& name) {
  SC_HANDLE manager;
  int failure = 0;
  SC_HANDLE service = Open(name, SERVICE_QUERY_CONFIG, &manager, &failure);
  if (service == nullptr) return failure;
  DWORD needed = 0;
  // A first call with no buffer only reports the size the record needs, in needed.
  QueryServiceConfigW(service, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer.data());
  int result = 0;
  // needed stays 0 when the sizing call failed for another reason; the && then skips the second
  // call, so GetLastError still holds the first call's error.
  if (needed != 0 && QueryServiceConfigW(service, config, needed, &needed)) {
    std::printf("[SC] QueryServiceConfig SUCCESS\n\n%s", ConfigText(name, *config).c_str());
  } else {
    result = Failed("QueryServiceConfig", GetLastError());
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return result;
}

int ChangeStart(const std::string& name, const std::string& word) {
  // The word is checked before any handle is opened, so a bad word exits 2 without reaching the
  // manager.
  DWORD start = StartTypeOf(word);
  if (start == SERVICE_NO_CHANGE) {
    std::fprintf(stderr, "qmachine sc config: start= takes auto, demand or disabled, not '%s'\n", word.c_str());
    return 2;
  }
  SC_HANDLE manager;
  int failure = 0;
  SC_HANDLE service = Open(name, SERVICE_CHANGE_CONFIG, &manager, &failure);
  if (service == nullptr) return failure;
  int result = 0;
  // SERVICE_NO_CHANGE and null pointers leave every setting other than the start type unchanged.
  if (ChangeServiceConfigW(service, SERVICE_NO_CHANGE, start, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr)) {
    std::printf("[SC] ChangeServiceConfig SUCCESS\n");
  } else {
    result = Failed("ChangeServiceConfig", GetLastError());
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return result;
}

int Sc(const std::vector<std::string>& args) {
  // Every verb needs a name, so fewer than two words is a usage error.
  if (args.size() < 2) return Usage();
  const std::string& verb = args[0];
  const std::string& name = args[1];
  if (verb == "query" && args.size() == 2) return Query(name);
  if (verb == "start" && args.size() == 2) return Start(name);
  if (verb == "stop" && args.size() == 2) return Control(name, SERVICE_STOP, SERVICE_CONTROL_STOP);
  if (verb == "pause" && args.size() == 2) return Control(name, SERVICE_PAUSE_CONTINUE, SERVICE_CONTROL_PAUSE);
  if (verb == "continue" && args.size() == 2)
    return Control(name, SERVICE_PAUSE_CONTINUE, SERVICE_CONTROL_CONTINUE);
  if (verb == "config" && args.size() == 2) return ShowConfig(name);
  // The start word may follow "start=" as its own argument or be joined to it in one.
  if (verb == "config" && args.size() == 4 && args[2] == "start=") return ChangeStart(name, args[3]);
  // rfind at position 0 tests for the prefix; "start=" with nothing after it leaves an empty word,
  // which ChangeStart refuses.
  if (verb == "config" && args.size() == 3 && args[2].rfind("start=", 0) == 0)
    return ChangeStart(name, args[2].substr(6));
  // Any verb or argument count not matched above, such as query with extra words, gets the usage
  // text.
  return Usage();
}

}  // namespace
}  // namespace qmachine::sc

QMACHINE_COMMAND(sc, "sc",
                 "query|start|stop|pause|continue|config NAME [start= auto|demand|disabled]: drive a service",
                 qmachine::sc::Sc);
