/*
 * Decides whether a schedule name is free by looking for its key under both parent keys, and
 * proposes a free default name.
 */
#include "schedule_names.h"

#include <string>

#include "engine_strings.h"
#include "schedule_key.h"
#include "settings.h"
#include "utf16_text.h"

namespace {

bool KeyExistsUnderEitherParent(const std::u16string& name) {
  return SettingsKeyExists(ScheduleKey(ScheduleKind::Automatic, name).c_str()) == 1 ||
         SettingsKeyExists(ScheduleKey(ScheduleKind::BootTime, name).c_str()) == 1;
}

}  // namespace

INT32 ScheduleNameTaken(const std::u16string& name) {
  // This is a substring test, so "my-recommended-schedule" is taken even when no key of that name
  // exists.
  if (FindSubstringNoCase(name.c_str(), u"Recommended-Schedule") != nullptr) return 1;
  // "AutoDefrag\" with nothing behind it opens the parent key itself.
  if (name.empty()) return 1;
  return KeyExistsUnderEitherParent(name) ? 1 : 0;
}

bool IsScheduleKeyName(const std::u16string& name) {
  return name.size() <= kMaxScheduleNameChars && name.find(u'\\') == std::u16string::npos;
}

std::u16string ProposedScheduleName() {
  // With Default-Name-1 and Default-Name-2 present, the answer is "Default-Name-3".
  for (int number = 1; number <= 20; ++number) {
    const std::u16string name = u"Default-Name-" + Utf16FromAscii(std::to_string(number));
    if (!KeyExistsUnderEitherParent(name)) return name;
  }
  return {};
}
