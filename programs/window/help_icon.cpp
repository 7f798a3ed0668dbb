/*
 * Draws the help icon over the parent's background colour and opens the help file on a left click.
 */
#include "help_icon.h"

#include <wx/dcbuffer.h>

#include "help_file.h"
#include "skin_icons.h"

CMyStatic::CMyStatic(wxWindow* parent, const wxRect& rect)
    : wxWindow(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE),
      icon_(SkinBitmap("icon_158")) {
  // The paint handler clears the window itself, through a buffered DC, so the toolkit does not
  // erase it first.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetCursor(wxCursor(wxCURSOR_HAND));
  Bind(wxEVT_PAINT, &CMyStatic::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CMyStatic::OnLeftDown, this);
}

void CMyStatic::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  if (icon_.IsOk()) dc.DrawBitmap(icon_, 0, 0, true);
}

void CMyStatic::OnLeftDown(wxMouseEvent& event) {
  OpenHelpFile();
  event.Skip();
}
