/*
 * Converts between the bytes of a REG_MULTI_SZ value and a vector of UTF-16 strings, and picks out
 * the boot-time program's one-shot entries.
 */
#include "boot_execute_list.h"

#include "engine_strings.h"

std::vector<std::u16string> SplitMultiString(const std::vector<BYTE>& data) {
  std::vector<std::u16string> strings;
  std::u16string current;
  const size_t units = data.size() / sizeof(WCHAR);
  for (size_t i = 0; i < units; ++i) {
    // Units are read little-endian; an odd last byte is dropped.
    const WCHAR unit = static_cast<WCHAR>(data[2 * i] | (data[2 * i + 1] << 8));
    if (unit != 0) {
      current.push_back(unit);
      continue;
    }
    // An empty string ends the list: the bytes of "a\0\0b\0" give only {"a"}.
    if (current.empty()) return strings;
    strings.push_back(current);
    current.clear();
  }
  if (!current.empty()) strings.push_back(current);
  return strings;
}

std::vector<BYTE> JoinMultiString(const std::vector<std::u16string>& strings) {
  std::vector<BYTE> data;
  auto put = [&data](WCHAR unit) {
    data.push_back(static_cast<BYTE>(unit & 0xFF));
    data.push_back(static_cast<BYTE>(unit >> 8));
  };
  for (const std::u16string& text : strings) {
    for (const WCHAR unit : text) put(unit);
    put(0);
  }
  // With no strings, two zero units (four bytes) are written, which is the form of an empty list.
  if (strings.empty()) put(0);
  put(0);
  return data;
}

// One-shot means kBootTimeEntry as a case-insensitive prefix, followed by nothing or a space, and
// not equal to kStandingBootEntry.
bool IsOneShotBootEntry(const std::u16string& entry) {
  const std::u16string program(kBootTimeEntry);
  if (entry.size() < program.size()) return false;
  if (EqualsNoCase(entry.substr(0, program.size()).c_str(), program.c_str()) == 0) return false;
  if (entry.size() > program.size() && entry[program.size()] != u' ') return false;
  return EqualsNoCase(entry.c_str(), kStandingBootEntry) == 0;
}
