#include "screen_scaler.h"

#include <cstdlib>

#include <wx/gdicmn.h>

namespace {

bool ReadScreenDpi(int* x, int* y) {
  if (const char* forced = std::getenv("QUARN_DPI")) {
    int dpi = std::atoi(forced);
    if (dpi > 0) {
      *x = *y = dpi;
      return true;
    }
  }
  wxSize ppi = wxGetDisplayPPI();
  if (ppi.x <= 0 || ppi.y <= 0) return false;
  *x = ppi.x;
  *y = ppi.y;
  return true;
}

}  // namespace

DpiScaler& ScreenScaler() {
  static DpiScaler scaler(ReadScreenDpi);
  return scaler;
}
