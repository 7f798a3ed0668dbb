// The left column of the wizard's automatic and boot-time pages: the drive
// list, the passes, and the files skipped or deleted first, at the same
// places on both pages under each page's own control ids.
#pragma once

#include "wx_platform.h"

#include <string>

#include "schedule_choices.h"

class wxCheckBox;
class wxListCtrl;
class wxTextCtrl;
class wxWindow;

// The control ids of one page's column.
struct WizardPassIds {
  int drives, fillGaps, optimizeDir, freeSpace, optimizeSystem, excludeFiles, deleteFiles,
      excludeSize, sizeLow, sizeHigh;
};

class WizardPassColumn {
 public:
  // Makes the column's controls on the page; ticking the deletion list tells
  // what it will do before the schedule runs.
  WizardPassColumn(wxWindow* page, const WizardPassIds& ids);

  // Fills the drive list (the fixed drives only, or every drive the list
  // offers) and the other controls from the record or template at key.
  void Load(const std::u16string& key, bool fixedDrivesOnly);
  // Writes what the column holds into the choices; with no drive ticked
  // every drive row is ticked and taken.
  void Store(ScheduleChoices* choices);

 private:
  void TellOfDeletion();

  wxWindow* page_;
  wxListCtrl* drives_;
  wxCheckBox* fillGaps_;
  wxCheckBox* optimizeDir_;
  wxCheckBox* freeSpace_;
  wxCheckBox* optimizeSystem_;
  wxCheckBox* excludeFiles_;
  wxCheckBox* deleteFiles_;
  wxCheckBox* excludeSize_;
  wxTextCtrl* sizeLow_;
  wxTextCtrl* sizeHigh_;
};
