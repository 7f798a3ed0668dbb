// A machine folder of its own for each test: QUARN_MACHINE points at a fresh
// temporary folder, with a machine.ini of no drives, while the test runs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "windows.h"

class MachineTest : public testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(machine_.path() / "machine.ini") << "[drives]\n";
    setenv("QUARN_MACHINE", machine_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("QUARN_MACHINE"); }

  std::filesystem::path RegistryFile() const { return machine_.path() / "registry.sqlite"; }

  quarn_test::TempDir machine_{"quarn-registry"};
};

// The bytes of a REG_MULTI_SZ or REG_SZ text given with its NULs.
inline std::vector<BYTE> Utf16Bytes(const std::u16string& text) {
  std::vector<BYTE> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<BYTE>(unit & 0xFF));
    bytes.push_back(static_cast<BYTE>(unit >> 8));
  }
  return bytes;
}

// Reads a whole value through the API, or answers the error.
inline LSTATUS ReadValue(HKEY key, LPCWSTR name, DWORD* type, std::vector<BYTE>* data) {
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  if (status != ERROR_SUCCESS) return status;
  data->assign(size, 0);
  return RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
}
