/*
 * Builds the hidden tray window, registers it for WM_CLOSE and runs its events until it ends.
 */
#include "tray_app.h"

#include "close_channel.h"
#include "tray_dialog.h"

bool CQuarnADTApp::OnInit() {
  CQuarnADTDlg window;
  window.OnInitDialog();
  WindowCloseChannel closeChannel(&window, kDialogWindowClass, u"QuarnADT");
  window.RunUntilEnded();
  return false;
}
