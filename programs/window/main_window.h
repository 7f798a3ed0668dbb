// CQuarnDefragDlg: the main window: the tabs of the Main, Additional
// operations, Scheduler and About pages, the status bar, the stored window position,
// and the size rules that reset the cluster map.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "wx_platform.h"

#include "map_reset_rules.h"

class CAboutDialog;
class DeviceChangeWatcher;
class CAddOpDialog;
class CAutoDDialog;
class CMainDialog;
class CMyStatic;
class CMyStatusBarCtrl;
class wxNotebook;

class CQuarnDefragDlg : public wxDialog {
 public:
  CQuarnDefragDlg();
  ~CQuarnDefragDlg() override;

  // Places the window from Position, fills the pages and the drive list,
  // starts the map's refresh timer. Call once, before showing the window.
  void OnInitDialog();

  CMainDialog* mainPage() const { return mainPage_; }
  CAddOpDialog* addOpPage() const { return addOpPage_; }
  CAutoDDialog* schedulerPage() const { return schedulerPage_; }
  CAboutDialog* aboutPage() const { return aboutPage_; }
  CMyStatusBarCtrl* statusBar() const { return statusBar_; }
  CMyStatic* helpIcon() const { return helpIcon_; }
  wxNotebook* tabs() const { return tabs_; }

  // The drives of the Main page's drive list, in row order ("C:").
  std::vector<std::u16string> ListedDrives() const;

  // A drive arrived or went (DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE):
  // the drive list is filled anew, also during a run. Other notices change
  // nothing.
  void OnDeviceChange(UINT notice);

  // While a run is active the window keeps its size: dragging its borders
  // and maximising do nothing, minimising and restoring from the taskbar
  // still work. Called by the Main page as it disables and enables its list.
  void KeepSizeDuringRun(bool running);

  // Shows the hooks' status texts and progress (window thread).
  void ShowStatus();

  // The one main window while it exists; nullptr before and after.
  static CQuarnDefragDlg* Current();

 private:
  void OnClose(wxCloseEvent& event);
  // F1 opens the help file; Enter closes nothing.
  void OnCharHook(wxKeyEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void PlaceChildren();

  wxNotebook* tabs_ = nullptr;
  CMainDialog* mainPage_ = nullptr;
  CAddOpDialog* addOpPage_ = nullptr;
  CAutoDDialog* schedulerPage_ = nullptr;
  CAboutDialog* aboutPage_ = nullptr;
  CMyStatusBarCtrl* statusBar_ = nullptr;
  CMyStatic* helpIcon_ = nullptr;
  std::unique_ptr<DeviceChangeWatcher> deviceChanges_;
  MapResetRules resetRules_;
  bool closing_ = false;
};

// Writes the window's normal position to Position ("%d %d").
void StoreWindowPosition(const wxPoint& position);
// The position stored in Position, or false when it is empty.
bool StoredWindowPosition(wxPoint* position);
// Where a window of size stored at stored opens: there while its title bar
// lies on a screen, else moved onto the nearest screen.
wxPoint OpeningPosition(const wxPoint& stored, const wxSize& size);
