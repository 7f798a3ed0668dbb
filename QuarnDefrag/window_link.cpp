#include "window_link.h"

#include <wx/event.h>

void WindowLink::Attach(wxEvtHandler* window) {
  std::lock_guard guard(lock_);
  window_ = window;
}

void WindowLink::Post(std::function<void()> fn) {
  std::lock_guard guard(lock_);
  // Held while queuing, so that a window detaching meanwhile waits until the
  // event is queued; wxWidgets drops the queued events of a destroyed window.
  if (window_ != nullptr) window_->CallAfter(std::move(fn));
}

wxEvtHandler* WindowLink::Window() {
  std::lock_guard guard(lock_);
  return window_;
}

WindowLink& MainWindowLink() {
  static WindowLink link;
  return link;
}
