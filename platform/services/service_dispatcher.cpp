// The service program's side: StartServiceCtrlDispatcher,
// RegisterServiceCtrlHandler(Ex) and SetServiceStatus. The dispatcher holds
// the service's lock file while it runs, records every status report, and
// serves its control socket: one connection per control, four bytes of
// control code in, four bytes of the handler's answer out. Only peers of
// this user are heard (the socket lies in a folder of this user only, and
// each peer's credentials are checked as well).

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "files/path_parse.h"
#include "quarn/process_ids.h"
#include "quarn/service_config.h"
#include "quarn/utf16_convert.h"
#include "win/errors.h"
#include "win/services.h"

namespace quarn {
namespace {

// The one handle SetServiceStatus takes: a process runs one service.
const SERVICE_STATUS_HANDLE kStatusHandle = reinterpret_cast<SERVICE_STATUS_HANDLE>(static_cast<intptr_t>(0x5E5));
constexpr int kPeerTimeoutSeconds = 5;

struct DispatcherState {
  std::mutex lock;
  bool running = false;
  bool stopped = false;
  std::u16string name;
  LPHANDLER_FUNCTION_EX handler_ex = nullptr;
  LPVOID context = nullptr;
  int wake_write = -1;
  SERVICE_STATUS_PROCESS status{};
};

DispatcherState& State() {
  static DispatcherState* state = new DispatcherState;  // outlives static destructors
  return *state;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// True when this process was started by the manager for the service: the
// environment's token matches the token file.
bool HasStartToken(const std::u16string& service) {
  const char* name = getenv("QUARN_SERVICE_NAME");
  const char* token = getenv("QUARN_SERVICE_TOKEN");
  if (name == nullptr || token == nullptr || *token == '\0') return false;
  if (!NamesEqualNoCase(Utf8ToUtf16(name), service)) return false;
  std::filesystem::path file = RunFilesOf(service).token;
  std::string expected;
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[128];
    ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got > 0) expected.assign(buffer, static_cast<size_t>(got));
    close(fd);
  }
  return !expected.empty() && expected == token;
}

// Uses the token up, which tells StartService that the dispatcher has taken
// the service over. The service's own children are not started by the
// manager.
void UseUpStartToken(const std::u16string& service) {
  unlink(RunFilesOf(service).token.c_str());
  unsetenv("QUARN_SERVICE_NAME");
  unsetenv("QUARN_SERVICE_TOKEN");
}

int TakeLock(const std::filesystem::path& file) {
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct flock range{};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  if (fcntl(fd, F_OFD_SETLK, &range) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int Listen(const std::filesystem::path& file) {
  std::string path = file.string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, 8) != 0) {
    close(fd);
    unlink(path.c_str());
    return -1;
  }
  return fd;
}

DWORD CallHandler(DWORD control) {
  DispatcherState& state = State();
  LPHANDLER_FUNCTION_EX handler_ex;
  LPVOID context;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    handler_ex = state.handler_ex;
    context = state.context;
  }
  if (handler_ex != nullptr) return handler_ex(control, 0, nullptr, context);
  return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
}

// Serves one connection: reads the control, answers the handler's result.
void ServeControl(int listener) {
  int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return;
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == geteuid()) {
    timeval limit{kPeerTimeoutSeconds, 0};
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    uint32_t control = 0;
    if (recv(peer, &control, sizeof(control), MSG_WAITALL) == sizeof(control)) {
      uint32_t answer = CallHandler(control);
      (void)!send(peer, &answer, sizeof(answer), MSG_NOSIGNAL);
    }
  }
  close(peer);
}

