/*
 * Reads and writes REG_MULTI_SZ values of the Session Manager key under HKEY_LOCAL_MACHINE, either
 * as raw bytes or as UTF-16 units. The list variants only convert and then delegate to the byte
 * variants, which are the ones that touch the registry.
 */
#include "session_manager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quarn_test {

std::vector<BYTE> MultiStringBytes(const std::vector<std::u16string>& entries) {
  std::u16string text;
  for (const std::u16string& entry : entries) text += entry + u'\0';
  text += u'\0';
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
  // {"a", "bc"} gives a\0bc\0\0, which is 6 units and 12 bytes; no entries gives a lone NUL of 2
  // bytes.
  return std::vector<BYTE>(bytes, bytes + text.size() * 2);
}

void WriteSessionManagerBytes(const char16_t* name, const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  // On failure ASSERT returns from this function, so nothing is written through a null key.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, name, 0, REG_MULTI_SZ, data.data(),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void WriteSessionManagerList(const char16_t* name, const std::u16string& list) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(list.data());
  // No terminators are added, so a test can store a malformed list.
  WriteSessionManagerBytes(name, std::vector<BYTE>(bytes, bytes + list.size() * sizeof(char16_t)));
}

std::vector<BYTE> ReadSessionManagerBytes(const char16_t* name, DWORD* type) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return {};
  }
  std::vector<BYTE> data(65536);
  DWORD size = static_cast<DWORD>(data.size());
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, type, data.data(), &size);
  RegCloseKey(key);
  // A value larger than the 64 KiB buffer also fails here, and the result is empty.
  if (status != ERROR_SUCCESS) return {};
  data.resize(size);
  return data;
}

std::u16string ReadSessionManagerList(const char16_t* name) {
  DWORD type = 0;
  const std::vector<BYTE> data = ReadSessionManagerBytes(name, &type);
  if (type != REG_MULTI_SZ) return {};
  std::u16string list(data.size() / sizeof(char16_t), u'\0');
  if (!list.empty()) std::memcpy(list.data(), data.data(), list.size() * sizeof(char16_t));
  return list;
}

}  // namespace quarn_test
