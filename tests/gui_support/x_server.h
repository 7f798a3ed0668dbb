// A private X server for one window test: Xvfb on a display number it picks
// itself (-displayfd), with its output in a file so that ctest never waits
// for it, and its own XDG folders so that the web view's caches stay apart.
// The desktop's resolution is set as a desktop sets it: the Xft.dpi resource
// on the root window, which the toolkit reads when it opens the display (the
// server runs with -noreset, or it would drop the resource when the client
// that set it leaves).
#pragma once

#include <sys/types.h>

#include <string>

#include "temp_dir.h"

namespace quarn_test {

class XServer {
 public:
  // desktopDpi: the Xft.dpi resource; 0 sets none (the toolkit's 96).
  explicit XServer(int desktopDpi = 0);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", or "" when the server did not start (the test has failed then).
  const std::string& display() const { return display_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace quarn_test
