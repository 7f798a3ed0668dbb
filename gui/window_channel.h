// How a worker thread reaches a window: it never touches the window, it
// hands the window thread functions to run, either queued (Post) or waited
// for (Ask, the worker's form of a sent message). Once the window is gone
// nothing more is run, and a worker waiting on an Ask goes on.
#pragma once

#include <functional>
#include <mutex>

class wxEvtHandler;

class WindowChannel {
 public:
  // The window that runs what is handed over; nullptr detaches it and wakes
  // every Ask still waiting.
  void Attach(wxEvtHandler* window);
  // Queues fn for the window thread; dropped when no window is attached.
  void Post(std::function<void()> fn);
  // Runs fn on the window thread and waits until it has run. Answers false
  // when it did not run: no window was attached, or the window went away
  // before it came to it.
  bool Ask(std::function<void()> fn);
  // The attached window; read only on the window thread.
  wxEvtHandler* Window();

 private:
  std::mutex lock_;
  wxEvtHandler* window_ = nullptr;
  unsigned generation_ = 0;  // counts the detaches, which end every wait
};

// The channel of the program's main window (the main dialog, the file
// window); other windows of a program keep channels of their own.
WindowChannel& MainWindowChannel();
