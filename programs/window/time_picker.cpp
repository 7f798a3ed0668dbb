/*
 * Builds a row of hour, minute and, on the 12-hour clock, AM/PM lists whose items are two-digit
 * numbers, so a list's position gives the value: minute item 7 is minute 7. Time and SetTime
 * convert between positions and a ClockTime.
 */
#include "time_picker.h"

#include <cstdio>

#include <wx/choice.h>

#include "clock_setting.h"
#include "screen_scaler.h"

namespace {

wxArrayString Numbers(int first, int last) {
  wxArrayString items;
  for (int number = first; number <= last; ++number) items.Add(wxString::Format("%02d", number));
  return items;
}

}  // namespace

ScheduleTimePicker::ScheduleTimePicker(wxWindow* parent, int id, const wxPoint& position, bool twelveHour)
    : wxPanel(parent, id, position), twelveHour_(twelveHour) {
  hour_ = new wxChoice(this, wxID_ANY, wxPoint(0, 0), wxDefaultSize,
                       twelveHour ? Numbers(1, 12) : Numbers(0, 23));
  // Placed after the hour list's best width plus a scaled 2-pixel gap; the panel's width grows to
  // the last list's right edge.
  minute_ = new wxChoice(this, wxID_ANY, wxPoint(hour_->GetBestSize().x + scaleX(2), 0), wxDefaultSize,
                         Numbers(0, 59));
  int width = minute_->GetPosition().x + minute_->GetBestSize().x;
  if (twelveHour) {
    wxArrayString halves;
    halves.Add("AM");
    halves.Add("PM");
    half_ = new wxChoice(this, wxID_ANY, wxPoint(width + scaleX(2), 0), wxDefaultSize, halves);
    width = half_->GetPosition().x + half_->GetBestSize().x;
  }
  SetSize(width, hour_->GetBestSize().y);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  SetTime({now.wHour, now.wMinute});
}

ClockTime ScheduleTimePicker::Time() const {
  // With nothing selected, GetSelection gives -1, which is clamped to position 0.
  const int hourItem = std::max(0, hour_->GetSelection());
  const int minute = std::max(0, minute_->GetSelection());
  if (!twelveHour_) return {hourItem, minute};
  // Position 2 with PM is 3 PM on the 12-hour clock, which HourOfDay turns into an hour of the
  // day.
  return {HourOfDay({hourItem + 1, half_->GetSelection() == 1}), minute};
}

void ScheduleTimePicker::SetTime(const ClockTime& time) {
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59) return;
  minute_->SetSelection(time.minute);
  if (!twelveHour_) {
    hour_->SetSelection(time.hour);
    return;
  }
  const TwelveHourClock clock = TwelveHourOf(time.hour);
  hour_->SetSelection(clock.hour - 1);
  half_->SetSelection(clock.pm ? 1 : 0);
}
