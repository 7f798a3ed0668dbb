/*
 * The Main page lists the machine's fixed and removable drives, starts an analyse or defragment
 * request on a worker thread, and switches its controls between an idle and a running state.
 * StartRequest makes the job, publishes it in the run state, disables the controls and starts the
 * thread. It hands the thread RequestEnded as the requestEnded callback; RequestEnded joins the
 * thread, enables the controls again and shows the report and any notice. Stop asks the shared job
 * to stop, and the marquee timer pulses the gauge while marquee_ is set. The button row and the
 * shadow-copy link are placed in code, by text width and on each resize.
 */
#include "main_page.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>

#include "addop_page.h"
#include "cluster_map_page.h"
#include "control_ids.h"
#include "defrag_job.h"
#include "delete_warning.h"
#include "dialog_units.h"
#include "first_use_advice.h"
#include "hyperlink.h"
#include "html_report.h"
#include "main_window.h"
#include "message_box.h"
#include "pre_run_check.h"
#include "registry_names.h"
#include "report_page.h"
#include "run_state.h"
#include "settings.h"
#include "shutdown_dialog.h"
#include "resize_notice.h"
#include "file_open.h"
#include "window_texts.h"
#include "worker.h"
#include "wx_text.h"

CMainDialog::CMainDialog(wxWindow* parent, CAddOpDialog* addOp)
    : wxPanel(parent, wxID_ANY), addOp_(addOp), marqueeTimer_(this, 1) {
  // These dialog-unit places hold only until the first size event: OnSize sets the list, the gauge
  // and the sub-tab again from the client size.
  driveList_ = new wxListCtrl(this, kIdDriveList, DluPoint(19, 7), DluSize(431, 59),
                              wxLC_REPORT | wxBORDER_SUNKEN);
  const char* headers[] = {"Volume", "File system", "Capacity", "Free space"};
  for (int column = 0; column < 4; ++column)
    driveList_->InsertColumn(column, wxString::FromUTF8(headers[column]), wxLIST_FORMAT_LEFT, 185);
  lowPriority_ = new wxCheckBox(this, kIdLowPriority, wxString::FromUTF8("Low priority"),
                                DluPoint(19, 70), DluSize(78, 10));
  shutdownWhenDone_ = new wxCheckBox(this, kIdShutdownWhenDone,
                                     wxString::FromUTF8("Shut down when done"), DluPoint(97, 70),
                                     DluSize(113, 10));
  analyze_ = new wxButton(this, kIdAnalyze, wxString::FromUTF8("Analyze"), DluPoint(213, 68), DluSize(38, 14));
  start_ = new wxButton(this, kIdStart, wxString::FromUTF8("Start"), DluPoint(253, 68), DluSize(33, 15));
  bootTime_ = new wxButton(this, kIdBootTime, wxString::FromUTF8("Boot-time defragmentation"),
                           DluPoint(289, 68), DluSize(108, 14));
  stop_ = new wxButton(this, kIdStop, wxString::FromUTF8("Stop"), DluPoint(399, 68), DluSize(50, 14));
  // Stop stays off until SetRunControls(true) enables it for a running request.
  stop_->Disable();
  // This needs all six row controls, stop_ included, because it walks them in order and places
  // each after the one before.
  LayOutButtonRow();
  progress_ = new wxGauge(this, kIdProgress, 100, DluPoint(19, 87), DluSize(431, 14));
  subTab_ = new wxNotebook(this, kIdSubTab, DluPoint(19, 106), DluSize(524, 244));
  mapPage_ = new CClusterMapDialog(subTab_);
  reportPage_ = new CReportDialog(subTab_);
  subTab_->AddPage(mapPage_, wxString::FromUTF8("Cluster map"), true);
  subTab_->AddPage(reportPage_, wxString::FromUTF8("Last report"));
  // Placed again by the size handler.
  shadowCopyLink_ = new CHyperlink(this, u"vsshelp", wxString::FromUTF8("Shadow-copy safe?"),
                                   wxRect(scaleX(600), scaleY(115), scaleX(140), scaleY(15)));

  WCHAR value[1024];
  ReadSetting(kSubkeyAddOp, kValueLowPriority, value, 1024, u"");
  // A stored "on" ticks the box and runs the handler with an empty event, so the process priority
  // follows the setting at start-up; the handler writes the same value back.
  if (std::u16string(value) == kSettingOn) {
    lowPriority_->SetValue(true);
    wxCommandEvent tick;
    OnLowPriority(tick);
  }
  // The path buffer is the caller's to release with std::free, which does nothing on nullptr;
  // reportPath_ keeps a copy and stays empty when there is no path.
  WCHAR* report = ReportFilePath();
  if (report != nullptr) reportPath_ = report;
  std::free(report);

  Bind(wxEVT_BUTTON, &CMainDialog::OnAnalyze, this, kIdAnalyze);
  Bind(wxEVT_BUTTON, &CMainDialog::OnStart, this, kIdStart);
  Bind(wxEVT_BUTTON, &CMainDialog::OnStop, this, kIdStop);
  Bind(wxEVT_BUTTON, &CMainDialog::OnBootTimeButton, this, kIdBootTime);
  // This range binding sends every command id from kIdBootShutdown to kIdBootFullCheckRestart,
  // both included, to one handler.
  Bind(wxEVT_MENU, &CMainDialog::OnBootTimeCommand, this, kIdBootShutdown, kIdBootFullCheckRestart);
  Bind(wxEVT_CHECKBOX, &CMainDialog::OnLowPriority, this, kIdLowPriority);
  Bind(wxEVT_CHECKBOX, &CMainDialog::OnShutdownBox, this, kIdShutdownWhenDone);
  Bind(wxEVT_LIST_ITEM_SELECTED, &CMainDialog::OnItemChanged, this, kIdDriveList);
  Bind(wxEVT_LIST_ITEM_DESELECTED, &CMainDialog::OnItemChanged, this, kIdDriveList);
  Bind(wxEVT_TIMER, &CMainDialog::OnTimer, this);
  Bind(wxEVT_SIZE, &CMainDialog::OnSize, this);
  // Only the user's page changes raise this event: ChangeSelection, which the worker's
  // selectMapPage uses, sends no page-changing event, so the lock does not block it.
  subTab_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
    if (subTabLocked_) event.Veto();
    else event.Skip();
  });
  // The link's height is worked out from the shown page's y, which is known only after the
  // notebook has placed that page, so each page's resize places the link again.
  for (wxWindow* page : {static_cast<wxWindow*>(mapPage_), static_cast<wxWindow*>(reportPage_)})
    page->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
      PlaceShadowCopyLink();
      event.Skip();
    });
}

