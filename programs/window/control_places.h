// Between the toolkit's controls and the layout model: a control's measured
// size, and a computed place given to a control.
#pragma once

#include <wx/window.h>

#include "page_layout.h"

// The control's best size in the toolkit's font, in pixels.
inline LayoutSize BestSize(const wxWindow* control) {
  const wxSize best = control->GetBestSize();
  return {best.x, best.y};
}

// Moves and sizes the control to place.
inline void PlaceAt(wxWindow* control, const LayoutRect& place) {
  control->SetSize(place.x, place.y, place.width, place.height);
}
