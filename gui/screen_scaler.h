// The program's one DpiScaler, reading the desktop's logical resolution as
// the toolkit reports it (the resolution GTK lays out its fonts with: the
// desktop's Xft.dpi setting, 96 when the desktop sets none). The environment
// value QUARN_DPI, when set to a positive number, overrides the desktop.
#pragma once

#include "dpi_scaler.h"

DpiScaler& ScreenScaler();

inline int scaleX(int n) { return ScreenScaler().scaleX(n); }
inline int scaleY(int n) { return ScreenScaler().scaleY(n); }
