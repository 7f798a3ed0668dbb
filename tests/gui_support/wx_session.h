// wxWidgets for one window test on its own X server: the toolkit started
// with a stderr log target that fails the test on warnings and errors and an
// assert handler that fails it (both would otherwise open modal boxes that
// hang the test), the toolkit's critical messages and warnings failing the
// test too, the event loop pumped while the test waits, and pictures
// of windows saved under the build folder's screenshots/.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "x_server.h"

class wxTopLevelWindow;
class wxWindow;

namespace quarn_test {

class WxSession {
 public:
  // desktopDpi: the desktop's Xft.dpi on the session's X server (0: none set).
  explicit WxSession(int desktopDpi = 0);
  ~WxSession();

  bool ok() const { return ok_; }
  const std::string& display() const { return server_.display(); }

  // Runs the window thread's events until done() answers true or the time
  // is up; answers done()'s last answer.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Runs the events for about that long.
  void RunFor(std::chrono::milliseconds time);

  // Saves a picture of the window's area of the screen as
  // <build>/screenshots/<name>.png; answers its path ("" on failure).
  std::string SaveScreenshot(wxWindow* window, const std::string& name);

 private:
  XServer server_;
  bool ok_ = false;
};

// While one lives, the toolkit's critical messages and warnings go to stderr
// without failing the test. For the test's own tools only: the input
// simulator, driving a window of another program (the tray host's icon),
// asks the toolkit for the scale of a widget this process does not have.
class ToolkitMessagesOfTestTools {
 public:
  ToolkitMessagesOfTestTools();
  ~ToolkitMessagesOfTestTools();
  ToolkitMessagesOfTestTools(const ToolkitMessagesOfTestTools&) = delete;
  ToolkitMessagesOfTestTools& operator=(const ToolkitMessagesOfTestTools&) = delete;
};

}  // namespace quarn_test
