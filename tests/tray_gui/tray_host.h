// A tray host for one test: trayer on the test's X server (its output in a
// file, so that ctest never waits for it), and what the test reads of it.
#pragma once

#include <sys/types.h>

#include <string>

#include "temp_dir.h"

namespace tray_test {

struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
};

class TrayHost {
 public:
  // Starts trayer at the top right edge of the screen of $DISPLAY.
  TrayHost();
  ~TrayHost();
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  bool started() const { return pid_ > 0; }
  // The tray's panel on the screen; width 0 until trayer shows it. The panel
  // is as wide as its icons ask (a few pixels when it holds none).
  ScreenArea Panel() const;

 private:
  quarn_test::TempDir dir_;
  pid_t pid_ = -1;
};

// Runs a command and answers what it printed.
std::string CommandOutput(const std::string& command);

}  // namespace tray_test
