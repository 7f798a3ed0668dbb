// The day of the year of a date, by the Gregorian rule, as the service's run
// dates and the boot-time program's local date count it.
#pragma once

// True for a leap year: every fourth year, but not a century year unless it
// is a fourth century year (2000 is one, 2100 is not).
bool IsLeapYear(int year);

// The day of the year counted from 0 (1 January is 0) of day (1 to 31) of
// month (1 to 12); a month out of range counts as January.
int DayOfYear(int year, int month, int day);
