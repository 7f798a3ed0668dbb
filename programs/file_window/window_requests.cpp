/*
 * Each request runs its lambda on the window thread through Ask and looks the window up there.
 */
#include "file_window_dialog.h"

#include <string>

#include "window_requests.h"
#include "message_box.h"
#include "window_channel.h"

void ShowWorkerMessage(const WCHAR* text) {
  std::u16string message = text;
  // The text is copied into the lambda, so the caller's buffer need not outlive the request.
  MainWindowChannel().Ask([message] { MessageBoxW(nullptr, message.c_str(), u"Quarn Defrag", MB_OK); });
}

void ShowFileWindow(bool show) {
  MainWindowChannel().Ask([show] {
    if (CQuarnFDDlg* window = CQuarnFDDlg::Current()) window->ShowForWorker(show);
  });
}

void CloseFileWindow() {
  MainWindowChannel().Ask([] {
    if (CQuarnFDDlg* window = CQuarnFDDlg::Current()) window->OnCancelCommand();
  });
}
