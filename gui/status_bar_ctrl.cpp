#include "status_bar_ctrl.h"

CMyStatusBarCtrl::CMyStatusBarCtrl(wxWindow* parent, wxWindowID id, const wxString& firstTip)
    : wxStatusBar(parent, id, wxSTB_ELLIPSIZE_END | wxFULL_REPAINT_ON_RESIZE), tool_(firstTip) {
  SetBackgroundColour(wxColour(191, 219, 255));
  SetMinHeight(10);
  SetToolTip(tool_);
  Bind(wxEVT_MOTION, &CMyStatusBarCtrl::OnMouseMove, this);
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
