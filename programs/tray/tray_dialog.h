// CQuarnADTDlg: the tray program's window, never shown. It waits for the
// service's status record, then follows it every 100 ms with the icon, and
// ends on WM_CLOSE (its close) or when the record says quitTray.
#pragma once

#include <memory>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "tray_icon.h"
#include "tray_model.h"
#include "status_record_link.h"
#include "tray_ticker.h"

class wxEventLoopBase;

class CQuarnADTDlg : public wxDialog {
 public:
  CQuarnADTDlg();
  ~CQuarnADTDlg() override;

  // Starts waiting for the record (the first try at once).
  void OnInitDialog();
  // Runs the window's events until it ends.
  void RunUntilEnded();

  bool ended() const { return ended_; }
  const TrayModel& model() const { return model_; }
  CTrayIcon& icon() { return *icon_; }
  // Gives the record this many tries, 1000 ms apart (tests shorten both).
  void SetOpenTries(int tries, int periodMs);

  // The window never becomes visible.
  bool Show(bool show = true) override;

 private:
  void OnOpenTimer(wxTimerEvent& event);
  void OnTrayTimer();
  void OnClose(wxCloseEvent& event);
  void TryOpen();
  void EndDialog();

  StatusRecordLink link_{FILE_MAP_WRITE};
  std::unique_ptr<CTrayIcon> icon_;
  TrayModel model_;
  wxTimer openTimer_;
  TrayTicker ticker_;
  int triesLeft_ = 1000;
  int tryPeriodMs_ = 1000;
  bool ended_ = false;
  wxEventLoopBase* loop_ = nullptr;
};
