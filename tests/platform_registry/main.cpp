// The test program, which doubles as the child process of the cross-process
// tests: "--write-values PREFIX COUNT" writes COUNT values into one key of the
// machine named by QUARN_MACHINE and exits 0 when every write succeeded.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "windows.h"

namespace {

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Each write opens the key as the settings functions do: create or open,
// one value, close.
int WriteValues(const std::string& prefix, int count) {
  for (int i = 0; i < count; ++i) {
    HKEY key;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Shared", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
      std::fprintf(stderr, "writer %s: create failed with %d at %d\n", prefix.c_str(), static_cast<int>(status), i);
      return 1;
    }
    std::u16string name = Widen(prefix + std::to_string(i));
    DWORD data = static_cast<DWORD>(i);
    status = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), 4);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
      std::fprintf(stderr, "writer %s: set failed with %d at %d\n", prefix.c_str(), static_cast<int>(status), i);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-values") == 0) return WriteValues(argv[2], std::atoi(argv[3]));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