// Joining here means the std::thread is never destroyed while joinable, which would call
// std::terminate.
CMainDialog::~CMainDialog() { JoinWorker(); }

void CMainDialog::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

void CMainDialog::FillDriveList() {
  driveList_->DeleteAllItems();
  // Asked with no buffer, the call returns the length the list needs. The extra zeroed element
  // makes sure the list always ends in an empty string.
  DWORD needed = GetLogicalDriveStringsW(0, nullptr);
  std::vector<WCHAR> roots(needed + 1, 0);
  if (needed == 0 || GetLogicalDriveStringsW(needed, roots.data()) == 0) {
    // The stored-maps count is still noted on failure, as 0 rows.
    NoteRowsForStoredMaps();
    return;
  }
  long row = 0;
  // Each step skips a root and its terminating null; an empty string ends the walk. For example,
  // "C:\", "D:\", "" gives two roots.
  for (const WCHAR* root = roots.data(); *root != 0; root += std::u16string(root).size() + 1) {
    UINT type = GetDriveTypeW(root);
    // Drives of other types get no row, so row numbers count only the listed drives.
    if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) continue;
    WCHAR label[1024] = {0}, fileSystem[1024] = {0};
    // A root whose volume information cannot be read is skipped and takes no row number.
    if (!GetVolumeInformationW(root, label, 1024, nullptr, nullptr, nullptr, fileSystem, 1024)) continue;
    driveList_->InsertItem(row, ToWx(DriveRowText(label, root)));
    driveList_->SetItem(row, 1, ToWx(fileSystem));
    ULARGE_INTEGER total{}, free{};
    // When the sizes cannot be read, both columns show SizeText(0).
    if (!GetDiskFreeSpaceExW(root, nullptr, &total, &free)) total.QuadPart = free.QuadPart = 0;
    driveList_->SetItem(row, 2, ToWx(SizeText(total.QuadPart)));
    driveList_->SetItem(row, 3, ToWx(SizeText(free.QuadPart)));
    ++row;
  }
  if (row > 0) {
    driveList_->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    driveList_->SetFocus();
  }
  NoteRowsForStoredMaps();
}

void CMainDialog::NoteRowsForStoredMaps() {
  // Until the map canvas is set up, every refill updates the count; after set-up, refills leave it
  // as it is.
  if (!TheRunState().canvas->IsSetUp())
    TheRunState().driveRowsAtFirstPaint = static_cast<size_t>(driveList_->GetItemCount());
}

std::vector<SelectedDrive> CMainDialog::SelectedRows() const {
  std::vector<SelectedDrive> rows;
  for (long row = 0; row < driveList_->GetItemCount(); ++row)
    if (driveList_->GetItemState(row, wxLIST_STATE_SELECTED) != 0)
      rows.push_back({static_cast<size_t>(row), DriveOfRowText(FromWx(driveList_->GetItemText(row, 0)))});
  return rows;
}

