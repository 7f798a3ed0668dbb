/*
 * Parses the number fields of schedule records with small scanners that mimic "%d" and fixed-width
 * "%lu" reads, and applies the stateless due rules on top of them. ScanNumber and ScanDigits feed
 * the interval, day-spacing and weekly or monthly tests, and CalendarDay turns a year and day of
 * year into a day count so two dates can be subtracted.
 */
#include "due_rules.h"

#include "calendar_day.h"
#include "schedule_record.h"

namespace {

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r'; }

// "%d" over the text: blanks, an optional sign, at least one digit.
bool ScanNumber(const std::u16string& text, long* number, size_t* end) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  bool negative = false;
  // The sign is consumed here, so a lone "-" or "+" fails at the digit check below.
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  if (at >= text.size() || !IsDigit(text[at])) return false;
  // Digits stop once the value reaches 100000000, so "1234567890" reads as 123456789 and the last
  // digit is left unread.
  long value = 0;
  while (at < text.size() && IsDigit(text[at]) && value < 100000000) value = value * 10 + (text[at++] - u'0');
  *number = negative ? -value : value;
  if (end != nullptr) *end = at;
  return true;
}

// "%0Nlu": up to `width` digits.
bool ScanDigits(const std::u16string& text, size_t* at, size_t width, unsigned long* number) {
  size_t start = *at;
  unsigned long value = 0;
  while (*at < text.size() && *at - start < width && IsDigit(text[*at])) value = value * 10 + (text[(*at)++] - u'0');
  if (*at == start) return false;
  *number = value;
  return true;
}

// Days from 1 January of year 0 to the day of the year `day` (from 0) of `year`.
long long CalendarDay(long year, long day) {
  long long days = 0;
  // Counts every year from 0, so the cost grows with the year.
  for (long y = 0; y < year; ++y) days += IsLeapYear(static_cast<int>(y)) ? 366 : 365;
  return days + day;
}

// "%02d %02d": hour and minute; false when either is missing.
bool ReadTime(const std::u16string& text, int* hour, int* minute) {
  long first = 0, second = 0;
  size_t end = 0;
  if (!ScanNumber(text.substr(0, 2), &first, &end)) return false;
  // The hour comes from the first two units and the minute from up to three units after them: "09
  // 30" gives 9 and " 30", that is 30.
  std::u16string rest = text.size() > 2 ? text.substr(2) : u"";
  if (!ScanNumber(rest.substr(0, std::min<size_t>(rest.size(), 3)), &second, nullptr)) return false;
  *hour = static_cast<int>(first);
  *minute = static_cast<int>(second);
  return true;
}

}  // namespace

bool TwoCharacterNumber(const std::u16string& text, int* number) {
  long value = 0;
  if (!ScanNumber(text.substr(0, 2), &value, nullptr)) return false;
  *number = static_cast<int>(value);
  return true;
}

bool LeadingNumber(const std::u16string& text, long* number) { return ScanNumber(text, number, nullptr); }

ULONGLONG IntervalMinutes(const ScheduleEntry& entry) {
  int number = 0;
  if (!TwoCharacterNumber(entry.Value(kValueADTime), &number) || number <= 0) return 0;
  // Example: "02" gives 120 minutes, "45" gives 45 and "00" gives 0.
  return number < 30 ? static_cast<ULONGLONG>(number) * 60 : static_cast<ULONGLONG>(number);
}

bool IsTooEarly(const std::u16string& doneDay, const std::u16string& spacing, const SYSTEMTIME& today) {
  unsigned long year = 0, day = 0, days = 0;
  size_t at = 0;
  if (!(ScanDigits(doneDay, &at, 4, &year) && at < doneDay.size() && doneDay[at++] == u'-' &&
        ScanDigits(doneDay, &at, 3, &day))) {
    // A partial parse may already have stored the year, so both parts are reset together.
    year = 0;
    day = 0;
  }
  at = 0;
  // An unreadable spacing leaves days at 0, so only a done day that lands after today then counts
  // as too early.
  ScanDigits(spacing, &at, 2, &days);
  long thisYear = today.wYear;
  if (static_cast<long>(year) > thisYear) return false;
  // Example: done "2023-360" and day d of 2024 give 365 + d - 360 = d + 5 days; with spacing "07"
  // the entry is too early while d + 5 < 7.
  long long elapsed = CalendarDay(thisYear, DayOfYear(today.wYear, today.wMonth, today.wDay)) - CalendarDay(static_cast<long>(year), static_cast<long>(day));
  return elapsed < static_cast<long long>(days);
}

INT32 IsWeekOrMonthDue(const ScheduleEntry& entry, const SYSTEMTIME& now) {
  const std::u16string everyWeek = entry.Value(kValueEveryWeek);
  // An empty EveryWeek rules out the monthly rule as well.
  if (everyWeek.empty()) return 0;
  long number = 0;
  int hour = 0, minute = 0;
  if (everyWeek == kSettingOn) {
    return LeadingNumber(entry.Value(kValueWeekDayN), &number) && number == now.wDayOfWeek &&
                   ReadTime(entry.Value(kValueWeekTime), &hour, &minute) && hour == now.wHour && minute == now.wMinute
               ? 1
               : 0;
  }
  return entry.Is(kValueEveryMonth, kSettingOn) && LeadingNumber(entry.Value(kValueMonthDay), &number) && number == now.wDay &&
                 ReadTime(entry.Value(kValueMonthTime), &hour, &minute) && hour == now.wHour && minute == now.wMinute
             ? 1
             : 0;
}
