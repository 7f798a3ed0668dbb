/*
 * Reads schedule records from the registry subkeys under the AutoDefrag key into name-to-text maps
 * and writes single text values back. ReadScheduleEntries enumerates the subkeys and calls
 * ReadScheduleEntry for each, which opens the key for reading and fills the map through
 * ReadValues; Value then applies the fixed buffer capacity when a value is looked up.
 */
#include "schedule_entry.h"

#include "registry_names.h"

namespace {

// The name of each value and its stored text; values that are not texts are
// left out, and so is a value whose name is too long to be one of a record's.
void ReadValues(HKEY key, ScheduleEntry* entry) {
  WCHAR name[256];
  for (DWORD index = 0;; ++index) {
    DWORD nameChars = 256, type = 0, bytes = 0;
    LSTATUS status = RegEnumValueW(key, index, name, &nameChars, nullptr, &type, nullptr, &bytes);
    // ERROR_MORE_DATA here means the value's name did not fit in 256 units; that value is passed
    // over and enumeration goes on.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    if (type != REG_SZ) continue;
    // One extra unit leaves room for a terminator the stored bytes may lack.
    std::u16string text(bytes / sizeof(WCHAR) + 1, u'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(WCHAR));
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
      continue;
    text.resize(size / sizeof(WCHAR));
    // The stored terminator is dropped so the map holds the text alone; an odd byte count is
    // rounded down by the division above.
    if (!text.empty() && text.back() == u'\0') text.pop_back();
    entry->values[std::u16string(name, nameChars)] = text;
  }
}

}  // namespace

std::u16string ScheduleEntry::Value(const std::u16string& value, size_t capacity) const {
  auto found = values.find(value);
  // Example: with the default capacity 1024, a 1023-unit text is returned and a 1024-unit text
  // reads as empty.
  if (found == values.end() || found->second.size() + 1 > capacity) return {};
  // An embedded null ends the text, as a read into a C buffer would.
  return found->second.substr(0, found->second.find(u'\0'));
}

std::u16string AutoDefragKeyPath() { return std::u16string(kSettingsKey) + kSubkeyAutoDefrag; }

bool ReadScheduleEntry(const std::u16string& name, ScheduleEntry* entry) {
  HKEY key = nullptr;
  std::u16string path = AutoDefragKeyPath() + u"\\" + name;
  if (name.empty() || RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  entry->name = name;
  entry->values.clear();
  ReadValues(key, entry);
  RegCloseKey(key);
  return true;
}

std::vector<ScheduleEntry> ReadScheduleEntries() {
  std::vector<ScheduleEntry> entries;
  HKEY parent = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, AutoDefragKeyPath().c_str(), 0, KEY_READ, &parent) != ERROR_SUCCESS)
    return entries;
  WCHAR name[1024];
  for (DWORD index = 0;; ++index) {
    DWORD chars = 1024;
    LSTATUS status = RegEnumKeyExW(parent, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // a name no record can have: passed over
    if (status != ERROR_SUCCESS) break;
    ScheduleEntry entry;
    if (ReadScheduleEntry(std::u16string(name, chars), &entry)) entries.push_back(entry);
  }
  RegCloseKey(parent);
  return entries;
}

INT32 WriteEntryValue(const std::u16string& name, const WCHAR* value, const std::u16string& text) {
  HKEY key = nullptr;
  std::u16string path = AutoDefragKeyPath() + u"\\" + name;
  if (name.empty() || RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return 0;
  LSTATUS status = RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? 1 : 0;
}
