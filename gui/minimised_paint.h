// The paint of a minimised main window: its icon centred in the client area.
#pragma once

#include <wx/toplevel.h>

// Paints window's icon at ((client width - icon width + 1) / 2, likewise
// down) when the window is minimised and answers true; answers false, having
// painted nothing, for a window that is not minimised (its own paint runs).
bool PaintMinimisedIcon(wxTopLevelWindow* window);