bool Stopped() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().stopped;
}

}  // namespace
}  // namespace quarn

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* lpServiceStartTable) {
  if (lpServiceStartTable == nullptr || lpServiceStartTable[0].lpServiceName == nullptr ||
      lpServiceStartTable[0].lpServiceProc == nullptr)
    return quarn::Fail(ERROR_INVALID_PARAMETER);
  quarn::DispatcherState& state = quarn::State();
  std::u16string name(lpServiceStartTable[0].lpServiceName);
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.running) return quarn::Fail(ERROR_SERVICE_ALREADY_RUNNING);
  }
  if (!quarn::MakeServiceRunFolder() || !quarn::HasStartToken(name))
    return quarn::Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);

  quarn::ServiceRunFiles files = quarn::RunFilesOf(name);
  int lock_fd = quarn::TakeLock(files.lock);
  if (lock_fd < 0) return quarn::Fail(ERROR_SERVICE_ALREADY_RUNNING);
  int listener = quarn::Listen(files.socket);
  int wake[2] = {-1, -1};
  if (listener < 0 || pipe2(wake, O_CLOEXEC) != 0) {
    if (listener >= 0) close(listener);
    close(lock_fd);
    return quarn::Fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  }
  SERVICE_STATUS_PROCESS starting{};
  starting.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  starting.dwCurrentState = SERVICE_START_PENDING;
  starting.dwProcessId = quarn::WindowsProcessId(getpid());
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.running = true;
    state.stopped = false;
    state.name = name;
    state.wake_write = wake[1];
    state.status = starting;
  }
  quarn::WriteServiceStatus(name, starting);
  quarn::UseUpStartToken(name);

  // The service main gets the service's name as its only argument; the
  // words live as long as the process.
  static std::u16string* argument = new std::u16string(name);
  static LPWSTR* arguments = new LPWSTR[2]{argument->data(), nullptr};
  *argument = name;
  arguments[0] = argument->data();
  LPSERVICE_MAIN_FUNCTIONW service_main = lpServiceStartTable[0].lpServiceProc;
  std::thread([service_main] { service_main(1, arguments); }).detach();

  while (!quarn::Stopped()) {
    pollfd waits[2] = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (waits[0].revents & POLLIN) quarn::ServeControl(listener);
    if (waits[1].revents & POLLIN) {
      char drained[16];
      (void)!read(wake[0], drained, sizeof(drained));
    }
  }
  close(listener);
  unlink(files.socket.c_str());
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.running = false;
    state.wake_write = -1;
  }
  close(wake[0]);
  close(wake[1]);
  close(lock_fd);
  return TRUE;
}

namespace quarn {
namespace {

// Installs the service's control handler. Answers the status handle, or
// null with the error set when this process does not run the named service
// or no handler is given.
SERVICE_STATUS_HANDLE RegisterControlHandler(LPCWSTR name, LPHANDLER_FUNCTION_EX handler_ex,
                                             LPVOID context) {
  DispatcherState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.running || name == nullptr || !NamesEqualNoCase(name, state.name)) {
    SetLastError(ERROR_SERVICE_NOT_IN_EXE);
    return nullptr;
  }
  if (handler_ex == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  state.handler_ex = handler_ex;
  state.context = context;
  return kStatusHandle;
}

}  // namespace
}  // namespace quarn

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR lpServiceName, LPHANDLER_FUNCTION_EX lpHandlerProc,
                                                    LPVOID lpContext) {
  return quarn::RegisterControlHandler(lpServiceName, lpHandlerProc, lpContext);
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE hServiceStatus, LPSERVICE_STATUS lpServiceStatus) {
  quarn::DispatcherState& state = quarn::State();
  if (hServiceStatus != quarn::kStatusHandle) return quarn::Fail(ERROR_INVALID_HANDLE);
  if (lpServiceStatus == nullptr || lpServiceStatus->dwCurrentState < SERVICE_STOPPED ||
      lpServiceStatus->dwCurrentState > SERVICE_PAUSED)
    return quarn::Fail(ERROR_INVALID_DATA);
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.running) return quarn::Fail(ERROR_INVALID_HANDLE);
  SERVICE_STATUS_PROCESS status{};
  std::memcpy(&status, lpServiceStatus, sizeof(*lpServiceStatus));
  status.dwProcessId =
      lpServiceStatus->dwCurrentState == SERVICE_STOPPED ? 0 : quarn::WindowsProcessId(getpid());
  state.status = status;
  if (!quarn::WriteServiceStatus(state.name, status)) return quarn::Fail(ERROR_WRITE_FAULT);
  if (status.dwCurrentState == SERVICE_STOPPED) {
    state.stopped = true;
    char wake = 1;
    (void)!write(state.wake_write, &wake, 1);
  }
  return TRUE;
}
