// The parts of the due rules that need no state: the number fields of a
// schedule record, the day spacing of screen-saver and idle-time entries,
// the weekly and monthly rule, and the interval of a regular entry.
#pragma once

#include <windows.h>

#include <string>

#include "schedule_entry.h"

// The number the first two characters of the text give, read as "%d" reads
// a number (leading blanks, a sign, then digits); false when they hold none.
bool TwoCharacterNumber(const std::u16string& text, int* number);

// The number at the start of the text, read as "%d"; false when none.
bool LeadingNumber(const std::u16string& text, long* number);

// The interval of a regular entry in minutes: ADTime's two-character number,
// below 30 a count of hours, else of minutes; 0 (never due) when it is
// missing, unreadable, zero or negative.
ULONGLONG IntervalMinutes(const ScheduleEntry& entry);

// The day-spacing test: true when fewer than `spacing` ("%02lu") days have
// passed since `doneDay` ("%04lu-%03lu": the year and the day of the year
// counted from 0; a text that does not parse counts as year 0, day 0) until
// today. The days are counted on the calendar, years between included; a
// last run in a later year than today's is never too early.
bool IsTooEarly(const std::u16string& doneDay, const std::u16string& spacing, const SYSTEMTIME& today);

// The weekly rule (EveryWeek "1": WeekDayN is today's weekday and WeekTime
// "%02d %02d" is now's hour and minute) or, for any other non-empty
// EveryWeek, the monthly rule (EveryMonth "1", MonthDay and MonthTime).
// 1 when due, else 0; a missing value gives 0.
INT32 IsWeekOrMonthDue(const ScheduleEntry& entry, const SYSTEMTIME& now);
