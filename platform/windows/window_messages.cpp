// Finding the machine's windows and sending them messages. A message to a
// window of this process goes to its handler directly; one to a window of
// another process goes over that process's socket, one connection each.

#include <sys/socket.h>
#include <unistd.h>

#include "quarn/process_ids.h"
#include "machine/socket_io.h"
#include "win/errors.h"
#include "win/text.h"
#include "windows/window_entries.h"
#include "windows/window_packet.h"
#include "windows/window_registration.h"

namespace quarn {
namespace {

// Hands the message to the window's program and waits for its answer: for a
// sent message the handler's result, for a posted one (flags
// kWindowMessagePosted) word that it is queued. False with the last error set
// when it did not reach the window.
bool DeliverMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, uint32_t flags,
                    LRESULT* result) {
  *result = 0;
  if (DeliverToOwnWindow(hwnd, message, wParam, lParam, result)) return true;
  std::optional<WindowEntry> window = LiveWindow(hwnd);
  if (!window || window->pid == static_cast<uint32_t>(getpid())) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  int fd = ConnectToWindowProgram(window->key);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  timeval timeout{kWindowSocketTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  WindowMessagePacket packet{};
  packet.window = reinterpret_cast<uintptr_t>(hwnd);
  packet.message = message;
  packet.flags = flags;
  packet.wParam = wParam;
  packet.lParam = lParam;
  WindowMessageAnswer answer{};
  bool timed_out = false;
  const bool answered = SendAll(fd, &packet, sizeof packet) &&
                        ReceiveAll(fd, &answer, sizeof answer, &timed_out);
  // A program that ended meanwhile closed the connection.
  if (!answered) SetLastError(timed_out ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
  close(fd);
  if (!answered) return false;
  switch (answer.status) {
    case kWindowMessageDelivered: *result = static_cast<LRESULT>(answer.result); return true;
    case kWindowMessageRefused: SetLastError(ERROR_ACCESS_DENIED); return false;
    default: SetLastError(ERROR_INVALID_WINDOW_HANDLE); return false;
  }
}

}  // namespace
}  // namespace quarn

using namespace quarn;

HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  std::optional<std::vector<WindowEntry>> windows = LiveWindows();
  if (!windows) return nullptr;
  for (const WindowEntry& window : *windows) {
    if (lpClassName != nullptr && _wcsicmp(window.className.c_str(), lpClassName) != 0) continue;
    if (lpWindowName != nullptr && window.title != lpWindowName) continue;
    return window.hwnd;
  }
  return nullptr;
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  std::optional<std::vector<WindowEntry>> windows = LiveWindows();
  if (!windows) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  for (const WindowEntry& window : *windows) {
    if (!lpEnumFunc(window.hwnd, lParam)) break;
  }
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD lpdwProcessId) {
  std::optional<WindowEntry> window = LiveWindow(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (lpdwProcessId != nullptr) *lpdwProcessId = quarn::WindowsProcessId(static_cast<pid_t>(window->pid));
  // The window programs run their windows on the main thread, whose thread
  // id is the Linux process id.
  return window->pid;
}

BOOL PostMessageW(HWND hwnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  LRESULT ignored = 0;
  return DeliverMessage(hwnd, Msg, wParam, lParam, kWindowMessagePosted, &ignored) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND hwnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  DeliverMessage(hwnd, Msg, wParam, lParam, 0, &result);
  return result;
}
