/*
 * The Scheduler page: a list of stored schedules with buttons to add, change, delete, enable or
 * disable them and to add the recommended ones, plus a not-on-battery box. After each change to
 * the rows or to a stored record, ApplyAutomatic and ApplyBootTime pass every row's type and
 * status text to the schedule appliers, so the list's text is the state they act on. Add and
 * Change create a ScheduleWizard held in wizard_, at most one at a time, which hides the page's
 * controls while open and is deleted after its closing event through CloseWizard. OnSize lays out
 * the controls and the wizard's pages.
 */
#include "scheduler_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/statbox.h>

#include "clock_setting.h"
#include "control_ids.h"
#include "engine_strings.h"
#include "message_box.h"
#include "control_places.h"
#include "recommended_schedules.h"
#include "registry_names.h"
#include "schedule_names.h"
#include "schedule_apply.h"
#include "schedule_row.h"
#include "schedule_wizard.h"
#include "screen_scaler.h"
#include "settings.h"
#include "stored_schedules.h"
#include "wx_text.h"

namespace {

// Column indexes of the list, in the order InsertColumn makes them.
enum Column { kNameColumn, kDrivesColumn, kTypeColumn, kTimeColumn, kStatusColumn };

// Reads a value under the AutoDefrag subkey into a 1024-character buffer; an absent value reads as
// the empty text.
std::u16string ReadAutoDefrag(const WCHAR* value) {
  WCHAR text[1024];
  ReadSetting(kSubkeyAutoDefrag, value, text, 1024, u"");
  return text;
}

}  // namespace

CAutoDDialog::CAutoDDialog(wxWindow* parent, std::function<std::vector<std::u16string>()> listedDrives)
    : wxPanel(parent, 131), listedDrives_(std::move(listedDrives)) {
  group_ = new wxStaticBox(this, kIdSchedulerGroup, wxString());
  list_ = new wxListCtrl(this, kIdScheduleList, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxBORDER_SUNKEN);
  add_ = new wxButton(this, kIdScheduleAdd, wxString::FromUTF8("Add..."));
  recommended_ = new wxButton(this, kIdScheduleRecommended, wxString::FromUTF8("Recommended"));
  delete_ = new wxButton(this, kIdScheduleDelete, wxString::FromUTF8("Delete"));
  change_ = new wxButton(this, kIdScheduleChange, wxString::FromUTF8("Change..."));
  // Labelled Disable for now; the selected row's status sets the label later.
  enable_ = new wxButton(this, kIdScheduleEnable, wxString::FromUTF8("Disable"));
  noBattery_ = new wxCheckBox(this, kIdNoBatteryRun, wxString::FromUTF8("Not on battery"));
  // No row is selected yet, so the buttons that act on a selection start disabled until
  // OnScheduleItemChanged enables them.
  delete_->Disable();
  change_->Disable();
  enable_->Disable();

  // A header's text in the toolkit's font, with the header's padding on
  // both sides, may need more than its column's width.
  const char* titles[kScheduleColumns] = {"Name", "Drives", "Type", "When", "Enabled"};
  // A title 40 pixels wide needs 40 plus scaleX(24); ScheduleColumnWidths turns these needs into
  // the column widths.
  int needs[kScheduleColumns];
  for (int column = 0; column < kScheduleColumns; ++column)
    needs[column] = list_->GetTextExtent(wxString::FromUTF8(titles[column])).x + scaleX(24);
  int widths[kScheduleColumns];
  ScheduleColumnWidths(needs, ScreenScaler(), widths);
  for (int column = 0; column < kScheduleColumns; ++column)
    list_->InsertColumn(column, wxString::FromUTF8(titles[column]), wxLIST_FORMAT_LEFT, widths[column]);

  // Both selection and deselection update the buttons, so they follow the selection count.
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, &CAutoDDialog::OnScheduleItemChanged, this);
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, &CAutoDDialog::OnScheduleItemChanged, this);
  Bind(wxEVT_BUTTON, &CAutoDDialog::OnAdd, this, kIdScheduleAdd);
  Bind(wxEVT_BUTTON, &CAutoDDialog::OnChange, this, kIdScheduleChange);
  Bind(wxEVT_BUTTON, &CAutoDDialog::OnDelete, this, kIdScheduleDelete);
  Bind(wxEVT_BUTTON, &CAutoDDialog::OnEnableDisable, this, kIdScheduleEnable);
  Bind(wxEVT_BUTTON, &CAutoDDialog::OnRecommended, this, kIdScheduleRecommended);
  Bind(wxEVT_CHECKBOX, &CAutoDDialog::OnNoBatteryRun, this, kIdNoBatteryRun);
  Bind(wxEVT_SIZE, &CAutoDDialog::OnSize, this);
}

CAutoDDialog::~CAutoDDialog() = default;

