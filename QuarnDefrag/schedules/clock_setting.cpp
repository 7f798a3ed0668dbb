/*
 * Reads the user locale's time-format setting to tell the 12-hour clock from the 24-hour one.
 */
#include "clock_setting.h"

#include <windows.h>

bool LocaleUsesTwelveHourClock() {
  WCHAR setting[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, setting, 8) == 0) return false;
  return setting[0] == u'0' && setting[1] == 0;
}
