// Places given in dialog units, as the pages' templates give them, turned
// into pixels for the 8-point dialog font (1.5 pixels across and 1.625 down
// per unit at 96 DPI) and then scaled to the screen.
#pragma once

#include <wx/gdicmn.h>

#include "screen_scaler.h"

inline int DluX(int units) { return scaleX(units * 3 / 2); }
inline int DluY(int units) { return scaleY(units * 13 / 8); }
inline wxPoint DluPoint(int x, int y) { return wxPoint(DluX(x), DluY(y)); }
inline wxSize DluSize(int width, int height) { return wxSize(DluX(width), DluY(height)); }
