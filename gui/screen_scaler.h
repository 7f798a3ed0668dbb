// The program's one DpiScaler, reading the resolution of the screen that
// wxWidgets shows on. The environment value QUARN_DPI, when set to a number,
// stands in for the screen (so that a test can lay out at 120 DPI).
#pragma once

#include "dpi_scaler.h"

DpiScaler& ScreenScaler();

inline int scaleX(int n) { return ScreenScaler().scaleX(n); }
inline int scaleY(int n) { return ScreenScaler().scaleY(n); }
