// CMyStatusBarCtrl: a status bar on a light blue band whose first two panes
// show their full text as a tooltip while the mouse is over them.
#pragma once

#include <wx/statusbr.h>

// Where the light blue band lies on the bar: from (0, top), 30 pixels high,
// and width pixels wide, or as wide as the bar when width is 0.
struct StatusBand {
  int top = 2;
  int width = 0;
};
// The main window's band, and the file window's, which keeps its width
// whatever the window's size.
inline constexpr StatusBand kMainWindowBand{2, 0};
inline constexpr StatusBand kFileWindowBand{0, 780};

class CMyStatusBarCtrl : public wxStatusBar {
 public:
  // A bar of two panes, child of parent, with the window id given; the
  // tooltip shows firstTip until the mouse is over a pane with text.
  CMyStatusBarCtrl(wxWindow* parent, wxWindowID id, const wxString& firstTip = " ",
                   StatusBand band = kMainWindowBand);

  // The band's rectangle on a bar of that size.
  static wxRect BandRect(StatusBand band, const wxSize& bar);

  // The pane text the tooltip shows for a point of the bar (pane 1 tested
  // first, then pane 0), leading white space removed; false for a point over
  // neither pane, where the tooltip keeps what it showed.
  bool TooltipTextAt(const wxPoint& point, wxString* text) const;

 private:
  void OnMouseMove(wxMouseEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
  void OnSysColourChanged(wxSysColourChangedEvent& event);
  // Makes the toolkit's font and colours of the bar, and its parent's
  // background, the bar's own. Each paint asks for them several times and
  // the toolkit looks its defaults up in its style every time (a tenth of a
  // millisecond each, most of the window thread's time while a run changes
  // the texts many times a second); they are taken again when the desktop's
  // colours change.
  void TakeStyle();
  wxString tool_;
  StatusBand band_;
  wxColour parentBackground_;
};
