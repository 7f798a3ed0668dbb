// The tray's 100 ms tick as a plain timeout of the toolkit's main loop.
// wxTimer wakes wx's idle handling after every tick (one more turn of the
// main loop and idle events to every window), which the tick needs none of;
// at ten ticks a second that was a good part of what the idle program cost.
#pragma once

#include <functional>

class TrayTicker {
 public:
  TrayTicker() = default;
  ~TrayTicker();
  TrayTicker(const TrayTicker&) = delete;
  TrayTicker& operator=(const TrayTicker&) = delete;

  // Calls tick every periodMs on the window thread until Stop; a running
  // ticker is stopped first.
  void Start(unsigned periodMs, std::function<void()> tick);
  // No tick after this; also from inside a tick.
  void Stop();
  bool running() const { return source_ != 0; }

 private:
  static int OnTimeout(void* self);

  unsigned source_ = 0;  // the main loop's source id; 0: stopped
  std::function<void()> tick_;
};
