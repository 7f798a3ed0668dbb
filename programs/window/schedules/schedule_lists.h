// The items of the wizard's lists, whose texts are also the stored values
// (ADTime, IdleTime, the day lists, the weekday names), and the rules by
// which a stored value selects an item and ticks a box again.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

// The unit words after the two digits of ADTime and IdleTime.
inline constexpr const WCHAR kMinutesWord[] = u"Minutes";
inline constexpr const WCHAR kHoursWord[] = u"Hours";

// The interval list: "30 Minutes" first, then "01 Hours" to "24 Hours".
std::vector<std::u16string> IntervalItems();
// The idle list: "05 Minutes", "10 Minutes", ... "30 Minutes".
std::vector<std::u16string> IdleItems();
// Two-digit numbers from first to last: "01".."31".
std::vector<std::u16string> NumberItems(int first, int last);
// "Sunday" to "Saturday" at positions 0 to 6.
std::vector<std::u16string> WeekdayItems();

// The position of the first item that begins with text (letters compared
// without case, the whole list searched); -1 when none does.
int ItemStartingWith(const std::vector<std::u16string>& items, const std::u16string& text);

// A stored on/off value as a box shows it: ticked unless "0" or empty; with
// emptyTicks an empty value ticks the box too.
bool StoredValueTicks(const std::u16string& text, bool emptyTicks);
