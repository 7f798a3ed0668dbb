/*
 * Adds or removes one entry in the BootExecute multi-string. ApplyStandingBootEntry opens the
 * Session Manager key, ReadList fetches the data whole, and one of the two list functions builds
 * the new list; the value is written only when that function returned a list. An entry already
 * there, an entry already gone, or an unreadable value therefore leaves the registry untouched and
 * answers 0.
 */
#include "standing_boot_entry.h"

#include <string>

#include "boot_execute_list.h"
#include "engine_strings.h"
#include "registry_names.h"

namespace {

bool IsStandingEntry(const std::u16string& text) { return EqualsNoCase(text.c_str(), kStandingBootEntry) == 1; }

enum class ListRead { Read, Missing, Unreadable };

// BootExecute's data, read into a buffer of kBootExecuteBytes; a value that
// fills the buffer is taken as unreadable, since it may have been cut.
ListRead ReadList(HKEY key, std::vector<BYTE>* data) {
  // The buffer is zero-filled to the limit; a larger value answers ERROR_MORE_DATA and reads as
  // unreadable.
  data->assign(kBootExecuteBytes, 0);
  DWORD bytes = static_cast<DWORD>(data->size());
  const LSTATUS status = RegQueryValueExW(key, kValueBootExecute, nullptr, nullptr, data->data(), &bytes);
  if (status == ERROR_FILE_NOT_FOUND) return ListRead::Missing;
  if (status != ERROR_SUCCESS || bytes >= kBootExecuteBytes) return ListRead::Unreadable;
  data->resize(bytes);
  return ListRead::Read;
}

}  // namespace

std::optional<std::vector<BYTE>> ListWithStandingEntry(const std::vector<BYTE>& data) {
  std::vector<std::u16string> strings = SplitMultiString(data);
  for (const std::u16string& text : strings)
    if (IsStandingEntry(text)) return std::nullopt;
  strings.push_back(kStandingBootEntry);
  std::vector<BYTE> list = JoinMultiString(strings);
  // The size is checked only when adding, since removing never lengthens the list.
  if (list.size() > kBootExecuteBytes) return std::nullopt;
  return list;
}

std::optional<std::vector<BYTE>> ListWithoutStandingEntry(const std::vector<BYTE>& data) {
  std::vector<std::u16string> kept;
  bool removed = false;
  for (const std::u16string& text : SplitMultiString(data)) {
    if (IsStandingEntry(text)) removed = true;
    else kept.push_back(text);
  }
  if (!removed) return std::nullopt;
  if (kept.empty()) return std::vector<BYTE>{0, 0};
  return JoinMultiString(kept);
}

INT32 ApplyStandingBootEntry(bool present) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 0;
  std::vector<BYTE> data;
  const ListRead read = ReadList(key, &data);
  std::optional<std::vector<BYTE>> list;
  // The buffer still holds the zeros ReadList put in; clearing it makes a missing value an empty
  // list, so adding starts from no strings.
  if (read == ListRead::Missing) data.clear();
  if (read != ListRead::Unreadable)
    list = present ? ListWithStandingEntry(data) : ListWithoutStandingEntry(data);
  INT32 written = 0;
  if (list && RegSetValueExW(key, kValueBootExecute, 0, REG_MULTI_SZ, list->data(),
                             static_cast<DWORD>(list->size())) == ERROR_SUCCESS)
    written = 1;
  RegCloseKey(key);
  return written;
}
