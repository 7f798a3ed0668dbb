/*
 * Lists the record keys under both parent keys, automatic ones first, in the form ScheduleRowOf
 * and DeleteScheduleRecord take, and deletes one record by kind and name.
 */
#include "stored_schedules.h"

#include "registry_names.h"

namespace {

void AppendKeysOf(ScheduleKind kind, std::vector<std::u16string>* keys) {
  const std::u16string path = std::u16string(kSettingsKey) + ScheduleParentKey(kind) + u"\\";
  HKEY parent = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent,
                      nullptr) != ERROR_SUCCESS)
    return;
  // The buffer holds 1024 characters and the terminator; on success, chars is the name's length
  // without the terminator.
  WCHAR name[1025];
  for (DWORD index = 0;; ++index) {
    DWORD chars = 1025;
    LSTATUS status = RegEnumKeyExW(parent, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // a name no record can have: passed over
    // ERROR_NO_MORE_ITEMS after the last subkey, or any other error, ends the listing.
    if (status != ERROR_SUCCESS) break;
    keys->push_back(ScheduleKey(kind, std::u16string(name, chars)));
  }
  RegCloseKey(parent);
}

}  // namespace

std::vector<std::u16string> StoredScheduleKeys() {
  std::vector<std::u16string> keys;
  AppendKeysOf(ScheduleKind::Automatic, &keys);
  AppendKeysOf(ScheduleKind::BootTime, &keys);
  return keys;
}

LSTATUS DeleteScheduleRecord(ScheduleKind kind, const std::u16string& name) {
  // An empty name would be the parent key itself, with its template.
  if (name.empty()) return ERROR_INVALID_PARAMETER;
  // Only the record's own key is deleted; its parent and the template stay.
  const std::u16string path = std::u16string(kSettingsKey) + ScheduleKey(kind, name);
  return RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}
