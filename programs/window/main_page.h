// CMainDialog: the Main page: the drive list, Analyse, Start and Stop, the
// low-priority and shut-down boxes, the progress bar and the sub-tab of the
// cluster map and the report. Analyse and Start hand the work to a worker.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include <wx/panel.h>
#include <wx/timer.h>

#include "worker.h"

class CAddOpDialog;
class CClusterMapDialog;
class CHyperlink;
class CReportDialog;
class wxButton;
class wxCheckBox;
class wxGauge;
class wxListCtrl;
class wxListEvent;
class wxNotebook;

class CMainDialog : public wxPanel {
 public:
  CMainDialog(wxWindow* parent, CAddOpDialog* addOp);
  ~CMainDialog() override;

  // Refills the drive list with the machine's drives and selects row 0.
  void FillDriveList();
  // True while a request's worker runs.
  bool WorkerRunning() const { return worker_.joinable(); }
  // Waits for the worker to end (the window is gone; its job was stopped).
  void JoinWorker();

  CClusterMapDialog* mapPage() const { return mapPage_; }
  CReportDialog* reportPage() const { return reportPage_; }
  wxListCtrl* driveList() const { return driveList_; }
  CHyperlink* shadowCopyLink() const { return shadowCopyLink_; }

  // The handlers of the page's buttons, also for tests that press them.
  void OnAnalyze(wxCommandEvent& event);
  void OnStart(wxCommandEvent& event);
  void OnStop(wxCommandEvent& event);
  // The boot-time button and its six menu commands (by command id).
  void OnBootTimeButton(wxCommandEvent& event);
  void OnBootTimeCommand(wxCommandEvent& event);
  // Switches the progress bar's marquee (and its 20 ms timer) on or off.
  void SetMarquee(bool on);

 private:
  // Places the row of boxes and buttons under the drive list by their texts.
  void LayOutButtonRow();
  void StartRequest(bool analyzeOnly);
  void SetRunControls(bool running);
  void RequestEnded(const RequestEnd& end);
  // The rows the first paint of the map gives stored maps, while it has not happened.
  void NoteRowsForStoredMaps();
  // The selected rows with their drives, in list order.
  std::vector<SelectedDrive> SelectedRows() const;
  // The drives of the selected rows, in list order.
  std::vector<std::u16string> SelectedDrives() const;
  void OnItemChanged(wxListEvent& event);
  void OnLowPriority(wxCommandEvent& event);
  void OnShutdownBox(wxCommandEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnSize(wxSizeEvent& event);
  void PlaceShadowCopyLink();

  CAddOpDialog* addOp_;
  wxListCtrl* driveList_;
  wxCheckBox* lowPriority_;
  wxCheckBox* shutdownWhenDone_;
  wxButton* analyze_;
  wxButton* start_;
  wxButton* bootTime_;
  wxButton* stop_;
  wxGauge* progress_;
  wxNotebook* subTab_;
  CClusterMapDialog* mapPage_;
  CReportDialog* reportPage_;
  CHyperlink* shadowCopyLink_;
  wxTimer marqueeTimer_;
  bool marquee_ = false;
  // While a request runs the sub-tab keeps its page. Its pages are the
  // toolkit's children of it, so disabling it would grey out the map's
  // legend as well: the user's page changes are refused instead.
  bool subTabLocked_ = false;
  std::u16string reportPath_;
  std::thread worker_;
};
