// One automatic schedule as the service reads it: the entry's name and the
// values of its record (every value a text; a missing value reads as empty).
// Records are read without creating anything: an entry deleted meanwhile is
// simply gone. A value is read into a buffer of a fixed size, as the main
// window reads it: one whose stored text does not fit reads as empty, never
// as a cut text, so that both programs see the same record.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

// The buffer a value is read into, in UTF-16 units with the terminator.
inline constexpr size_t kEntryValueChars = 1024;

struct ScheduleEntry {
  std::u16string name;
  // Each value's text as stored, without the terminator stored with it.
  std::map<std::u16string, std::u16string> values;

  // The value's text as read into a buffer of capacity units: up to its
  // first null; empty when it is missing or does not fit with a terminator.
  std::u16string Value(const std::u16string& value, size_t capacity = kEntryValueChars) const;
  // True when the value equals the text exactly.
  bool Is(const std::u16string& value, const std::u16string& text) const { return Value(value) == text; }
};

// The settings key's AutoDefrag subkey (relative to HKEY_LOCAL_MACHINE).
std::u16string AutoDefragKeyPath();

// Reads the entry of that name. False when its key does not exist (or
// cannot be read).
bool ReadScheduleEntry(const std::u16string& name, ScheduleEntry* entry);

// Every entry under AutoDefrag, in the registry's enumeration order; none
// when the key does not exist.
std::vector<ScheduleEntry> ReadScheduleEntries();

// Writes a text value into the entry's key when the key still exists (it is
// never created again). Answers 1 when written.
INT32 WriteEntryValue(const std::u16string& name, const WCHAR* value, const std::u16string& text);
