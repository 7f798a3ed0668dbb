// One row of the Scheduler page's list: the texts of its five columns, as
// computed from a schedule record, and the two columns that tell the other
// operations what a row is (its type and status).
#pragma once

#include <functional>
#include <string>

#include "schedule_key.h"

inline constexpr const WCHAR kBootTimeType[] = u"Boot Time";
inline constexpr const WCHAR kEnabledStatus[] = u"Yes";
inline constexpr const WCHAR kDisabledStatus[] = u"No";

struct ScheduleRow {
  std::u16string name;
  std::u16string drives;
  std::u16string type;
  std::u16string time;
  std::u16string status;
};

// A record's value by name; "" when missing.
using RecordLookup = std::function<std::u16string(const WCHAR* value)>;

// The row of the record at key (relative to the settings key: the parent, a
// backslash and the name) whose values lookup gives; with twelveHour the
// clock texts end in " AM" or " PM". An automatic record that lacks an
// option the service needs before its drives shows an empty drives column.
ScheduleRow ScheduleRowOf(const std::u16string& key, const RecordLookup& lookup, bool twelveHour);

// The same for the record as stored (each value read with the default "").
ScheduleRow ReadScheduleRow(const std::u16string& key, bool twelveHour);

// The drives column of a Drives value: " (X:)" for the letters at positions
// 0, 3, 6 and so on.
std::u16string DrivesColumnText(const std::u16string& drives);

// The clock text of a "%d %d" time (hour, minute; a number that cannot be
// read counts as 0): "13:05", or "1:05 PM" on the 12-hour clock.
std::u16string ClockText(const std::u16string& time, bool twelveHour);

// True when a row's type column names a boot-time schedule (letters compared
// without case).
bool IsBootTimeRow(const std::u16string& type);
// True when a row's status column reads exactly "Yes".
bool IsEnabledRow(const std::u16string& status);
