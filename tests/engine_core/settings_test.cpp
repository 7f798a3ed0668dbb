// The settings store over the machine's registry: defaults on every failure,
// keys created when opened, and no write past the caller's buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "registry_names.h"
#include "settings.h"
#include "test_machine.h"

namespace {

// The HKLM key the settings store works under; the tests read and write it directly to check what
// the store does.
const std::u16string kSettings = u"Software\\Quarn Software\\Quarn Defrag";

// Stores raw bytes as a value of HKLM\keyPath, bypassing the settings store.
void StoreRaw(const std::u16string& keyPath, const WCHAR* name, DWORD type, const void* data,
              DWORD bytes) {
  // RegCreateKeyExW creates any missing keys along the path, so values can be stored before the
  // store has opened anything.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The byte count is given explicitly so a test can store text without its terminator or with a
  // count that ends early.
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Opens read-only, so checking for a key never creates it.
bool KeyExists(HKEY root, const std::u16string& keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::u16string Read(const WCHAR* subkey, const WCHAR* name, DWORD capacity, const WCHAR* fallback) {
  // Capacity plus 8 units of '#': after the read, any unit past the capacity that is no longer '#'
  // shows a write beyond the buffer.
  std::u16string buffer(capacity + 8, u'#');
  ReadSetting(subkey, name, buffer.data(), capacity, fallback);
  for (DWORD i = capacity; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], u'#') << "written past the capacity at " << i;
  }
  // Building from c_str keeps only the text before the first null.
  return std::u16string(buffer.c_str());
}

TEST(Settings, WrittenTextReadsBack) {
  quarn_test::TestMachine machine;
  WriteSetting(u"AddOp", u"FillGaps", u"1");
  EXPECT_EQ(Read(u"AddOp", u"FillGaps", 1024, u"x"), u"1");
  DWORD type = 0;
  WCHAR data[8];
  DWORD bytes = sizeof(data);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kSettings + u"\\AddOp").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExW(key, u"FillGaps", nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // 4 bytes are two UTF-16 units: '1' and its terminator.
  EXPECT_EQ(bytes, 4u) << "the terminator is stored with the text";
}

TEST(Settings, EmptySubkeyAddressesTheSettingsKey) {
  quarn_test::TestMachine machine;
  // 8 bytes hold the three units of "Q:\" and the terminator; the empty subkey reads the settings
  // key itself.
  StoreRaw(kSettings, u"Path", REG_SZ, u"Q:\\", 8);
  EXPECT_EQ(Read(kSubkeyNone, kValueInstallPath, 32767, u""), u"Q:\\");
}

TEST(Settings, MissingValueReadsAsDefaultAndCreatesTheKey) {
  quarn_test::TestMachine machine;
  // The first check must not create the key, so the later answer of 1 comes from the read.
  EXPECT_EQ(SettingsKeyExists(u"AutoDefrag"), 0);
  EXPECT_EQ(Read(u"AutoDefrag", u"NoBatteryRun", 1024, u"dflt"), u"dflt");
  EXPECT_EQ(SettingsKeyExists(u"AutoDefrag"), 1) << "opening a key creates it";
}

TEST(Settings, KeyExistsCreatesNothing) {
  quarn_test::TestMachine machine;
  // Neither the subkey nor its parent AutoBTDefrag is created by the check.
  EXPECT_EQ(SettingsKeyExists(u"AutoBTDefrag\\Weekly"), 0);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kSettings + u"\\AutoBTDefrag"));
  WriteSetting(u"AutoBTDefrag\\Weekly", u"Drive", u"C:");
  EXPECT_EQ(SettingsKeyExists(u"AutoBTDefrag\\Weekly"), 1);
}

