// ScheduleTimePicker: the wizard's time picker: hour and minute lists, on
// the 12-hour clock ("hh:mm tt": 01 to 12 and AM/PM) or the 24-hour clock
// ("HH:mm"). It starts at the time at which it was created.
#pragma once

#include "wx_platform.h"

#include <wx/panel.h>

#include "schedule_value.h"

class wxChoice;

class ScheduleTimePicker : public wxPanel {
 public:
  ScheduleTimePicker(wxWindow* parent, int id, const wxPoint& position, bool twelveHour);

  ClockTime Time() const;
  // Hours above 23 and minutes above 59 are left as they were.
  void SetTime(const ClockTime& time);
  bool twelveHour() const { return twelveHour_; }

 private:
  bool twelveHour_;
  wxChoice* hour_;
  wxChoice* minute_;
  wxChoice* half_ = nullptr;  // AM/PM on the 12-hour clock
};