void CMainDialog::OnAnalyze(wxCommandEvent&) { StartRequest(true); }

void CMainDialog::OnStart(wxCommandEvent&) {
  // Only Start shows the first-use advice; a result of -1 ends the press with nothing started.
  if (FirstUseAdvice() == -1) return;
  StartRequest(false);
}

void CMainDialog::StartRequest(bool analyzeOnly) {
  // One worker at a time; a second press while one runs does nothing.
  if (WorkerRunning() || !analyze_->IsEnabled()) return;
  if (driveList_->GetSelectedItemCount() == 0) {
    MessageBoxW(this, analyzeOnly ? u"Please select a drive to analyze." : u"Please select a drive to defragment.",
                u"Quarn Defrag", MB_ICONINFORMATION);
    return;
  }
  // With the delete list on, Cancel in the warning ends the request before any job is made.
  if (addOp_->DeleteListOn() && ShowDeleteWarning(this) == IDCANCEL) return;
  RequestOptions options;
  addOp_->ReadOptions(&options);
  options.analyzeOnly = analyzeOnly;
  options.lowPriority = lowPriority_->GetValue();
  // The job exists before Stop can be pressed, and the buttons are off
  // before the worker starts: a double click cannot start a second worker.
  auto* job = new DefragJob();
  InitJob(job, 1);
  // Publishing the job here lets OnStop and the main window's close reach it through the run
  // state.
  TheRunState().job.Set(job);
  SetRunControls(true);
  progress_->SetRange(100);
  progress_->SetValue(0);
  // Both marquees are switched on: ShowStatus sets the page's marquee from the status view, so a
  // page-only setting would be undone at the next status update.
  SetMarquee(true);
  TheRunState().status.SetMarquee(true);

  WorkerWindow window;
  window.selectMapPage = [this] { subTab_->ChangeSelection(0); };
  window.requestEnded = [this](const RequestEnd& end) { RequestEnded(end); };
  // SelectedRows is read now, on the window thread. WorkerRunning returned false above, so worker_
  // is not joinable and the move-assignment is allowed.
  worker_ = std::thread(AnalyzeDefragThread, job, options, SelectedRows(), window);
}

void CMainDialog::SetRunControls(bool running) {
  // The shut-down box is left out of this set, so it can still be changed during a run.
  for (wxWindow* control : {static_cast<wxWindow*>(driveList_), static_cast<wxWindow*>(analyze_),
                            static_cast<wxWindow*>(start_), static_cast<wxWindow*>(bootTime_),
                            static_cast<wxWindow*>(lowPriority_)})
    control->Enable(!running);
  subTabLocked_ = running;
  stop_->Enable(running);
  if (!running) {
    // This undoes the "Cancelling..." label set by OnStop. The label's width changes, so the row
    // is laid out again.
    stop_->SetLabel(wxString::FromUTF8("Stop"));
    LayOutButtonRow();
  }
  // Current is nullptr when there is no main window, and the size hints are then left alone.
  if (CQuarnDefragDlg* window = CQuarnDefragDlg::Current()) window->KeepSizeDuringRun(running);
}

void CMainDialog::RequestEnded(const RequestEnd& end) {
  // Joining first makes WorkerRunning false before the buttons come back, so the next press can
  // start a thread.
  JoinWorker();
  SetRunControls(false);
  TheRunState().status.SetMarquee(false);
  SetMarquee(false);
  progress_->SetValue(0);
  // The report page is shown before its view loads the new file, and the
  // load waits for the view's first drawing: a web view that comes into
  // sight waits for a picture from its page's process, which answers late
  // while it loads, and the window would hang meanwhile.
  if (end.showReport) subTab_->SetSelection(1);
  if (!end.report.empty()) reportPage_->NavigateOnceDrawn(end.report);
  const int refused = end.refused;
  // Only these two refusal codes show a message; any other value shows none.
  if (refused == kRunBatteryLow)
    MessageBoxW(nullptr, u"The battery is low: the run cannot continue.", u"Quarn Defrag", MB_ICONINFORMATION);
  if (refused == kRunOtherDefragRunning)
    MessageBoxW(nullptr, u"Quarn Defrag is already running. Please try again later.", u"Quarn Defrag",
                MB_ICONINFORMATION);
  // The shutdown countdown comes first; the resize notice is shown only when there is no
  // countdown.
  if (end.showCountdown) ShowShutdownCountdown(this);
  else if (end.showResizeNotice) ShowResizeNotice(this);
}