// The list is loaded before the appliers run, as they read its rows.
void CAutoDDialog::OnInitDialog() {
  LoadScheduleList();
  ApplyAutomatic();
  ApplyBootTime();
  const std::u16string noBattery = ReadAutoDefrag(kValueNoBatteryRun);
  // The box is ticked only when the stored text equals kSettingOn; an absent value is then written
  // as off, so later reads find one.
  noBattery_->SetValue(noBattery == kSettingOn);
  if (noBattery.empty()) WriteSetting(kSubkeyAutoDefrag, kValueNoBatteryRun, kSettingOff);
}

void CAutoDDialog::LoadScheduleList() {
  // AddScheduleRow inserts at row 0, so the rows end in the reverse of StoredScheduleKeys' order.
  for (const std::u16string& key : StoredScheduleKeys()) AddScheduleRow(key);
}

void CAutoDDialog::AddScheduleRow(const std::u16string& key) {
  const ScheduleRow row = ReadScheduleRow(key, LocaleUsesTwelveHourClock());
  // Each new row goes on top, which moves every older row's index down by one.
  list_->InsertItem(0, ToWx(row.name));
  list_->SetItem(0, kDrivesColumn, ToWx(row.drives));
  list_->SetItem(0, kTypeColumn, ToWx(row.type));
  list_->SetItem(0, kTimeColumn, ToWx(row.time));
  list_->SetItem(0, kStatusColumn, ToWx(row.status));
}

std::u16string CAutoDDialog::Column(long row, int column) const { return FromWx(list_->GetItemText(row, column)); }

// A row's kind is judged by its Type text: boot-time when IsBootTimeRow accepts it, automatic
// otherwise.
ScheduleKind CAutoDDialog::KindOfRow(long row) const {
  return IsBootTimeRow(Column(row, kTypeColumn)) ? ScheduleKind::BootTime : ScheduleKind::Automatic;
}

// Names compare ignoring case; the first row of the kind with that name wins, and -1 means none.
long CAutoDDialog::FindScheduleRow(ScheduleKind kind, const std::u16string& name) const {
  for (long row = 0; row < list_->GetItemCount(); ++row)
    if (KindOfRow(row) == kind && EqualsNoCase(Column(row, kNameColumn).c_str(), name.c_str()) == 1) return row;
  return -1;
}

void CAutoDDialog::DeleteScheduleRow(long row) {
  // A key that cannot be deleted still loses its row until the next start.
  DeleteScheduleRecord(KindOfRow(row), Column(row, kNameColumn));
  list_->DeleteItem(row);
}

// One entry per row in list order, holding only its type and status texts.
std::vector<ScheduleRowState> CAutoDDialog::RowStates() const {
  std::vector<ScheduleRowState> rows;
  for (long row = 0; row < list_->GetItemCount(); ++row)
    rows.push_back({Column(row, kTypeColumn), Column(row, kStatusColumn)});
  return rows;
}

void CAutoDDialog::ApplyAutomatic() { ApplyAutomaticSchedules(RowStates()); }

void CAutoDDialog::ApplyBootTime() { ApplyBootTimeSchedules(RowStates()); }

