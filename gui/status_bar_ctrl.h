// CMyStatusBarCtrl: a status bar on a light blue band whose first two panes
// show their full text as a tooltip while the mouse is over them.
#pragma once

#include <wx/statusbr.h>

class CMyStatusBarCtrl : public wxStatusBar {
 public:
  // A bar of two panes, child of parent, with the window id given; the
  // tooltip shows firstTip until the mouse is over a pane with text.
  CMyStatusBarCtrl(wxWindow* parent, wxWindowID id, const wxString& firstTip = " ");

  // The pane text the tooltip shows for a point of the bar (pane 1 tested
  // first, then pane 0), leading white space removed; false for a point over
  // neither pane, where the tooltip keeps what it showed.
  bool TooltipTextAt(const wxPoint& point, wxString* text) const;

 private:
  void OnMouseMove(wxMouseEvent& event);
  wxString tool_;
};
