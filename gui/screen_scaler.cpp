#include "screen_scaler.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace {

// The desktop's DPI in both directions; false when neither the override nor
// the toolkit gives one (the scaler then stays at 96, as GTK's fonts do).
bool ReadScreenDpi(int* x, int* y) {
  if (const char* forced = std::getenv("QUARN_DPI")) {
    int dpi = std::atoi(forced);
    if (dpi > 0) {
      *x = *y = dpi;
      return true;
    }
  }
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  // In 1024ths of a dot per inch; -1 when the desktop sets no resolution.
  gint xftDpi = -1;
  g_object_get(settings, "gtk-xft-dpi", &xftDpi, nullptr);
  if (xftDpi <= 0) return false;
  *x = *y = MulDivRounded(xftDpi, 1, 1024);
  return true;
}

}  // namespace

DpiScaler& ScreenScaler() {
  static DpiScaler scaler(ReadScreenDpi);
  return scaler;
}
