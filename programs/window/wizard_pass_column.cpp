/*
 * Builds one column of controls shared by the automatic and boot-time pages, under the ids each
 * page supplies. It moves the column's values between the stored settings and a ScheduleChoices.
 * Load ticks the pass boxes, fills the size range, and rebuilds and checks the drive list from the
 * record at key. Store reads them back, taking the size bounds as typed text and the drives as
 * text made from the ticked rows. Ticking the deletion box shows a notice about the deletion list.
 */
#include "wizard_pass_column.h"

#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "dialog_units.h"
#include "message_box.h"
#include "schedule_drive_list.h"
#include "schedule_lists.h"
#include "schedule_record.h"
#include "schedule_value.h"
#include "wizard_controls.h"
#include "wx_text.h"

WizardPassColumn::WizardPassColumn(wxWindow* page, const WizardPassIds& ids) : page_(page) {
  auto box = [page](int id, const char* text, int y) {
    return new wxCheckBox(page, id, wxString::FromUTF8(text), DluPoint(20, y));
  };
  // The check boxes sit at x 20, every 14 units from y 96. There is an extra 4-unit step before
  // the exclusion group and again before the size range.
  drives_ = new wxListCtrl(page, ids.drives, DluPoint(20, 20), DluSize(250, 70),
                           wxLC_REPORT | wxBORDER_SUNKEN);
  fillGaps_ = box(ids.fillGaps, "Fill the gaps between files", 96);
  optimizeDir_ = box(ids.optimizeDir, "Move the directories to the start of the disk", 110);
  freeSpace_ = box(ids.freeSpace, "Free the fast area behind the directories", 124);
  optimizeSystem_ = box(ids.optimizeSystem, "Intelligent system optimisation", 138);
  excludeFiles_ = box(ids.excludeFiles, "Skip the files of the exclusion list", 156);
  deleteFiles_ = box(ids.deleteFiles, "Delete the files of the deletion list first", 170);
  excludeSize_ = box(ids.excludeSize, "Skip files whose size in MB lies between", 188);
  // Both bounds accept digits only, and at most nine of them.
  sizeLow_ = new wxTextCtrl(page, ids.sizeLow, wxString(), DluPoint(30, 204), DluSize(45, 12), 0,
                            wxTextValidator(wxFILTER_DIGITS));
  sizeHigh_ = new wxTextCtrl(page, ids.sizeHigh, wxString(), DluPoint(85, 204), DluSize(45, 12),
                             0, wxTextValidator(wxFILTER_DIGITS));
  sizeLow_->SetMaxLength(9);
  sizeHigh_->SetMaxLength(9);
  // Bound on the page because the check box's command event travels up to its parent. SetValue in
  // Load raises no event, so loading a ticked record shows no notice.
  page->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { TellOfDeletion(); }, ids.deleteFiles);
}

void WizardPassColumn::Load(const std::u16string& key, bool fixedDrivesOnly) {
  auto value = [&key](const WCHAR* name) { return StoredValue(key, name); };
  auto tick = [&value](wxCheckBox* box, const WCHAR* name) {
    // Passing false means a missing value leaves the box unticked.
    box->SetValue(StoredValueTicks(value(name), false));
  };
  tick(fillGaps_, kValueFillGaps);
  tick(optimizeDir_, kValueOptimizeDir);
  tick(freeSpace_, kValueFreeSpace);
  tick(optimizeSystem_, kValueOptimizeSystem);
  tick(excludeFiles_, kValueExcludeFiles);
  tick(deleteFiles_, kValueDeleteFiles);
  tick(excludeSize_, kValueExcludeFilesSize);
  sizeLow_->ChangeValue(ToWx(value(kValueExcludeSizeLow)));
  sizeHigh_->ChangeValue(ToWx(value(kValueExcludeSizeHigh)));
  FillScheduleDriveList(drives_, fixedDrivesOnly);
  CheckScheduleDrives(drives_, key);
}

void WizardPassColumn::Store(ScheduleChoices* choices) {
  choices->passes.fillGaps = fillGaps_->GetValue();
  choices->passes.optimizeDir = optimizeDir_->GetValue();
  choices->passes.freeSpace = freeSpace_->GetValue();
  choices->passes.optimizeSystem = optimizeSystem_->GetValue();
  choices->excludeFiles = excludeFiles_->GetValue();
  choices->excludeFilesSize = excludeSize_->GetValue();
  choices->excludeSizeLow = FromWx(sizeLow_->GetValue());
  choices->excludeSizeHigh = FromWx(sizeHigh_->GetValue());
  choices->deleteFiles = deleteFiles_->GetValue();
  choices->drives = ScheduleDrivesText(TickedScheduleDrives(drives_));
}

void WizardPassColumn::TellOfDeletion() {
  // Unticking returns here, so the notice appears only when the box becomes ticked.
  if (!deleteFiles_->GetValue()) return;
  MessageBoxW(page_,
              u"Before this schedule runs, every file that matches an entry of the deletion list "
              u"will be deleted. The list as it stands at the time of the run counts, not as it "
              u"stands now.",
              u"Quarn Defrag", MB_ICONINFORMATION);
}
