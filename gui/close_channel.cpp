#include "close_channel.h"

#include <wx/log.h>

namespace {

// Runs on the platform's message thread: queues the close on the window
// thread and answers at once.
LRESULT OnChannelMessage(HWND, UINT message, WPARAM, LPARAM, void* context) {
  if (message == WM_CLOSE) {
    auto* window = static_cast<wxTopLevelWindow*>(context);
    window->CallAfter([window] { window->Close(); });
  }
  return 0;
}

}  // namespace

WindowCloseChannel::WindowCloseChannel(wxTopLevelWindow* window, const WCHAR* className,
                                       const WCHAR* title) {
  hwnd_ = QuarnRegisterWindowW(className, title, OnChannelMessage, window);
  if (hwnd_ == nullptr)
    wxLogDebug("the window cannot be registered for closing from outside (error %lu)",
               static_cast<unsigned long>(GetLastError()));
}

WindowCloseChannel::~WindowCloseChannel() {
  // Once unregistered no handler runs; closes already queued go with the
  // window's pending events when it is destroyed.
  if (hwnd_ != nullptr) QuarnUnregisterWindow(hwnd_);
}