// -1 when no row is selected.
long CAutoDDialog::FirstSelectedRow() const { return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

// The buttons follow whether any row is selected; the label follows the row the event names,
// Disable when its status equals kEnabledStatus ignoring case.
void CAutoDDialog::OnScheduleItemChanged(wxListEvent& event) {
  const bool any = list_->GetSelectedItemCount() > 0;
  delete_->Enable(any);
  change_->Enable(any);
  enable_->Enable(any);
  const long row = event.GetIndex();
  // An index outside the list changes no label.
  if (row < 0 || row >= list_->GetItemCount()) return;
  const bool on = EqualsNoCase(Column(row, kStatusColumn).c_str(), kEnabledStatus) == 1;
  enable_->SetLabel(wxString::FromUTF8(on ? "Disable" : "Enable"));
}

void CAutoDDialog::OnEnableDisable(wxCommandEvent&) {
  // Only the first selected row is switched, even when several are selected.
  const long row = FirstSelectedRow();
  if (row < 0) return;
  const std::u16string key = ScheduleKey(KindOfRow(row), Column(row, kNameColumn));
  // The new state is the opposite of the row's status; the label, the stored Enabled value and the
  // status cell all take it.
  const bool switchOn = !IsEnabledRow(Column(row, kStatusColumn));
  enable_->SetLabel(wxString::FromUTF8(switchOn ? "Disable" : "Enable"));
  WriteSetting(key.c_str(), kValueEnabled, switchOn ? kSettingOn : kSettingOff);
  list_->SetItem(row, kStatusColumn, ToWx(switchOn ? kEnabledStatus : kDisabledStatus));
  // Only the kind of the switched row is applied again.
  if (KindOfRow(row) == ScheduleKind::Automatic) ApplyAutomatic();
  else ApplyBootTime();
}

void CAutoDDialog::OnDelete(wxCommandEvent&) {
  if (MessageBoxW(this, u"Delete the selected schedules?", u"Quarn Defrag", MB_YESNO) != IDYES) return;
  // Walking from the last row up keeps the indexes of the rows still to visit valid while
  // DeleteItem removes rows.
  for (long row = list_->GetItemCount() - 1; row >= 0; --row)
    if (list_->GetItemState(row, wxLIST_STATE_SELECTED) != 0) DeleteScheduleRow(row);
  // The deleted rows may be of either kind, so both kinds are applied.
  ApplyAutomatic();
  ApplyBootTime();
  // After the deletion no row may be selected, so the buttons are set again.
  const bool any = list_->GetSelectedItemCount() > 0;
  delete_->Enable(any);
  change_->Enable(any);
  enable_->Enable(any);
}

void CAutoDDialog::OnRecommended(wxCommandEvent&) {
  WriteRecommendedAutoSchedule();
  // The boot-time recommendation gets the drives listedDrives_ gives, or an empty list when no
  // callback was given.
  WriteRecommendedBootSchedule(listedDrives_ ? listedDrives_() : std::vector<std::u16string>());
  // A built-in schedule already listed is shown once, with its new values.
  for (const auto& [kind, name] : {std::pair{ScheduleKind::Automatic, kRecommendedAutoName},
                                   std::pair{ScheduleKind::BootTime, kRecommendedBootName}}) {
    // FindScheduleRow matches the kind and the name ignoring case; the fresh row is read from the
    // stored key and goes on top.
    const long old = FindScheduleRow(kind, name);
    if (old >= 0) list_->DeleteItem(old);
    AddScheduleRow(ScheduleKey(kind, name));
  }
  ApplyAutomatic();
  ApplyBootTime();
}

// Shows or hides every child of the page, the group box and buttons included; the wizard's pages
// belong to the main window and are not touched.
void CAutoDDialog::ShowContent(bool show) {
  for (wxWindow* child : GetChildren()) child->Show(show);
}

// The list stands for every child, as ShowContent switches them together.
bool CAutoDDialog::ContentShown() const { return list_->IsShown(); }

// The page sits in the tab control, whose parent is the main window; the wizard's pages are made
// on that window.
wxWindow* CAutoDDialog::MainWindow() const { return GetParent()->GetParent(); }

void CAutoDDialog::OnAdd(wxCommandEvent&) {
  // A second Add or Change while a wizard is open is ignored.
  if (wizard_) return;
  wizard_ = std::make_unique<ScheduleWizard>(MainWindow(), GetParent(), this);
  wizard_->StartNew();
}

void CAutoDDialog::OnChange(wxCommandEvent&) {
  const long row = FirstSelectedRow();
  // Change needs a selected row; without one nothing opens.
  if (wizard_ || row < 0) return;
  wizard_ = std::make_unique<ScheduleWizard>(MainWindow(), GetParent(), this);
  wizard_->StartChange(row);
}

void CAutoDDialog::CloseWizard() {
  // The wizard's own button handler is still running: delete it afterwards.
  ScheduleWizard* closing = wizard_.release();
  MainWindow()->CallAfter([closing] { delete closing; });
}

void CAutoDDialog::OnNoBatteryRun(wxCommandEvent&) {
  // The box's state is stored at each click, as kSettingOn or kSettingOff.
  WriteSetting(kSubkeyAutoDefrag, kValueNoBatteryRun, noBattery_->GetValue() ? kSettingOn : kSettingOff);
}

void CAutoDDialog::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  // The order has to match the one LayOutSchedulerPage gives layout.buttons.
  wxButton* buttons[kScheduleButtons] = {add_, recommended_, delete_, change_, enable_};
  SchedulerMeasures measures;
  for (int i = 0; i < kScheduleButtons; ++i) measures.buttons[i] = BestSize(buttons[i]);
  measures.noBattery = BestSize(noBattery_);
  // The layout is worked out from the client size and each control's best size, measured again at
  // each resize.
  const SchedulerLayout layout = LayOutSchedulerPage(size.x, size.y, measures, ScreenScaler());
  PlaceAt(group_, layout.group);
  PlaceAt(list_, layout.list);
  for (int i = 0; i < kScheduleButtons; ++i) PlaceAt(buttons[i], layout.buttons[i]);
  PlaceAt(noBattery_, layout.noBattery);
  // An open wizard's pages get the page's client width and its height less scaleY(5).
  if (wizard_) wizard_->Place(size.x, size.y - scaleY(5));
  // Skip lets the size event go on to other handlers.
  event.Skip();
}