// Capacity 4: a text of 3 characters plus its terminator fits; a text of 4
// does not, with or without a stored terminator, and never spills over.
TEST(Settings, TextThatDoesNotFitReadsAsDefault) {
  quarn_test::TestMachine machine;
  // In units: "abc" plus terminator is 4; "abcd" plus terminator is 5; "abcd" without terminator
  // fills all 4; "ab" without terminator is 2 and leaves room for one; the empty value stores 0
  // bytes.
  StoreRaw(kSettings, u"Fits", REG_SZ, u"abc", 8);
  StoreRaw(kSettings, u"TooLong", REG_SZ, u"abcd", 10);
  StoreRaw(kSettings, u"FillsNoTerminator", REG_SZ, u"abcd", 8);
  StoreRaw(kSettings, u"ShortNoTerminator", REG_SZ, u"ab", 4);
  StoreRaw(kSettings, u"Empty", REG_SZ, u"", 0);
  EXPECT_EQ(Read(u"", u"Fits", 4, u"d"), u"abc");
  EXPECT_EQ(Read(u"", u"TooLong", 4, u"d"), u"d");
  EXPECT_EQ(Read(u"", u"FillsNoTerminator", 4, u"d"), u"d");
  EXPECT_EQ(Read(u"", u"ShortNoTerminator", 4, u"d"), u"ab");
  EXPECT_EQ(Read(u"", u"Empty", 4, u"d"), u"");
  // The default is also cut to 3 units plus a terminator when it does not fit.
  EXPECT_EQ(Read(u"", u"Missing", 4, u"a long default"), u"a l") << "the default is cut to the buffer";
}

TEST(Settings, UnusableMachineGivesDefaultsAndWritesNothing) {
  quarn_test::TestMachine machine;
  // Saved so the real machine can be put back before the test ends.
  std::string previous = std::getenv("QUARN_MACHINE");
  // Points the store at a folder that does not exist, so opening its registry fails.
  setenv("QUARN_MACHINE", (machine.dir() / "no-such-machine").c_str(), 1);
  WriteSetting(u"", u"Path", u"Q:\\");
  EXPECT_EQ(Read(u"", u"Path", 32767, u"fallback"), u"fallback");
  EXPECT_EQ(SettingsKeyExists(u""), 0);
  setenv("QUARN_MACHINE", previous.c_str(), 1);
  // After the machine is restored the value is still missing, so the write made while the store
  // had no machine never took effect.
  EXPECT_EQ(Read(u"", u"Path", 32767, u"fallback"), u"fallback");
}

TEST(Settings, KeyPathLongerThanItsBufferIsNotCut) {
  quarn_test::TestMachine machine;
  // The full key path, the settings key plus 1100 units, is too long for the store, so both the
  // write and the read fail and the read gives the default.
  std::u16string subkey(1100, u'k');
  WriteSetting(subkey.c_str(), u"V", u"1");
  EXPECT_EQ(Read(subkey.c_str(), u"V", 16, u"dflt"), u"dflt");
  // A path cut at the buffer's end would have named this key.
  std::u16string cut = (kSettings + u"\\" + subkey).substr(0, 1023);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, cut));
}

TEST(Settings, DeleteValueCreatesTheKeyAndToleratesAMissingValue) {
  quarn_test::TestMachine machine;
  const WCHAR* run = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  // The Run key does not exist yet: deleting a missing value still answers success and leaves the
  // key created.
  EXPECT_EQ(DeleteRegistryValue(HKEY_LOCAL_MACHINE, run, u"QuarnADT"), ERROR_SUCCESS);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, run));
  WriteMachineValue(run, u"QuarnADT", u"Q:\\QuarnADT.exe");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, run, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD bytes = 0;
  // With no data buffer the query reports only the size, enough to show the value exists.
  EXPECT_EQ(RegQueryValueExW(key, u"QuarnADT", nullptr, nullptr, nullptr, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(DeleteRegistryValue(HKEY_LOCAL_MACHINE, run, u"QuarnADT"), ERROR_SUCCESS);
  // The handle opened before the delete sees the value gone.
  EXPECT_EQ(RegQueryValueExW(key, u"QuarnADT", nullptr, nullptr, nullptr, &bytes),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST(Settings, ClassesRootValues) {
  quarn_test::TestMachine machine;
  const WCHAR* handler = u"*\\shellex\\ContextMenuHandlers\\QuarnDefrag";
  WCHAR buffer[64];
  // The empty name reads the key's default value; while the key is missing the fallback is copied
  // in.
  ReadClassesRootValue(handler, u"", buffer, 64, u"none");
  EXPECT_EQ(std::u16string(buffer), u"none");
  WriteClassesRootValue(handler, u"", u"{clsid}");
  ReadClassesRootValue(handler, u"", buffer, 64, u"none");
  EXPECT_EQ(std::u16string(buffer), u"{clsid}");
  // The handler path must not have been created as a key directly under HKLM.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, handler));
}

}  // namespace
