// FILETIME (100-ns units since 1601-01-01, the start of a 400-year cycle of
// the Gregorian calendar) to SYSTEMTIME and back.

#include "win/errors.h"
#include "win/system.h"

namespace {

// One FILETIME unit is 100 ns, so a second is 10^7 units and a day is 864 * 10^9.
constexpr uint64_t kUnitsPerSecond = 10000000;
constexpr uint64_t kUnitsPerDay = kUnitsPerSecond * 86400;
constexpr uint64_t kDaysPer400Years = 146097;
constexpr uint64_t kDaysPer100Years = 36524;
constexpr uint64_t kDaysPer4Years = 1461;

bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

BOOL FileTimeToSystemTime(CONST FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  // A set top bit would be a count of 2^63 units or more, which is refused here.
  if (lpFileTime == nullptr || lpSystemTime == nullptr || (lpFileTime->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t units = (static_cast<uint64_t>(lpFileTime->dwHighDateTime) << 32) | lpFileTime->dwLowDateTime;
  uint64_t days = units / kUnitsPerDay;
  uint64_t in_day = units % kUnitsPerDay;

  SYSTEMTIME t = {};
  // Day 0 gives (0 + 1) % 7 = 1, Monday, with Sunday counted as 0 as SYSTEMTIME counts it.
  t.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  // Whole 400-, 100-, 4- and 1-year spans; the last day of a leap span
  // belongs to its final year, hence the caps at 3.
  uint64_t cycles = days / kDaysPer400Years;
  days %= kDaysPer400Years;
  uint64_t centuries = days / kDaysPer100Years;
  // On the last day of a 400-year span, days is 146096, so centuries is 4 before the cap. With the
  // cap at 3, 36524 days remain, giving quads 24 and years 4, which is capped to 3. The result is
  // year 1601+300+96+3 = 2000, day 365, which is 2000-12-31.
  if (centuries == 4) centuries = 3;
  days -= centuries * kDaysPer100Years;
  uint64_t quads = days / kDaysPer4Years;
  days -= quads * kDaysPer4Years;
  uint64_t years = days / 365;
  if (years == 4) years = 3;
  days -= years * 365;
  unsigned year = static_cast<unsigned>(1601 + cycles * 400 + centuries * 100 + quads * 4 + years);
  unsigned month = 1;
  while (days >= DaysInMonth(year, month)) days -= DaysInMonth(year, month++);
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(days + 1);
  t.wHour = static_cast<WORD>(in_day / (kUnitsPerSecond * 3600));
  t.wMinute = static_cast<WORD>(in_day / (kUnitsPerSecond * 60) % 60);
  t.wSecond = static_cast<WORD>(in_day / kUnitsPerSecond % 60);
  // 10000 units make one millisecond; finer units are dropped, not rounded.
  t.wMilliseconds = static_cast<WORD>(in_day / 10000 % 1000);
  *lpSystemTime = t;
  return TRUE;
}

BOOL SystemTimeToFileTime(CONST SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  if (lpSystemTime == nullptr || lpFileTime == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SYSTEMTIME& t = *lpSystemTime;
  // wDayOfWeek is neither checked nor used; the weekday follows from the date alone.
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
      t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
      t.wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t years = t.wYear - 1601u;
  // Counts leap years in [1601, wYear). Because the span starts at 1601, years/4 lands on 1604,
  // 1608 and so on. For 2000-01-01, years is 399: 399*365 + 99 - 3 + 0 = 145731 days. The leap day
  // of wYear itself comes from DaysInMonth in the loop below.
  uint64_t days = years * 365 + years / 4 - years / 100 + years / 400;
  for (unsigned month = 1; month < t.wMonth; ++month) days += DaysInMonth(t.wYear, month);
  days += t.wDay - 1u;
  uint64_t units = days * kUnitsPerDay +
                   (t.wHour * 3600ull + t.wMinute * 60ull + t.wSecond) * kUnitsPerSecond +
                   t.wMilliseconds * 10000ull;
  // The largest valid date stays below 2^63, so the high half never has its top bit set and the
  // value converts back.
  lpFileTime->dwLowDateTime = static_cast<DWORD>(units);
  lpFileTime->dwHighDateTime = static_cast<DWORD>(units >> 32);
  return TRUE;
}
