#include "main_window.h"

#include <cstdio>

#include <gtk/gtk.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>

#include "about_page.h"
#include "addop_page.h"
#include "cluster_map_page.h"
#include "control_ids.h"
#include "device_change.h"
#include "help_file.h"
#include "help_icon.h"
#include "main_page.h"
#include "main_window_layout.h"
#include "minimised_paint.h"
#include "registry_names.h"
#include "run_state.h"
#include "scheduler_page.h"
#include "screen_scaler.h"
#include "settings.h"
#include "skin_icons.h"
#include "status_bar_ctrl.h"
#include "utf16_text.h"
#include "window_channel.h"
#include "window_placement.h"
#include "window_texts.h"
#include "wx_text.h"

namespace {

CQuarnDefragDlg* g_mainWindow = nullptr;

}  // namespace

void StoreWindowPosition(const wxPoint& position) {
  char text[64];
  std::snprintf(text, sizeof text, "%d %d", position.x, position.y);
  WriteSetting(kSubkeyNone, kValuePosition, Utf16FromAscii(text).c_str());
}

bool StoredWindowPosition(wxPoint* position) {
  WCHAR value[1024];
  ReadSetting(kSubkeyNone, kValuePosition, value, 1024, u"");
  if (value[0] == 0) return false;
  int x = 0, y = 0;
  // A missing number reads as 0.
  std::sscanf(Utf8FromUtf16(value).c_str(), "%d %d", &x, &y);
  *position = wxPoint(x, y);
  return true;
}

wxPoint OpeningPosition(const wxPoint& stored, const wxSize& size) {
  std::vector<ScreenRect> screens;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    const wxRect area = wxDisplay(i).GetClientArea();
    screens.push_back({area.x, area.y, area.width, area.height});
  }
  const ScreenRect place = PlaceOnScreens(stored.x, stored.y, size.x, size.y, screens);
  return wxPoint(place.x, place.y);
}

