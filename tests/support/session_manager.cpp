#include "session_manager.h"

#include <gtest/gtest.h>

namespace quarn_test {

std::vector<BYTE> MultiStringBytes(const std::vector<std::u16string>& entries) {
  std::u16string text;
  for (const std::u16string& entry : entries) text += entry + u'\0';
  text += u'\0';
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
  return std::vector<BYTE>(bytes, bytes + text.size() * 2);
}

void WriteSessionManagerList(const char16_t* name, const std::u16string& list) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                           static_cast<DWORD>(list.size() * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

std::u16string ReadSessionManagerList(const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return {};
  }
  char16_t value[512] = {};
  DWORD bytes = sizeof(value);
  DWORD type = 0;
  const LSTATUS status =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_MULTI_SZ) return {};
  return std::u16string(value, bytes / sizeof(char16_t));
}

}  // namespace quarn_test
