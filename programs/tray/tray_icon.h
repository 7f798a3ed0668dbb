// The notification icon: a wxTaskBarIcon driven by the tray model, whose
// right-click menu holds "Stop" while a run is active. Without a
// notification area the calls succeed and nothing shows (GTK's status icon
// waits for a tray to appear).
#pragma once

#include <functional>
#include <string>

#include <wx/icon.h>
#include <wx/taskbar.h>

#include "tray_model.h"

class CTrayIcon : public wxTaskBarIcon, public TrayIconPort {
 public:
  // askMenu answers whether the menu is shown now; onStop runs for "Stop".
  CTrayIcon(std::function<bool()> askMenu, std::function<void()> onStop);

  bool Add(const std::u16string& tip) override;
  bool Modify(const std::u16string& tip) override;
  bool Remove() override;

  // The menu as a right click shows it, or nullptr between runs; wxWidgets
  // deletes it after use.
  wxMenu* CreatePopupMenu() override;
  // Shows the menu; it runs its own event loop until the menu closes, and
  // meanwhile the icon is not removed (Remove answers false).
  bool PopupMenu(wxMenu* menu) override;

 private:
  wxIcon icon_;
  std::u16string shownTip_;
  std::function<bool()> askMenu_;
  std::function<void()> onStop_;
  bool menuOpen_ = false;
};

// The program's icon: 16 x 16, drawn (the suite has no icon image).
wxIcon TrayProgramIcon();