CQuarnDefragDlg::CQuarnDefragDlg()
    : wxDialog(nullptr, 102, wxString::FromUTF8("Quarn Defrag"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX) {
  g_mainWindow = this;
  MainWindowChannel().Attach(this);
  SetIcon(ProgramIcon());
}

CQuarnDefragDlg::~CQuarnDefragDlg() {
  MainWindowChannel().Attach(nullptr);
  g_mainWindow = nullptr;
}

CQuarnDefragDlg* CQuarnDefragDlg::Current() { return g_mainWindow; }

void CQuarnDefragDlg::OnInitDialog() {
  SetMinSize(wxSize(scaleX(880), scaleY(600)));
  wxPoint position;
  const wxSize size(scaleX(880), scaleY(600));
  GtkWindow* shell = GTK_WINDOW(GetHandle());
  if (StoredWindowPosition(&position)) {
    const wxPoint place = OpeningPosition(position, size);
    // wxSIZE_ALLOW_MINUS_ONE: a stored -1 is a place like any other.
    SetSize(wxRect(place, size), wxSIZE_ALLOW_MINUS_ONE);
    // The toolkit skips a move to the top left corner, where it believes a
    // window not yet shown already is; the window manager would then place
    // it itself.
    gtk_window_move(shell, place.x, place.y);
  } else {
    SetSize(size);
  }

  tabs_ = new wxNotebook(this, kIdMainTab);
  addOpPage_ = new CAddOpDialog(tabs_);
  mainPage_ = new CMainDialog(tabs_, addOpPage_);
  schedulerPage_ = new CAutoDDialog(tabs_, [this] { return ListedDrives(); });
  aboutPage_ = new CAboutDialog(tabs_);
  tabs_->AddPage(mainPage_, wxString::FromUTF8("Main"), true);
  tabs_->AddPage(addOpPage_, wxString::FromUTF8("Additional operations"));
  tabs_->AddPage(schedulerPage_, wxString::FromUTF8("Scheduler"));
  tabs_->AddPage(aboutPage_, wxString::FromUTF8("About"));

  // The help icon sits at the top right corner, above the tabs.
  helpIcon_ = new CMyStatic(this, wxRect(GetClientSize().x - scaleX(50), 0, scaleX(20), scaleY(20)));

  statusBar_ = new CMyStatusBarCtrl(this, kIdStatusBar);
  int width = GetClientSize().x;
  int widths[2] = {width / 4 + 5, -1};
  statusBar_->SetFieldsCount(2, widths);
  statusBar_->SetStatusText(ToWx(ReadyText()), 0);

  mainPage_->FillDriveList();
  mainPage_->mapPage()->StartRefreshTimer();
  addOpPage_->FillExclusionList();
  schedulerPage_->OnInitDialog();

  deviceChanges_ = std::make_unique<DeviceChangeWatcher>([this](UINT notice) { OnDeviceChange(notice); });
  Bind(wxEVT_CLOSE_WINDOW, &CQuarnDefragDlg::OnClose, this);
  Bind(wxEVT_SIZE, &CQuarnDefragDlg::OnSize, this);
  Bind(wxEVT_CHAR_HOOK, &CQuarnDefragDlg::OnCharHook, this);
  Bind(wxEVT_PAINT, &CQuarnDefragDlg::OnPaint, this);
  PlaceChildren();
  // The toolkit's native window is made now, at the size set above. Left to
  // the first Show, it would be made a pixel or two wide and mapped so,
  // before the size reaches it: a window manager then places the window as
  // if it were that small, centring its corner rather than the window (half
  // off the screen).
  gtk_widget_realize(GTK_WIDGET(shell));
}

std::vector<std::u16string> CQuarnDefragDlg::ListedDrives() const {
  std::vector<std::u16string> drives;
  const wxListCtrl* list = mainPage_->driveList();
  for (long row = 0; row < list->GetItemCount(); ++row) drives.push_back(DriveOfRowText(FromWx(list->GetItemText(row, 0))));
  return drives;
}

void CQuarnDefragDlg::PlaceChildren() {
  if (tabs_ == nullptr) return;
  const wxSize client = GetClientSize();
  const MainWindowLayout layout = PlaceMainWindowChildren(client.x, client.y, ScreenScaler());
  const auto place = [](wxWindow* child, const LayoutRect& rect) {
    child->SetSize(rect.x, rect.y, rect.width, rect.height);
  };
  place(tabs_, layout.tabs);
  place(statusBar_, layout.statusBar);
  int widths[2] = {layout.firstPaneWidth, -1};
  statusBar_->SetStatusWidths(2, widths);
  helpIcon_->Move(layout.helpIconX, 0);
  helpIcon_->Raise();
}

void CQuarnDefragDlg::OnSize(wxSizeEvent& event) {
  PlaceChildren();
  WindowSizeKind kind = IsIconized()   ? WindowSizeKind::Minimised
                        : IsMaximized() ? WindowSizeKind::Maximised
                                        : WindowSizeKind::Restored;
  // The reset redraws the empty grid only: the cells keep their shares, and
  // the accounting goes on with the new geometry.
  if (resetRules_.OnSizeNotification(kind) && TheRunState().canvas->IsSetUp())
    mainPage_->mapPage()->ResetForWindowSize(mainPage_->driveList()->GetItemCount());
  event.Skip();
}

void CQuarnDefragDlg::OnDeviceChange(UINT notice) {
  if (closing_ || (notice != DBT_DEVICEARRIVAL && notice != DBT_DEVICEREMOVECOMPLETE)) return;
  mainPage_->FillDriveList();
}

void CQuarnDefragDlg::KeepSizeDuringRun(bool running) {
  if (running) {
    // Fixed size hints make the window manager offer neither resizing nor
    // maximising.
    const wxSize size = GetSize();
    SetMinSize(size);
    SetMaxSize(size);
  } else {
    SetMaxSize(wxDefaultSize);
    SetMinSize(wxSize(scaleX(880), scaleY(600)));
  }
}

void CQuarnDefragDlg::OnCharHook(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_F1: OpenHelpFile(); return;
    // The cancel key ends the window as its close box does.
    case WXK_ESCAPE: Close(); return;
    default: event.Skip();
  }
}

void CQuarnDefragDlg::OnPaint(wxPaintEvent& event) {
  if (!PaintMinimisedIcon(this)) event.Skip();
}

void CQuarnDefragDlg::ShowStatus() {
  StatusView view = TheRunState().status.Take();
  statusBar_->SetStatusText(ToWx(view.pane0), 0);
  statusBar_->SetStatusText(ToWx(view.pane1), 1);
  mainPage_->SetMarquee(view.marquee);
  if (auto* gauge = static_cast<wxGauge*>(FindWindow(kIdProgress)); gauge != nullptr && !view.marquee)
    gauge->SetValue(std::min(100, std::max(0, view.progress)));
}

void CQuarnDefragDlg::OnClose(wxCloseEvent&) {
  if (closing_) return;
  closing_ = true;
  // A running request stops at once; its worker then touches no window.
  TheRunState().job.Stop(-1);
  MainWindowChannel().Attach(nullptr);
  mainPage_->mapPage()->StopRefreshTimer();
  deviceChanges_.reset();
  if (!IsIconized() && !IsMaximized()) StoreWindowPosition(GetPosition());
  if (IsModal()) EndModal(wxID_CANCEL);
  else Destroy();
}

void ShowStatusOnWindow() {
  if (CQuarnDefragDlg* window = CQuarnDefragDlg::Current()) window->ShowStatus();
}
