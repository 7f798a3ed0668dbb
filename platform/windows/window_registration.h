// This process's registered windows and the thread that receives the
// messages other processes send them.
#pragma once

#include <cstdint>

#include "win/window.h"

namespace quarn {

// True when this process registered the window and has not unregistered it.
bool OwnsWindow(HWND hwnd);

// Runs the handler of a window this process registered. False when the
// window is not (or no longer) registered here.
bool DeliverToOwnWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// A connection to the message socket of the process with this key; -1 when
// no process listens on it.
int ConnectToWindowProgram(uint64_t key);

}  // namespace quarn
