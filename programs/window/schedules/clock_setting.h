// Which clock the user's locale shows times in.
#pragma once

// True when the locale's time-format setting reads "0" (the 12-hour clock);
// false for "1" and when the setting cannot be read.
bool LocaleUsesTwelveHourClock();

// An hour of the day on the 12-hour clock: 1 to 12 and AM or PM.
struct TwelveHourClock {
  int hour;
  bool pm;
};

// 0 is 12 AM, 12 is 12 PM, 13 is 1 PM.
TwelveHourClock TwelveHourOf(int hour);
// The hour of the day (0 to 23) of a 12-hour clock reading.
int HourOfDay(const TwelveHourClock& clock);
