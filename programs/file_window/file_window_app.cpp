#include "file_window_app.h"

#include "close_channel.h"
#include "file_window_dialog.h"
#include "file_window_state.h"
#include "file_window_texts.h"
#include "message_box.h"
#include "pre_run_check.h"
#include "skin_setup.h"

bool FileWindowStartUpCheck() {
  const WCHAR* message = nullptr;
  switch (CheckCanRun(0, 0)) {
    case kRunBatteryLow: message = kBatteryLowMessage; break;
    case kRunOtherDefragRunning: message = kAlreadyRunningMessage; break;
    case kRunInstallationCorrupt: message = kInstallationCorruptMessage; break;
    default: return true;
  }
  MessageBoxW(nullptr, message, u"Quarn Defrag", MB_ICONINFORMATION);
  return false;
}

std::vector<std::u16string> ProcessCommandWords() {
  std::vector<std::u16string> words;
  INT32 count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (list == nullptr) return words;
  for (INT32 i = 0; i < count; ++i) words.emplace_back(list[i]);
  LocalFree(list);
  return words;
}

bool CQuarnFDApp::OnInit() {
  // The skin first, so that the check's message box is skinned as the
  // window will be.
  ApplySkinStyle();
  if (!FileWindowStartUpCheck()) return false;
  {
    CQuarnFDDlg window(ProcessCommandWords());
    window.OnInitDialog();
    // Other programs of the machine close it with WM_CLOSE, as the close box would.
    WindowCloseChannel closeChannel(&window, kDialogWindowClass, u"QuarnFD");
    window.RunUntilEnded();
    // The window is gone; a run it stopped gives up within one chunk of
    // moves, so that the program never ends in the middle of one.
    JoinFileDefragWorker();
  }
  return false;
}