void CMainDialog::SetMarquee(bool on) {
  // Calling again with the current state does nothing, so the repeated calls from ShowStatus
  // neither restart the timer nor reset the gauge.
  if (on == marquee_) return;
  marquee_ = on;
  if (on) {
    progress_->Pulse();
    marqueeTimer_.Start(20);
  } else {
    marqueeTimer_.Stop();
    progress_->SetValue(0);
  }
}

void CMainDialog::OnStop(wxCommandEvent&) {
  // When Stop(1) returns false, the button keeps its label and stays enabled.
  if (!TheRunState().job.Stop(1)) return;
  stop_->SetLabel(wxString::FromUTF8("Cancelling..."));
  stop_->Disable();
  LayOutButtonRow();
}

// The toolkit's font is wider than the templates' dialog font: the row of
// boxes and buttons keeps its order and top edge, each as wide as its text.
void CMainDialog::LayOutButtonRow() {
  // Each control gets its best size and a gap of 6 scaled pixels. With widths 80 and 120 starting
  // at x0, the third control starts at x0 + 212.
  int x = DluX(19);
  for (wxWindow* control : {static_cast<wxWindow*>(lowPriority_), static_cast<wxWindow*>(shutdownWhenDone_),
                            static_cast<wxWindow*>(analyze_), static_cast<wxWindow*>(start_),
                            static_cast<wxWindow*>(bootTime_), static_cast<wxWindow*>(stop_)}) {
    wxSize best = control->GetBestSize();
    control->SetSize(x, DluY(68), best.x, best.y);
    x += best.x + scaleX(6);
  }
}

void CMainDialog::OnLowPriority(wxCommandEvent&) {
  bool on = lowPriority_->GetValue();
  WriteSetting(kSubkeyAddOp, kValueLowPriority, on ? kSettingOn : kSettingOff);
  // The priority class applies to the whole process, this window thread included.
  SetPriorityClass(GetCurrentProcess(), on ? IDLE_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS);
}

void CMainDialog::OnShutdownBox(wxCommandEvent&) {
  TheRunState().shutdownWhenDone = shutdownWhenDone_->GetValue();
}

void CMainDialog::OnTimer(wxTimerEvent&) {
  if (marquee_) progress_->Pulse();
}

void CMainDialog::OnItemChanged(wxListEvent& event) {
  long row = event.GetIndex();
  // While a request runs, only the report follows the selection.
  if (driveList_->IsEnabled()) TheRunState().canvas->LoadStoredMap(static_cast<int>(row));
  std::u16string drive = DriveOfRowText(FromWx(driveList_->GetItemText(row, 0)));
  // Only a result of 1 counts as reachable; any other result, or an empty path, shows the
  // not-found page.
  if (!reportPath_.empty() && IsPathAccessible(reportPath_.c_str()) == 1)
    reportPage_->Navigate(reportPath_, drive);
  else
    reportPage_->ShowNotFound();
  event.Skip();
}

void CMainDialog::PlaceShadowCopyLink() {
  // The row of buttons is wider in the toolkit's font than in the template
  // and reaches the link's place beside it: the link keeps its x in the free
  // right end of the sub-tab's header, centred on the tabs' height (the top
  // of the shown page, once the sub-tab has placed it).
  wxWindow* page = subTab_->GetCurrentPage();
  // The header height is held between 24 and 48 scaled pixels, and there is no page it is 24. At a
  // scale of 1, a header of 24 puts the link 4 pixels below the sub-tab's top, and 48 puts it 16
  // below.
  const int header = std::clamp(page != nullptr ? page->GetPosition().y : 0, scaleY(24), scaleY(48));
  const wxSize client = GetClientSize();
  // The left edge is 150 from the right, so the 140-wide link keeps a 10-pixel margin.
  shadowCopyLink_->SetSize(client.x - scaleX(150), subTab_->GetPosition().y + (header - scaleY(15)) / 2,
                           scaleX(140), scaleY(15));
  // The notebook is a sibling that overlaps the link, so the link is raised to stay on top of it.
  shadowCopyLink_->Raise();
}

void CMainDialog::OnSize(wxSizeEvent& event) {
  wxSize client = GetClientSize();
  // At a scale of 1 with an 880 by 600 client, the list is 840 wide at x 20, and the sub-tab is
  // 845 by 405 at y 175.
  driveList_->SetSize(scaleX(30) - scaleX(10), scaleY(10), client.x - scaleX(40), scaleY(95));
  progress_->SetSize(scaleX(28) - scaleX(10), scaleY(140), client.x - scaleX(39), scaleY(24));
  subTab_->SetSize(scaleX(25) - scaleX(10), scaleY(175), client.x - scaleX(35), client.y - scaleY(195));
  PlaceShadowCopyLink();
  event.Skip();
}
