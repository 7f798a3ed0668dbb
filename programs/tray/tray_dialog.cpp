/*
 * Takes the tray window through its life. TryOpen retries the status record on openTimer_, then
 * hands over to the ticker, whose ticks ask the model whether to close. EndDialog is reached from
 * a close, a failed view, used-up tries or the destructor. It stops both timers, lets the model
 * remove the icon while the link is open, closes the link and leaves the event loop.
 */
#include "tray_dialog.h"

#include <wx/evtloop.h>

namespace {

constexpr int kIdTrayDialog = 102;
constexpr int kIdOpenTimer = 1;
constexpr int kTrayPeriodMs = 100;
// With the default 1000 ms period, the first try at once and 999 more on the timer wait about 999
// seconds before the program gives up.
constexpr int kOpenTries = 1000;

}  // namespace

CQuarnADTDlg::CQuarnADTDlg()
    : wxDialog(nullptr, kIdTrayDialog, wxString::FromUTF8("QuarnADT")),
      icon_(std::make_unique<CTrayIcon>([this] { return model_.OnContextMenu(); },
                                        [this] { model_.OnStop(); })),
      model_(link_, *icon_),
      openTimer_(this, kIdOpenTimer),
      triesLeft_(kOpenTries) {
  SetSize(ConvertDialogToPixels(wxSize(155, 46)));
  Bind(wxEVT_TIMER, &CQuarnADTDlg::OnOpenTimer, this, kIdOpenTimer);
  Bind(wxEVT_CLOSE_WINDOW, &CQuarnADTDlg::OnClose, this);
}

CQuarnADTDlg::~CQuarnADTDlg() {
  EndDialog();
  icon_->RemoveIcon();
}

bool CQuarnADTDlg::Show(bool) { return false; }

void CQuarnADTDlg::SetOpenTries(int tries, int periodMs) {
  triesLeft_ = tries;
  tryPeriodMs_ = periodMs;
}

void CQuarnADTDlg::OnInitDialog() { TryOpen(); }

void CQuarnADTDlg::RunUntilEnded() {
  // An end during OnInitDialog, such as a failed view, left no loop to exit, so none is started.
  if (ended_) return;
  wxGUIEventLoop loop;
  loop_ = &loop;
  loop.Run();
  loop_ = nullptr;
}

// Waiting for the service runs on the event loop rather than in a blocking
// loop, so that a WM_CLOSE (the schedules switched off meanwhile) ends the
// program while it waits.
void CQuarnADTDlg::TryOpen() {
  switch (link_.TryOpen()) {
    case StatusRecordLink::OpenStep::kOpen:
      openTimer_.Stop();
      ticker_.Start(kTrayPeriodMs, [this] { OnTrayTimer(); });
      return;
    case StatusRecordLink::OpenStep::kViewFailed: EndDialog(); return;
    case StatusRecordLink::OpenStep::kNoMapping:
    case StatusRecordLink::OpenStep::kNoMutex: break;
  }
  if (--triesLeft_ <= 0) {
    EndDialog();  // the service never came: the program ends silently
    return;
  }
  if (!openTimer_.IsRunning()) openTimer_.Start(tryPeriodMs_);
}

void CQuarnADTDlg::OnOpenTimer(wxTimerEvent&) { TryOpen(); }

void CQuarnADTDlg::OnTrayTimer() {
  if (model_.OnTick()) Close();
}

void CQuarnADTDlg::OnClose(wxCloseEvent&) { EndDialog(); }

void CQuarnADTDlg::EndDialog() {
  if (ended_) return;
  ended_ = true;
  openTimer_.Stop();
  ticker_.Stop();
  if (link_.open()) model_.OnDestroy();
  link_.Close();
  if (loop_ != nullptr) loop_->Exit();
}
