// What travels on a process's window-message socket: one message from the
// sender, one answer from the window's program, each a fixed structure.
#pragma once

#include <cstdint>

namespace quarn {

struct WindowMessagePacket {
  uint64_t window;  // the HWND
  uint32_t message;
  uint32_t flags;   // kWindowMessagePosted for a posted message
  uint64_t wParam;
  int64_t lParam;
};
static_assert(sizeof(WindowMessagePacket) == 32);

// A posted message is answered as soon as it is queued for the window, before
// its handler runs, as PostMessage returns on Windows: a handler that ends its
// program (a WM_CLOSE) then cannot take the answer down with it.
inline constexpr uint32_t kWindowMessagePosted = 1;

enum WindowMessageStatus : uint32_t {
  kWindowMessageDelivered = 0,  // the window's handler ran (or, posted, will run)
  kWindowMessageNoWindow = 1,   // the program has no such window (any more)
  kWindowMessageRefused = 2,    // the sender runs as another user
};

struct WindowMessageAnswer {
  uint32_t status;  // a WindowMessageStatus
  uint32_t reserved;
  int64_t result;   // the handler's result when delivered
};
static_assert(sizeof(WindowMessageAnswer) == 16);

// How long either side waits for the other on the socket.
inline constexpr int kWindowSocketTimeoutSeconds = 10;

}  // namespace quarn
