/*
 * Builds and splits settings keys of the form parent, backslash, name, where the parent tells the
 * schedule kind.
 */
#include "schedule_key.h"

#include "engine_strings.h"
#include "registry_names.h"

const WCHAR* ScheduleParentKey(ScheduleKind kind) {
  return kind == ScheduleKind::Automatic ? kSubkeyAutoDefrag : kSubkeyAutoBootDefrag;
}

std::u16string ScheduleKey(ScheduleKind kind, const std::u16string& name) {
  return std::u16string(ScheduleParentKey(kind)) + u"\\" + name;
}

ScheduleKind KindOfScheduleKey(const std::u16string& key) {
  // Without a backslash the whole key is compared. Any first part other than the automatic parent,
  // the empty one included, counts as boot-time.
  const std::u16string first = key.substr(0, key.find(u'\\'));
  return EqualsNoCase(first.c_str(), kSubkeyAutoDefrag) == 1 ? ScheduleKind::Automatic : ScheduleKind::BootTime;
}

std::u16string NameOfScheduleKey(const std::u16string& key) {
  const size_t slash = key.find(u'\\');
  // A key without a backslash gives an empty name.
  return slash == std::u16string::npos ? std::u16string() : key.substr(slash + 1);
}
