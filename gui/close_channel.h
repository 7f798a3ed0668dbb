// A top-level window that other processes of the machine can close: while
// the object lives, the window is registered with the platform under a
// class and title, and a WM_CLOSE that reaches it closes it on the window
// thread as the close box would (wxWindow::Close, so that its close handler
// stops what runs first).
#pragma once

#include <wx/toplevel.h>

#include "wx_platform.h"

class WindowCloseChannel {
 public:
  // Registers window; a registration that fails leaves the window without
  // the channel (the program runs on, it cannot be closed from outside).
  WindowCloseChannel(wxTopLevelWindow* window, const WCHAR* className, const WCHAR* title);
  // Unregisters; no close is queued after this.
  ~WindowCloseChannel();
  WindowCloseChannel(const WindowCloseChannel&) = delete;
  WindowCloseChannel& operator=(const WindowCloseChannel&) = delete;

  // The window's handle for the machine's processes; nullptr when the
  // registration failed.
  HWND handle() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

// The class every dialog of the suite registers under, as Windows names the
// dialog class.
inline constexpr const WCHAR* kDialogWindowClass = u"#32770";
