/*
 * Writes Xft.dpi into a test X server's root resource string, over a connection of its own that it
 * closes again.
 */
#include "desktop_resources.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quarn_test {

bool SetDesktopDpi(const std::string& display, int dpi) {
  Display* connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return false;
  const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  // This replaces the whole resource string, so only Xft.dpi is left; dpi 96 stores the text
  // "Xft.dpi:\t96\n".
  XChangeProperty(connection, DefaultRootWindow(connection), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
  XSync(connection, False);
  XCloseDisplay(connection);
  return true;
}

}  // namespace quarn_test
