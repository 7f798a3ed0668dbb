#include "tray_icon.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>

#include "wx_text.h"

wxIcon TrayProgramIcon() {
  wxBitmap bitmap(16, 16);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // A drive with its cells in order: blue blocks packed to the left.
    dc.SetPen(wxPen(wxColour(0, 0, 128)));
    dc.SetBrush(wxBrush(wxColour(0, 64, 200)));
    dc.DrawRectangle(1, 3, 14, 10);
    dc.SetBrush(wxBrush(wxColour(255, 255, 255)));
    dc.DrawRectangle(10, 5, 4, 6);
  }
  wxIcon icon;
  icon.CopyFromBitmap(bitmap);
  return icon;
}

CTrayIcon::CTrayIcon(std::function<bool()> askMenu, std::function<void()> onStop)
    : icon_(TrayProgramIcon()), askMenu_(std::move(askMenu)), onStop_(std::move(onStop)) {
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { onStop_(); }, kTrayStopCommand);
}

bool CTrayIcon::Add(const std::u16string& tip) {
  if (!SetIcon(icon_, ToWx(tip))) return false;
  shownTip_ = tip;
  return true;
}

bool CTrayIcon::Modify(const std::u16string& tip) {
  // Setting the same tip again every tick would only make the desktop redraw.
  if (tip == shownTip_) return true;
  if (!SetIcon(icon_, ToWx(tip))) return false;
  shownTip_ = tip;
  return true;
}

bool CTrayIcon::Remove() {
  // Removing the icon destroys the window the open menu belongs to, and the
  // menu's loop then never ends: the icon would stay and no close would be
  // served. The model tries again at the next tick after the menu closed.
  if (menuOpen_) return false;
  if (!IsIconInstalled()) return true;
  shownTip_.clear();
  return RemoveIcon();
}

wxMenu* CTrayIcon::CreatePopupMenu() {
  if (!askMenu_()) return nullptr;
  auto* menu = new wxMenu;
  menu->Append(kTrayStopCommand, ToWx(kTrayStopText));
  return menu;
}

bool CTrayIcon::PopupMenu(wxMenu* menu) {
  menuOpen_ = true;
  bool shown = wxTaskBarIcon::PopupMenu(menu);
  menuOpen_ = false;
  return shown;
}
