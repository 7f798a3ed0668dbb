// What a child process of the window tests does. Roles:
//   window      registers a window of class "QuarnTestClass", title "Test
//               Window", prints "ready <handle>", answers WM_USER + 5 with
//               wParam + lParam, and on WM_CLOSE prints "closed" and ends
//               with 0.
//   raw-sender  connects to the message socket of key QUARN_TEST_WINDOW_KEY
//               and sends WM_CLOSE to window QUARN_TEST_WINDOW_HANDLE as
//               raw packets, as user QUARN_TEST_WINDOW_UID when that is
//               set; prints the answer's status.

#include <stdlib.h>
#include <unistd.h>

#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "windows/window_packet.h"
#include "windows/window_registration.h"

namespace window_test {
namespace {

std::mutex g_lock;
std::condition_variable g_closed;
bool g_closeReceived = false;

LRESULT ChildHandler(HWND, UINT message, WPARAM wParam, LPARAM lParam, void*) {
  if (message == WM_USER + 5) return static_cast<LRESULT>(wParam) + lParam;
  if (message == WM_CLOSE) {
    std::lock_guard guard(g_lock);
    g_closeReceived = true;
    g_closed.notify_all();
  }
  return 0;
}

// Registers the test window with handler and prints "ready <handle>"; ends
// the child with 2 when the registration fails.
HWND RegisterTestWindow(QUARN_WINDOW_HANDLER handler) {
  HWND hwnd = QuarnRegisterWindowW(u"QuarnTestClass", u"Test Window", handler, nullptr);
  if (hwnd == nullptr) {
    std::cout << "failed " << GetLastError() << std::endl;
    _exit(2);
  }
  std::cout << "ready " << reinterpret_cast<uintptr_t>(hwnd) << std::endl;
  return hwnd;
}

[[noreturn]] void WindowRole() {
  HWND hwnd = RegisterTestWindow(ChildHandler);
  std::unique_lock guard(g_lock);
  g_closed.wait(guard, [] { return g_closeReceived; });
  QuarnUnregisterWindow(hwnd);
  std::cout << "closed" << std::endl;
  _exit(0);
}

LRESULT ExitingHandler(HWND, UINT message, WPARAM, LPARAM, void*) {
  if (message == WM_CLOSE) {
    std::cout << "closed" << std::endl;
    _exit(0);
  }
  return 0;
}

[[noreturn]] void ExitsOnCloseRole() {
  RegisterTestWindow(ExitingHandler);
  for (;;) pause();
}

[[noreturn]] void RawSenderRole() {
  uint64_t key = std::stoull(getenv("QUARN_TEST_WINDOW_KEY"), nullptr, 16);
  uint64_t window = std::stoull(getenv("QUARN_TEST_WINDOW_HANDLE"));
  if (const char* uid = getenv("QUARN_TEST_WINDOW_UID")) {
    uid_t user = static_cast<uid_t>(std::stoul(uid));
    if (setresuid(user, user, user) != 0) {
      std::cout << "setresuid failed" << std::endl;
      _exit(2);
    }
  }
  int fd = quarn::ConnectToWindowProgram(key);
  quarn::WindowMessagePacket packet{};
  packet.window = window;
  packet.message = WM_CLOSE;
  quarn::WindowMessageAnswer answer{};
  if (fd < 0 || write(fd, &packet, sizeof packet) != sizeof packet ||
      read(fd, &answer, sizeof answer) != sizeof answer) {
    std::cout << "no answer" << std::endl;
    _exit(2);
  }
  std::cout << "status " << answer.status << std::endl;
  _exit(0);
}

void RunRoleIfAsked() {
  const char* role = getenv("QUARN_TEST_WINDOW_ROLE");
  if (role == nullptr) return;
  if (std::string(role) == "window") WindowRole();
  if (std::string(role) == "exits-on-close") ExitsOnCloseRole();
  if (std::string(role) == "raw-sender") RawSenderRole();
  std::cout << "unknown role" << std::endl;
  _exit(2);
}

// Runs before main, so that a child never starts the tests.
const bool role_checked = (RunRoleIfAsked(), true);

}  // namespace
}  // namespace window_test
