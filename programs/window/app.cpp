#include "app.h"

#include <wx/webview.h>

#include "close_channel.h"
#include "main_page.h"
#include "main_window.h"
#include "message_box.h"
#include "pre_run_check.h"
#include "run_state.h"
#include "skin_setup.h"

void CreateRunState() {
  RunState& run = TheRunState();
  run.cells = std::make_unique<MapCell[]>(kMapCellCapacity);
  run.ClearCells();
  run.canvas = std::make_unique<ClusterMapCanvas>(LoadMapTiles());
}

bool StartUpCheck() {
  const char16_t* message = nullptr;
  switch (CheckCanRun(0, 0)) {
    case kRunBatteryLow: message = u"The battery is low: Quarn Defrag cannot start."; break;
    case kRunOtherDefragRunning:
      message = u"Quarn Defrag is already running. Please try again later.";
      break;
    case kRunInstallationCorrupt:
      message = u"The installation of Quarn Defrag is damaged. Please install it again.";
      break;
    default: return true;
  }
  MessageBoxW(nullptr, message, u"Quarn Defrag", MB_ICONINFORMATION);
  return false;
}

void EnableBackupPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(nullptr, u"SeBackupPrivilege", &privileges.Privileges[0].Luid))
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  CloseHandle(token);
}

bool StartUpBeforeWindow() {
  // The skin first, so that the check's message box is skinned as the
  // window will be.
  ApplySkinStyle();
  if (!StartUpCheck()) return false;
  EnableBackupPrivilege();
  CreateRunState();
  return true;
}

bool CQuarnDefragApp::OnInit() {
  if (!StartUpBeforeWindow()) return false;
  {
    CQuarnDefragDlg window;
    window.OnInitDialog();
    // Other programs of the machine close it with WM_CLOSE, as the close box would.
    WindowCloseChannel closeChannel(&window, kDialogWindowClass, u"Quarn Defrag");
    window.ShowModal();
    // The window is gone; a request stopped by the close ends its engine
    // call before the program does, so that nothing is left half-moved.
    window.mainPage()->JoinWorker();
  }
  return false;
}
