/*
 * Checks a draft's name, creates its record key, then writes the draft's values into the record
 * and into the parent key as the template of its kind; each step runs only when the one before it
 * passed.
 */
#include "schedule_save.h"

#include "engine_strings.h"
#include "registry_names.h"
#include "schedule_names.h"

namespace {

// Creates the record's key with its empty default value. ERROR_SUCCESS, or
// the error of the create or of the write.
LSTATUS CreateRecordKey(const std::u16string& subkey) {
  const std::u16string path = std::u16string(kSettingsKey) + subkey;
  HKEY key = nullptr;
  LSTATUS status =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  // One UTF-16 NUL, two bytes, is the REG_SZ data of the unnamed default value.
  const WCHAR empty[1] = {0};
  status = RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(empty), sizeof empty);
  RegCloseKey(key);
  return status;
}

}  // namespace

ScheduleSaveResult SaveSchedule(const ScheduleDraft& draft, const std::u16string* changing) {
  if (!IsScheduleKeyName(draft.name)) return ScheduleSaveResult::NameRefused;
  // A schedule being changed may keep its own name, in another letter case too, even though that
  // name's key exists.
  const bool keepsItsName = changing != nullptr && EqualsNoCase(draft.name.c_str(), changing->c_str()) == 1;
  if (ScheduleNameTaken(draft.name) == 1 && !keepsItsName) return ScheduleSaveResult::NameTaken;
  const std::u16string record = ScheduleKey(draft.kind, draft.name);
  // RegCreateKeyExW also opens a key that exists, so saving under a kept name reuses its record.
  if (CreateRecordKey(record) != ERROR_SUCCESS) return ScheduleSaveResult::CreateFailed;
  const std::u16string parent = ScheduleParentKey(draft.kind);
  if (draft.kind == ScheduleKind::Automatic) {
    SaveAutoSchedule(record, draft.automatic);
    SaveAutoSchedule(parent, draft.automatic);
  } else {
    SaveBootSchedule(record, draft.boot);
    SaveBootSchedule(parent, draft.boot);
  }
  return ScheduleSaveResult::Saved;
}
