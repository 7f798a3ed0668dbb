// How the worker thread reaches the main window: it never touches a window
// itself, it posts a function that the window thread runs. Once the window
// is gone (closing), posts are dropped.
#pragma once

#include <functional>
#include <mutex>

class wxEvtHandler;

class WindowLink {
 public:
  // The window that runs what is posted; nullptr detaches it.
  void Attach(wxEvtHandler* window);
  // Queues fn for the window thread; dropped when no window is attached.
  void Post(std::function<void()> fn);
  // The attached window; read only on the window thread.
  wxEvtHandler* Window();

 private:
  std::mutex lock_;
  wxEvtHandler* window_ = nullptr;
};

// The program's one link.
WindowLink& MainWindowLink();
