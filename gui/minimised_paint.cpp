/*
 * Paints a minimised window's icon centred in its client area and tells the caller whether to skip
 * its own paint.
 */
#include "minimised_paint.h"

#include <wx/dcclient.h>

bool PaintMinimisedIcon(wxTopLevelWindow* window) {
  if (!window->IsIconized()) return false;
  wxPaintDC dc(window);
  const wxIcon icon = window->GetIcon();
  // With no valid icon, nothing is drawn but the paint still counts as done.
  if (!icon.IsOk()) return true;
  const wxSize client = window->GetClientSize();
  dc.DrawIcon(icon, (client.x - icon.GetWidth() + 1) / 2, (client.y - icon.GetHeight() + 1) / 2);
  return true;
}
