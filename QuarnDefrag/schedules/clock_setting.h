// Which clock the user's locale shows times in.
#pragma once

// True when the locale's time-format setting reads "0" (the 12-hour clock);
// false for "1" and when the setting cannot be read.
bool LocaleUsesTwelveHourClock();
