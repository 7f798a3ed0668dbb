// CAutoDDialog: the Scheduler page: every automatic and boot-time schedule
// as one row, the wizard's start for a new or a changed schedule, Delete,
// Enable/Disable, the two recommended schedules and the no-battery setting.
// After every change the machine is brought into line with the list.
#pragma once

#include "wx_platform.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "schedule_key.h"

class ScheduleWizard;
struct ScheduleRowState;
class wxButton;
class wxCheckBox;
class wxListCtrl;
class wxListEvent;
class wxStaticBox;

class CAutoDDialog : public wxPanel {
 public:
  // listedDrives gives the drives of the Main page's drive list ("C:"), which
  // the recommended boot-time schedule runs on.
  CAutoDDialog(wxWindow* parent, std::function<std::vector<std::u16string>()> listedDrives);
  ~CAutoDDialog() override;

  // Lists the stored schedules, applies them, and reads NoBatteryRun (a
  // missing value is written as "0"). Call once, after the tabs exist.
  void OnInitDialog();

  // Every record as a row, boot-time schedules at the top.
  void LoadScheduleList();
  // The record at key ("AutoDefrag\<name>" or "AutoBTDefrag\<name>") as a
  // new top row.
  void AddScheduleRow(const std::u16string& key);
  // Deletes the row's record and the row, without asking.
  void DeleteScheduleRow(long row);
  // The row of the schedule of that kind and name (letters compared without
  // case); -1 when the list has none.
  long FindScheduleRow(ScheduleKind kind, const std::u16string& name) const;
  // The kind of a row, by its type column.
  ScheduleKind KindOfRow(long row) const;

  // Bring the service, the tray program and the boot-time entry into line
  // with the list's rows.
  void ApplyAutomatic();
  void ApplyBootTime();

  wxListCtrl* scheduleList() const { return list_; }
  // Hides or shows the page's controls while the wizard lies over it. The
  // page itself stays: hiding a tab's page would take its tab away too.
  void ShowContent(bool show);
  bool ContentShown() const;
  // The wizard, while it is open; nullptr otherwise.
  ScheduleWizard* wizard() const { return wizard_.get(); }
  // Ends the open wizard: it is deleted once the current event is done.
  void CloseWizard();

 private:
  void OnScheduleItemChanged(wxListEvent& event);
  void OnAdd(wxCommandEvent& event);
  void OnChange(wxCommandEvent& event);
  void OnDelete(wxCommandEvent& event);
  void OnEnableDisable(wxCommandEvent& event);
  void OnRecommended(wxCommandEvent& event);
  void OnNoBatteryRun(wxCommandEvent& event);
  void OnSize(wxSizeEvent& event);
  long FirstSelectedRow() const;
  std::vector<ScheduleRowState> RowStates() const;
  std::u16string Column(long row, int column) const;
  // The main window and its tab control, on which the wizard's pages lie.
  wxWindow* MainWindow() const;

  std::function<std::vector<std::u16string>()> listedDrives_;
  wxStaticBox* group_;
  wxListCtrl* list_;
  wxButton* add_;
  wxButton* recommended_;
  wxButton* delete_;
  wxButton* change_;
  wxButton* enable_;
  wxCheckBox* noBattery_;
  std::unique_ptr<ScheduleWizard> wizard_;
};
