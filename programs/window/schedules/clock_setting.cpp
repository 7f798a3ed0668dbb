/*
 * Reads the locale's clock setting and converts hours between 0 to 23 and the 12-hour dial.
 */
#include "clock_setting.h"

#include <windows.h>

bool LocaleUsesTwelveHourClock() {
  WCHAR setting[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, setting, 8) == 0) return false;
  // Only the exact one-character text "0" counts as the 12-hour clock.
  return setting[0] == u'0' && setting[1] == 0;
}

TwelveHourClock TwelveHourOf(int hour) {
  // 13 % 12 is 1, giving 1 PM. Both 0 and 12 give 0 on the dial, which is shown as 12.
  const int onDial = hour % 12;
  return {onDial == 0 ? 12 : onDial, hour >= 12};
}

// 12 AM gives 12 % 12 = 0, and 12 PM gives 0 + 12 = 12.
int HourOfDay(const TwelveHourClock& clock) { return clock.hour % 12 + (clock.pm ? 12 : 0); }
