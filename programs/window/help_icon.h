// CMyStatic: the help icon in the main window's top right corner. It shows
// icon 158 under a hand cursor and opens the help file when clicked.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

class CMyStatic : public wxWindow {
 public:
  // The icon control (no id of its own) at rect inside parent.
  CMyStatic(wxWindow* parent, const wxRect& rect);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);

  wxBitmap icon_;
};
