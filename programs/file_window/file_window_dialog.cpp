#include "file_window_dialog.h"

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>

#include "file_window_ids.h"
#include "file_window_state.h"
#include "file_window_status.h"
#include "file_window_texts.h"
#include "help_file.h"
#include "install_files.h"
#include "message_box.h"
#include "minimised_paint.h"
#include "screen_scaler.h"
#include "skin_icons.h"
#include "status_bar_ctrl.h"
#include "window_channel.h"
#include "wx_text.h"

namespace {

CQuarnFDDlg* g_fileWindow = nullptr;

// Dialog units of the window's template in pixels (1.5 across and 1.625
// down per unit at 96 DPI), scaled to the screen.
int UnitsX(int units) { return scaleX(units * 3 / 2); }
int UnitsY(int units) { return scaleY(units * 13 / 8); }

// What a freshly opened window shows.
StatusView OpeningView() {
  StatusView shown;
  shown.title = u"QuarnFD";
  shown.pane0 = FileWindowReadyText();
  shown.caption = kCancelCaption;
  shown.marquee = true;
  return shown;
}

}  // namespace

CQuarnFDDlg::CQuarnFDDlg(std::vector<std::u16string> words)
    : wxDialog(nullptr, kIdFileWindowDialog, wxString::FromUTF8("QuarnFD"), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      words_(std::move(words)),
      marquee_(this, kIdMarqueeTimer) {
  g_fileWindow = this;
  MainWindowChannel().Attach(this);
  SetIcon(ProgramIcon());
}

CQuarnFDDlg::~CQuarnFDDlg() {
  TheFileWindowStatus().SetRefresh(nullptr);
  MainWindowChannel().Attach(nullptr);
  g_fileWindow = nullptr;
}

CQuarnFDDlg* CQuarnFDDlg::Current() { return g_fileWindow; }

void CQuarnFDDlg::OnInitDialog() {
  SetClientSize(UnitsX(472), UnitsY(46));
  progress_ = new wxGauge(this, kIdFileProgress, 100, wxPoint(UnitsX(7), UnitsY(7)),
                          wxSize(UnitsX(389), UnitsY(15)), wxGA_HORIZONTAL | wxGA_SMOOTH);
  button_ = new wxButton(this, kIdCancelReport, ToWx(kCancelCaption), wxPoint(UnitsX(399), UnitsY(7)),
                         wxSize(UnitsX(66), UnitsY(16)));

  // The bar lies over the bottom of the window; its panes end at a quarter
  // of the width (plus 5) and at the right edge.
  statusBar_ = new CMyStatusBarCtrl(this, kIdFileStatusBar, wxString::FromUTF8("Ready1"), kFileWindowBand);
  const wxSize client = GetClientSize();
  const int barHeight = scaleY(24);
  statusBar_->SetSize(0, client.y - barHeight, client.x, barHeight);
  firstPaneWidth_ = client.x / 4 + 5;
  int widths[2] = {firstPaneWidth_, -1};
  statusBar_->SetFieldsCount(2, widths);

  Bind(wxEVT_BUTTON, &CQuarnFDDlg::OnCancelReportButton, this, kIdCancelReport);
  Bind(wxEVT_CHAR_HOOK, &CQuarnFDDlg::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &CQuarnFDDlg::OnClose, this);
  Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
    if (!PaintMinimisedIcon(this)) event.Skip();
  });
  Bind(wxEVT_TIMER, &CQuarnFDDlg::OnMarqueeStep, this, kIdMarqueeTimer);

  WindowStatus& view = TheFileWindowStatus();
  view.Reset(OpeningView());
  view.SetRefresh([] {
    MainWindowChannel().Post([] {
      if (CQuarnFDDlg* window = CQuarnFDDlg::Current()) window->ShowView();
    });
  });
  ShowView();
  StartFileDefragWorker(words_);
}

void CQuarnFDDlg::RunUntilEnded() {
  if (ended_) return;
  wxGUIEventLoop loop;
  loop_ = &loop;
  loop.Run();
  loop_ = nullptr;
}

void CQuarnFDDlg::ShowView() {
  if (ended_ || progress_ == nullptr) return;
  const StatusView shown = TheFileWindowStatus().Take();
  SetTitle(ToWx(shown.title));
  statusBar_->SetStatusText(ToWx(shown.pane0), 0);
  FitFirstPane(ToWx(shown.pane0));
  statusBar_->SetStatusText(ToWx(shown.pane1), 1);
  if (button_->GetLabel() != ToWx(shown.caption)) button_->SetLabel(ToWx(shown.caption));
  if (shown.marquee) {
    if (!marquee_.IsRunning()) marquee_.Start(kMarqueeStepMs);
  } else {
    marquee_.Stop();
    progress_->SetValue(std::min(100, std::max(0, shown.progress)));
  }
}

void CQuarnFDDlg::FitFirstPane(const wxString& text) {
  // The pane ends at a quarter of the width (plus 5), made for a narrower
  // font than the toolkit's: a longer pass line widens it, as far as the
  // window leaves room for the second pane.
  const int width = GetClientSize().x;
  const int need = statusBar_->GetTextExtent(text).x + scaleX(16);
  const int first = std::max(width / 4 + 5, std::min(need, width - scaleX(100)));
  if (first == firstPaneWidth_) return;
  firstPaneWidth_ = first;
  int widths[2] = {first, -1};
  statusBar_->SetStatusWidths(2, widths);
}

void CQuarnFDDlg::ShowForWorker(bool show) {
  if (ended_) return;
  if (show) {
    Show(true);
    Raise();
  } else {
    Hide();
  }
}

void CQuarnFDDlg::OnMarqueeStep(wxTimerEvent&) { progress_->Pulse(); }

void CQuarnFDDlg::OnCancelCommand() {
  StopCurrentJob(-1);
  EndDialog();
}

void CQuarnFDDlg::OnCancelReportButton(wxCommandEvent&) {
  if (FromWx(button_->GetLabel()) == kCancelCaption) {
    StopCurrentJob(1);
  } else if (!InstallFolder().empty()) {
    const std::u16string report = InstallFolderFile(u"QuarnDefrag.html");
    ShellExecuteW(nullptr, u"Open", report.c_str(), nullptr, nullptr, SW_SHOW);
  }
  EndDialog();
}

void CQuarnFDDlg::OnCharHook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_ESCAPE: OnCancelCommand(); return;
    case WXK_F1: OpenHelpFile(); return;
    // Enter does nothing: only the button and Esc end the window.
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: return;
    default: event.Skip();
  }
}

void CQuarnFDDlg::OnClose(wxCloseEvent&) { OnCancelCommand(); }

void CQuarnFDDlg::EndDialog() {
  if (ended_) return;
  ended_ = true;
  // From here on the worker's texts and requests are dropped, and a worker
  // waiting for the window goes on.
  TheFileWindowStatus().SetRefresh(nullptr);
  MainWindowChannel().Attach(nullptr);
  marquee_.Stop();
  Hide();
  if (loop_ != nullptr) loop_->Exit();
}
