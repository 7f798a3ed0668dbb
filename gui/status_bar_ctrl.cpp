#include "status_bar_ctrl.h"

#include <wx/dc.h>

CMyStatusBarCtrl::CMyStatusBarCtrl(wxWindow* parent, wxWindowID id, const wxString& firstTip, StatusBand band)
    : wxStatusBar(parent, id, wxSTB_ELLIPSIZE_MIDDLE | wxFULL_REPAINT_ON_RESIZE), tool_(firstTip), band_(band) {
  // A text too long for its pane loses its middle: the pass's percent and
  // the moved file's name, at the ends, stay in sight.
  SetBackgroundStyle(wxBG_STYLE_ERASE);
  Bind(wxEVT_ERASE_BACKGROUND, &CMyStatusBarCtrl::OnEraseBackground, this);
  SetMinHeight(10);
  SetToolTip(tool_);
  Bind(wxEVT_MOTION, &CMyStatusBarCtrl::OnMouseMove, this);
  Bind(wxEVT_SYS_COLOUR_CHANGED, &CMyStatusBarCtrl::OnSysColourChanged, this);
  TakeStyle();
}

void CMyStatusBarCtrl::TakeStyle() {
  // Back to the toolkit's defaults first, so that a change of the desktop's
  // style is taken.
  SetFont(wxNullFont);
  SetForegroundColour(wxNullColour);
  SetBackgroundColour(wxNullColour);
  SetFont(GetFont());
  SetForegroundColour(GetForegroundColour());
  SetBackgroundColour(GetBackgroundColour());
  parentBackground_ = GetParent()->GetBackgroundColour();
}

void CMyStatusBarCtrl::OnSysColourChanged(wxSysColourChangedEvent& event) {
  TakeStyle();
  Refresh();
  event.Skip();
}

wxRect CMyStatusBarCtrl::BandRect(StatusBand band, const wxSize& bar) {
  return wxRect(0, band.top, band.width > 0 ? band.width : bar.x, 30);
}

void CMyStatusBarCtrl::OnEraseBackground(wxEraseEvent& event) {
  wxDC* dc = event.GetDC();
  if (dc == nullptr) return;
  const wxSize size = GetClientSize();
  dc->SetPen(*wxTRANSPARENT_PEN);
  dc->SetBrush(wxBrush(parentBackground_));
  dc->DrawRectangle(0, 0, size.x, size.y);
  dc->SetBrush(wxBrush(wxColour(191, 219, 255)));
  dc->DrawRectangle(BandRect(band_, size));
}

bool CMyStatusBarCtrl::TooltipTextAt(const wxPoint& point, wxString* text) const {
  for (int pane : {1, 0}) {
    if (pane >= GetFieldsCount()) continue;
    wxRect rect;
    if (!GetFieldRect(pane, rect) || !rect.Contains(point)) continue;
    *text = GetStatusText(pane);
    text->Trim(false);
    return true;
  }
  return false;
}

void CMyStatusBarCtrl::OnMouseMove(wxMouseEvent& event) {
  wxString pane;
  if (TooltipTextAt(event.GetPosition(), &pane)) {
    wxString tool = tool_;
    tool.Trim(false);
    if (pane != tool) {
      // An empty pane switches the tooltip off; the next pane with text brings it back.
      if (pane.empty()) {
        UnsetToolTip();
      } else {
        tool_ = pane;
        SetToolTip(tool_);
      }
    }
  }
  event.Skip();
}
