// The desktop's settings on a test's X server, written as a desktop writes
// them (xrdb): the root window's resource string, which the toolkit reads
// when it opens the display. Kept apart from the test code: Xlib's macros
// clash with GoogleTest's names.
#pragma once

#include <string>

namespace quarn_test {

// Sets Xft.dpi to dpi on display (":N"); false when the server cannot be reached.
bool SetDesktopDpi(const std::string& display, int dpi);

}  // namespace quarn_test
