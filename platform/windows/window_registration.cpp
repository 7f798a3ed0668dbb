// Registering windows and receiving their messages. The first registration
// starts one listening thread per process on an abstract Unix socket named by
// a random key (the key is in the names of the process's window files, so
// only processes that read the machine's run folder learn it). Each
// connection carries one message; the thread checks that the sender runs as
// this process's user (an abstract socket has no file permissions: any user
// of the host could connect), runs the window's handler and answers.

#include "windows/window_registration.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "machine/socket_io.h"
#include "win/errors.h"
#include "windows/window_entries.h"
#include "windows/window_packet.h"

namespace quarn {
namespace {

struct Registration {
  WindowEntry entry;
  std::filesystem::path file;
  int fd = -1;  // keeps the window's file alive
  QUARN_WINDOW_HANDLER handler = nullptr;
  void* context = nullptr;
};

struct ProcessWindows {
  // Held while a handler runs, so that once an unregistration has it no
  // handler of that window runs any more. Recursive: a handler may still
  // unregister its own window.
  std::recursive_mutex lock;
  std::map<HWND, Registration> windows;
  uint32_t next_id = 1;
  uint64_t key = 0;
  pid_t listening_pid = 0;  // 0 until the listener runs (in this process)
};

ProcessWindows& TheWindows() {
  static ProcessWindows* windows = new ProcessWindows;  // outlives static destructors
  return *windows;
}

sockaddr_un SocketAddress(uint64_t key, socklen_t* length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string name = WindowSocketName(key);
  std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract: leading NUL
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

// True when the peer of a connection runs as this process's user.
bool SenderAllowed(int connection) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == geteuid();
}

void ServeConnection(int connection) {
  timeval timeout{kWindowSocketTimeoutSeconds, 0};
  setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  WindowMessagePacket packet{};
  if (!ReceiveAll(connection, &packet, sizeof packet)) return;
  WindowMessageAnswer answer{};
  const HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(packet.window));
  if (!SenderAllowed(connection)) {
    answer.status = kWindowMessageRefused;
  } else if ((packet.flags & kWindowMessagePosted) != 0) {
    // Queued: answered first, handled after. A window unregistered in
    // between drops the message, as a destroyed window drops its queue.
    answer.status = OwnsWindow(hwnd) ? kWindowMessageDelivered : kWindowMessageNoWindow;
    send(connection, &answer, sizeof answer, MSG_NOSIGNAL);
    LRESULT ignored = 0;
    if (answer.status == kWindowMessageDelivered)
      DeliverToOwnWindow(hwnd, packet.message, static_cast<WPARAM>(packet.wParam),
                         static_cast<LPARAM>(packet.lParam), &ignored);
    return;
  } else {
    LRESULT result = 0;
    bool delivered = DeliverToOwnWindow(hwnd, packet.message, static_cast<WPARAM>(packet.wParam),
                                        static_cast<LPARAM>(packet.lParam), &result);
    answer.status = delivered ? kWindowMessageDelivered : kWindowMessageNoWindow;
    answer.result = result;
  }
  send(connection, &answer, sizeof answer, MSG_NOSIGNAL);
}

void Listen(int listener) {
  for (;;) {
    int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors, for instance: try again shortly.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    ServeConnection(connection);
    close(connection);
  }
}

// Starts this process's listener unless it runs. Call with the lock held.
bool StartListening(ProcessWindows& windows) {
  if (windows.listening_pid == getpid()) return true;
  std::random_device random;
  windows.key = (static_cast<uint64_t>(random()) << 32) | random();
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  socklen_t length = 0;
  sockaddr_un address = SocketAddress(windows.key, &length);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 16) != 0) {
    close(listener);
    return false;
  }
  std::thread(Listen, listener).detach();
  windows.listening_pid = getpid();
  return true;
}

}  // namespace

bool OwnsWindow(HWND hwnd) {
  ProcessWindows& windows = TheWindows();
  std::lock_guard guard(windows.lock);
  return windows.windows.count(hwnd) != 0;
}

bool DeliverToOwnWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  ProcessWindows& windows = TheWindows();
  std::lock_guard guard(windows.lock);
  auto found = windows.windows.find(hwnd);
  if (found == windows.windows.end()) return false;
  *result = found->second.handler(hwnd, message, wParam, lParam, found->second.context);
  return true;
}

int ConnectToWindowProgram(uint64_t key) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  socklen_t length = 0;
  sockaddr_un address = SocketAddress(key, &length);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace quarn

using namespace quarn;

HWND QuarnRegisterWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName, QUARN_WINDOW_HANDLER handler,
                          void* context) {
  if (lpClassName == nullptr || *lpClassName == u'\0' || handler == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ProcessWindows& windows = TheWindows();
  std::lock_guard guard(windows.lock);
  if (!StartListening(windows)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  Registration registration;
  registration.entry.pid = static_cast<uint32_t>(getpid());
  registration.entry.id = windows.next_id++;
  registration.entry.key = windows.key;
  registration.entry.hwnd = WindowHandleFor(registration.entry.pid, registration.entry.id);
  registration.entry.className = lpClassName;
  registration.entry.title = lpWindowName != nullptr ? lpWindowName : u"";
  registration.handler = handler;
  registration.context = context;
  registration.fd = PublishWindowEntry(registration.entry, &registration.file);
  if (registration.fd < 0) return nullptr;
  HWND hwnd = registration.entry.hwnd;
  windows.windows.emplace(hwnd, std::move(registration));
  return hwnd;
}

BOOL QuarnUnregisterWindow(HWND hwnd) {
  ProcessWindows& windows = TheWindows();
  std::lock_guard guard(windows.lock);
  auto found = windows.windows.find(hwnd);
  if (found == windows.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WithdrawWindowEntry(found->second.file, found->second.fd);
  windows.windows.erase(found);
  return TRUE;
}
