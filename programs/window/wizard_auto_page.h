// SchDleAD: the wizard's page for an automatic schedule: its trigger with
// the trigger's details, its drives and its passes.
#pragma once

#include "wx_platform.h"

#include <string>

#include "auto_schedule.h"
#include "wizard_page.h"
#include "wizard_pass_column.h"

class ScheduleTimePicker;
class wxCheckBox;
class wxChoice;
class wxRadioButton;

enum AutoPageId : int {
  kIdAutoDrives = 1005,
  kIdAutoFillGaps = 1019,
  kIdAutoOptimizeDir = 1020,
  kIdAutoFreeSpace = 1021,
  kIdAutoOptimizeSystem = 1080,
  kIdAutoExcludeFiles = 1025,
  kIdAutoDeleteFiles = 1030,
  kIdAutoExcludeSize = 1026,
  kIdAutoSizeLow = 1070,
  kIdAutoSizeHigh = 1071,
  kIdAutoRegular = 1027,
  kIdAutoEveryStartup = 1013,
  kIdAutoRepeat = 1014,
  kIdAutoInterval = 1035,
  kIdAutoScreenSaver = 1058,
  kIdAutoScreenSaverSpacing = 1061,
  kIdAutoScreenSaverDays = 1046,
  kIdAutoIdle = 1059,
  kIdAutoIdleMinutes = 1036,
  kIdAutoIdleSpacing = 1062,
  kIdAutoIdleDays = 1047,
  kIdAutoEveryWeek = 1043,
  kIdAutoWeekday = 1042,
  kIdAutoWeekTime = 1028,
  kIdAutoEveryMonth = 1044,
  kIdAutoMonthDay = 1045,
  kIdAutoMonthTime = 1029,
  kIdAutoGroup = 1012,
};

class SchDleAD : public WizardPage {
 public:
  explicit SchDleAD(wxWindow* mainWindow, bool twelveHour);

  // Fills every control from the record or template at key (relative to the
  // settings key); the idle factor is the factor page's.
  void Load(const std::u16string& key);
  // The schedule as the controls hold it (factor left empty); with no drive
  // ticked every drive row is ticked and taken.
  AutoSchedule Schedule();
  bool IdleTriggerChosen() const;

 private:
  WizardPassColumn passes_;
  wxRadioButton* regular_;
  wxCheckBox* everyStartup_;
  wxCheckBox* repeat_;
  wxChoice* interval_;
  wxRadioButton* screenSaver_;
  wxCheckBox* screenSaverSpacing_;
  wxChoice* screenSaverDays_;
  wxRadioButton* idle_;
  wxChoice* idleMinutes_;
  wxCheckBox* idleSpacing_;
  wxChoice* idleDays_;
  wxRadioButton* everyWeek_;
  wxChoice* weekday_;
  ScheduleTimePicker* weekTime_;
  wxRadioButton* everyMonth_;
  wxChoice* monthDay_;
  ScheduleTimePicker* monthTime_;
};
