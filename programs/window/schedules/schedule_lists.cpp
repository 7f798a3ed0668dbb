/*
 * Builds the wizard's list items from two-digit numbers and unit words, and finds an item again by
 * the prefix of a stored text, so a saved ADTime or IdleTime selects its entry again.
 */
#include "schedule_lists.h"

#include <cstdio>

#include "engine_strings.h"
#include "schedule_record.h"

namespace {

std::u16string TwoDigits(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", number);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

// Position 0 is the half hour, so n hours land at position n: "05 Hours" is item 5.
std::vector<std::u16string> IntervalItems() {
  std::vector<std::u16string> items{TwoDigits(30) + u" " + kMinutesWord};
  for (int hours = 1; hours <= 24; ++hours) items.push_back(TwoDigits(hours) + u" " + kHoursWord);
  return items;
}

std::vector<std::u16string> IdleItems() {
  std::vector<std::u16string> items;
  for (int minutes = 5; minutes <= 30; minutes += 5) items.push_back(TwoDigits(minutes) + u" " + kMinutesWord);
  return items;
}

std::vector<std::u16string> NumberItems(int first, int last) {
  std::vector<std::u16string> items;
  for (int number = first; number <= last; ++number) items.push_back(TwoDigits(number));
  return items;
}

std::vector<std::u16string> WeekdayItems() {
  return {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
}

// Only a prefix is compared: "10" finds "10 Minutes" at position 1 of the idle list, and items
// shorter than the text never match.
int ItemStartingWith(const std::vector<std::u16string>& items, const std::u16string& text) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].size() < text.size()) continue;
    if (EqualsNoCase(items[i].substr(0, text.size()).c_str(), text.c_str()) == 1) return static_cast<int>(i);
  }
  return -1;
}

bool StoredValueTicks(const std::u16string& text, bool emptyTicks) {
  return SwitchIsOn(text, SwitchRule::kNotZero, emptyTicks);
}
