// CQuarnFDDlg: the file window: a progress bar, the Cancel (later Report)
// button and a two-pane status bar. It stays hidden until the worker shows
// it for a run of paths; the worker reaches it only through the window
// channel and the view.
#pragma once

#include <string>
#include <vector>

#include "wx_platform.h"

#include <wx/dialog.h>
#include <wx/timer.h>

class CMyStatusBarCtrl;
class wxButton;
class wxEventLoopBase;
class wxGauge;

class CQuarnFDDlg : public wxDialog {
 public:
  // words: the command line the worker parses (words[0] is the program).
  explicit CQuarnFDDlg(std::vector<std::u16string> words);
  ~CQuarnFDDlg() override;

  // Creates the controls, shows the ready text, starts the marquee and the
  // worker. Call once.
  void OnInitDialog();
  // Runs the window thread's events until the dialog ends.
  void RunUntilEnded();
  bool Ended() const { return ended_; }

  // Esc, the close box, the window's closing: the job stops (-1), the dialog ends.
  void OnCancelCommand();
  // Draws what the view holds (window thread).
  void ShowView();
  // Shows or hides the window for the worker.
  void ShowForWorker(bool show);

  CMyStatusBarCtrl* statusBar() const { return statusBar_; }
  wxGauge* progress() const { return progress_; }
  wxButton* button() const { return button_; }
  bool MarqueeRunning() const { return marquee_.IsRunning(); }

  // The one file window while it exists; nullptr before and after.
  static CQuarnFDDlg* Current();

 private:
  // Widens the first status pane to text when it needs more than its place.
  void FitFirstPane(const wxString& text);
  void OnCancelReportButton(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnMarqueeStep(wxTimerEvent& event);
  void EndDialog();

  std::vector<std::u16string> words_;
  wxGauge* progress_ = nullptr;
  int firstPaneWidth_ = 0;
  wxButton* button_ = nullptr;
  CMyStatusBarCtrl* statusBar_ = nullptr;
  wxTimer marquee_;
  wxEventLoopBase* loop_ = nullptr;
  bool ended_ = false;
};
