// SchDleABD: the wizard's page for a boot-time schedule: its trigger, its
// fixed drives and its passes.
#pragma once

#include "wx_platform.h"

#include <string>

#include "boot_schedule.h"
#include "wizard_page.h"
#include "wizard_pass_column.h"

class wxChoice;
class wxRadioButton;

enum BootPageId : int {
  kIdBootDrives = 1006,
  kIdBootFillGaps = 1015,
  kIdBootOptimizeDir = 1016,
  kIdBootFreeSpace = 1017,
  kIdBootOptimizeSystem = 1018,
  kIdBootExcludeFiles = 1022,
  kIdBootDeleteFiles = 1024,
  kIdBootExcludeSize = 1023,
  kIdBootSizeLow = 1072,
  kIdBootSizeHigh = 1073,
  kIdBootEveryBoot = 1037,
  kIdBootEveryDay = 1039,
  kIdBootEveryWeek = 1038,
  kIdBootWeekday = 1036,
  kIdBootEveryMonth = 1040,
  kIdBootMonthDay = 1041,
  kIdBootGroup = 1026,
};

class SchDleABD : public WizardPage {
 public:
  explicit SchDleABD(wxWindow* mainWindow);

  // Fills every control from the record or template at key.
  void Load(const std::u16string& key);
  // The schedule as the controls hold it; with no drive ticked every drive
  // row is ticked and taken.
  BootSchedule Schedule();

 private:
  WizardPassColumn passes_;
  wxRadioButton* everyBoot_;
  wxRadioButton* everyDay_;
  wxRadioButton* everyWeek_;
  wxChoice* weekday_;
  wxRadioButton* everyMonth_;
  wxChoice* monthDay_;
};
