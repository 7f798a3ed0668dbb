// The registry functions against a fresh machine: the answers Windows gives
// for missing keys and values, small buffers, enumeration, deletion and
// read-only handles, and values kept with their type and exact bytes.

#include <functional>

#include "machine_fixture.h"

namespace {

using namespace std::string_literals;

// The settings key, relative to HKEY_LOCAL_MACHINE, which SetUp makes afresh for each test.
const char16_t kSettings[] = u"Software\\Quarn Software\\Quarn Defrag";
// The value of GENERIC_READ, written out. The row that uses it checks that a generic right opens
// the key for queries.
const REGSAM kGenericRead = 0x80000000u;

class RegistryApiTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // One call makes all three levels that do not exist yet.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettings, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &settings_, nullptr),
              ERROR_SUCCESS);
    // Three characters and the NUL make 8 bytes, the size SmallBufferAnswersTheSizeNeeded expects.
    std::vector<BYTE> path = Utf16Bytes(u"Q:\\\0"s);
    ASSERT_EQ(RegSetValueExW(settings_, u"Path", 0, REG_SZ, path.data(), static_cast<DWORD>(path.size())),
              ERROR_SUCCESS);
    HKEY child;
    // AddOp now has a subkey, so RegDeleteKeyW on AddOp is refused until Deep is gone.
    ASSERT_EQ(RegCreateKeyExW(settings_, u"AddOp\\Deep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(child);
  }
  void TearDown() override {
    // The key is closed before MachineTest::TearDown unsets QUARN_MACHINE.
    RegCloseKey(settings_);
    MachineTest::TearDown();
  }

  // A failed open is recorded without stopping the test and gives nullptr, so later calls on that
  // handle fail on their own.
  HKEY Open(LPCWSTR path, REGSAM sam) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, sam, &key), ERROR_SUCCESS);
    return key;
  }

  HKEY settings_ = nullptr;
};

// One row of the table below: a label printed on failure, the call, which is given the open
// settings key, and the status it must answer.
struct ErrorCase {
  const char* what;
  std::function<LSTATUS(HKEY settings)> call;
  LSTATUS expected;
};

// Answers only the status of the open. The key is closed on success, so no row leaks a handle.
LSTATUS OpenAndClose(HKEY root, LPCWSTR path, REGSAM sam = KEY_READ) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(root, path, 0, sam, &key);
  if (status == ERROR_SUCCESS) RegCloseKey(key);
  return status;
}

// Runs call on a handle of the settings key opened with sam.
LSTATUS WithKey(REGSAM sam, const std::function<LSTATUS(HKEY)>& call) {
  // A fresh handle is opened, so the rights tested are those of sam and not the full access
  // settings_ holds. A failed open is returned without running call.
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettings, 0, sam, &key);
  if (status != ERROR_SUCCESS) return status;
  status = call(key);
  RegCloseKey(key);
  return status;
}

// The rows run in order on the same tree. Each row that makes a key deletes it again, so the rows
// after it and the checks at the end see the tree as SetUp made it.
TEST_F(RegistryApiTest, AnswersAsWindowsDoes) {
  const DWORD one = 1;
  const BYTE* data = reinterpret_cast<const BYTE*>(&one);
  const ErrorCase cases[] = {
      {"missing key", [](HKEY) { return OpenAndClose(HKEY_LOCAL_MACHINE, u"Software\\Nobody"); },
       ERROR_FILE_NOT_FOUND},
      {"missing middle level",
       [](HKEY) { return OpenAndClose(HKEY_LOCAL_MACHINE, u"Software\\Nobody\\Quarn Defrag"); },
       ERROR_FILE_NOT_FOUND},
      {"trailing backslash",
       [](HKEY) { return OpenAndClose(HKEY_LOCAL_MACHINE, u"Software\\Quarn Software\\Quarn Defrag\\"); },
       ERROR_SUCCESS},
      {"other case", [](HKEY) { return OpenAndClose(HKEY_LOCAL_MACHINE, u"SOFTWARE\\quarn software\\QUARN defrag"); },
       ERROR_SUCCESS},
      {"non-ASCII letters in other case",
       [](HKEY s) {
         HKEY child;
         // The name mixes a Latin ä with Cyrillic letters. Opening the upper-case spelling must
         // find it, so matching folds case beyond ASCII. The key is deleted whatever the open
         // answered.
         LSTATUS status = RegCreateKeyExW(s, u"\u00e4rger \u0444\u0430\u0439\u043b", 0, nullptr, 0, KEY_ALL_ACCESS,
                                          nullptr, &child, nullptr);
         if (status != ERROR_SUCCESS) return status;
         RegCloseKey(child);
         status = OpenAndClose(s, u"\u00c4RGER \u0424\u0410\u0419\u041b");
         RegDeleteKeyW(s, u"\u00e4rger \u0444\u0430\u0439\u043b");
         return status;
       },
       ERROR_SUCCESS},
      {"key name of 255 units",
       [](HKEY s) {
         // A name of 255 units is accepted. The status returned is the delete's, so both the
         // create and the delete must work.
         const std::u16string name(255, u'k');
         HKEY child;
         LSTATUS status =
             RegCreateKeyExW(s, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
         if (status != ERROR_SUCCESS) return status;
         RegCloseKey(child);
         return RegDeleteKeyW(s, name.c_str());
       },
       ERROR_SUCCESS},
      {"key name of 256 units is refused and nothing is made",
       [](HKEY s) {
         // The first level, Made, is fine, and only the second is too long. If the failed call
         // left Made behind, the row answers ERROR_ALREADY_EXISTS instead, so it fails even when
         // the status alone would match.
         const std::u16string path = u"Made\\" + std::u16string(256, u'k');
         HKEY child = nullptr;
         LSTATUS status =
             RegCreateKeyExW(s, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
         if (status == ERROR_SUCCESS) RegCloseKey(child);
         if (OpenAndClose(s, u"Made") != ERROR_FILE_NOT_FOUND) return static_cast<LSTATUS>(ERROR_ALREADY_EXISTS);
         return status;
       },
       ERROR_INVALID_PARAMETER},
      {"empty path is the key itself", [](HKEY s) { return OpenAndClose(s, u""); }, ERROR_SUCCESS},
      {"NULL path is the key itself", [](HKEY s) { return OpenAndClose(s, nullptr); }, ERROR_SUCCESS},
      {"leading backslash", [](HKEY) { return OpenAndClose(HKEY_LOCAL_MACHINE, u"\\Software"); },
       ERROR_BAD_PATHNAME},
      {"empty level", [](HKEY) { return OpenAndClose(HKEY_LOCAL_MACHINE, u"Software\\\\Quarn Software"); },
       ERROR_BAD_PATHNAME},
      {"other root does not hold it", [](HKEY) { return OpenAndClose(HKEY_CURRENT_USER, kSettings); },
       ERROR_FILE_NOT_FOUND},
      {"missing value",
       [](HKEY s) {
         DWORD size = 0;
         // There is no data buffer, only a size. Even a size question answers ERROR_FILE_NOT_FOUND
         // for a missing value.
         return RegQueryValueExW(s, u"Nothing", nullptr, nullptr, nullptr, &size);
       },
       ERROR_FILE_NOT_FOUND},
      {"missing default value",
       [](HKEY s) {
         DWORD size = 0;
         // A null name is the default value, which the settings key never gets.
         return RegQueryValueExW(s, nullptr, nullptr, nullptr, nullptr, &size);
       },
       ERROR_FILE_NOT_FOUND},
      {"value name in other case",
       [](HKEY s) {
         DWORD size = 0;
         // The value was stored as Path; value names match in any case.
         return RegQueryValueExW(s, u"PATH", nullptr, nullptr, nullptr, &size);
       },
       ERROR_SUCCESS},
      {"data without size", [](HKEY s) {
         BYTE buffer[16];
         // A buffer without a size pointer is refused rather than written.
         return RegQueryValueExW(s, u"Path", nullptr, nullptr, buffer, nullptr);
       },
       ERROR_INVALID_PARAMETER},
      {"delete missing value", [](HKEY s) { return RegDeleteValueW(s, u"Nothing"); }, ERROR_FILE_NOT_FOUND},
      {"enumerate keys past the end",
       [](HKEY s) {
         WCHAR name[64];
         DWORD size = 64;
         // The settings key has one subkey, AddOp, and one value, Path, so index 1 is past the end
         // of both lists.
         return RegEnumKeyExW(s, 1, name, &size, nullptr, nullptr, nullptr, nullptr);
       },
       ERROR_NO_MORE_ITEMS},
      {"enumerate values past the end",
       [](HKEY s) {
         WCHAR name[64];
         DWORD size = 64;
         return RegEnumValueW(s, 1, name, &size, nullptr, nullptr, nullptr, nullptr);
       },
       ERROR_NO_MORE_ITEMS},
      {"delete key with subkeys", [](HKEY s) { return RegDeleteKeyW(s, u"AddOp"); }, ERROR_ACCESS_DENIED},
      {"delete missing key", [](HKEY s) { return RegDeleteKeyW(s, u"Nobody"); }, ERROR_FILE_NOT_FOUND},
      {"delete a root", [](HKEY) { return RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""); }, ERROR_ACCESS_DENIED},
      {"set on a read-only handle",
       [data](HKEY) { return WithKey(KEY_READ, [data](HKEY k) { return RegSetValueExW(k, u"X", 0, REG_DWORD, data, 4); }); },
       ERROR_ACCESS_DENIED},
      {"delete value on a read-only handle",
       [](HKEY) { return WithKey(KEY_READ, [](HKEY k) { return RegDeleteValueW(k, u"Path"); }); },
       ERROR_ACCESS_DENIED},
      {"create subkey on a read-only handle",
       [](HKEY) {
         // Making a new subkey needs write rights on the parent, which KEY_READ lacks.
         return WithKey(KEY_READ, [](HKEY k) {
           HKEY child;
           return RegCreateKeyExW(k, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
         });
       },
       ERROR_ACCESS_DENIED},
      {"open existing subkey on a read-only handle",
       [](HKEY) {
         return WithKey(KEY_READ, [](HKEY k) {
           HKEY child;
           // A RegCreateKeyExW that only opens an existing key, typed in other case, is allowed on
           // a read-only parent.
           LSTATUS status = RegCreateKeyExW(k, u"addop", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr);
           if (status == ERROR_SUCCESS) RegCloseKey(child);
           return status;
         });
       },
       ERROR_SUCCESS},
      {"query on a write-only handle",
       [](HKEY) {
         // KEY_WRITE has no query right, so even a size question is refused.
         return WithKey(KEY_WRITE, [](HKEY k) {
           DWORD size = 0;
           return RegQueryValueExW(k, u"Path", nullptr, nullptr, nullptr, &size);
         });
       },
       ERROR_ACCESS_DENIED},
      {"generic read grants queries",
       [](HKEY) {
         return WithKey(kGenericRead, [](HKEY k) {
           DWORD size = 0;
           return RegQueryValueExW(k, u"Path", nullptr, nullptr, nullptr, &size);
         });
       },
       ERROR_SUCCESS},
      {"not a key handle",
       [](HKEY) {
         DWORD size = 0;
         // A handle value that no open in this test returned.
         return RegQueryValueExW(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x7FF0)), u"Path", nullptr, nullptr,
                                 nullptr, &size);
       },
       ERROR_INVALID_HANDLE},
      {"close a closed handle",
       [](HKEY) {
         HKEY key;
         RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key);
         RegCloseKey(key);
         // The first close frees the handle, so the second finds nothing to close.
         return RegCloseKey(key);
       },
       ERROR_INVALID_HANDLE},
      {"close a predefined key", [](HKEY) { return RegCloseKey(HKEY_CLASSES_ROOT); }, ERROR_SUCCESS},
      {"volatile keys are refused",
       [](HKEY s) {
         HKEY child;
         // REG_OPTION_VOLATILE is refused. The checks after the table confirm that no key was
         // made.
         return RegCreateKeyExW(s, u"Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &child,
                                nullptr);
       },
       ERROR_INVALID_PARAMETER},
  };
  // EXPECT rather than ASSERT, so every row runs and each failure names its row.
  for (const ErrorCase& c : cases) EXPECT_EQ(c.call(settings_), c.expected) << c.what;
  // Nothing above created a key.
  EXPECT_EQ(OpenAndClose(HKEY_LOCAL_MACHINE, u"Software\\Nobody"), ERROR_FILE_NOT_FOUND);
  // New and Volatile were refused, so neither exists.
  EXPECT_EQ(OpenAndClose(settings_, u"New"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenAndClose(settings_, u"Volatile"), ERROR_FILE_NOT_FOUND);
  // Deep survives the refused delete of AddOp.
  EXPECT_EQ(OpenAndClose(settings_, u"AddOp\\Deep"), ERROR_SUCCESS);
}

TEST_F(RegistryApiTest, SmallBufferAnswersTheSizeNeeded) {
  DWORD type = 0;
  DWORD size = 0;
  // A null buffer with a size pointer answers the size: 3 units and the NUL, 8 bytes.
  EXPECT_EQ(RegQueryValueExW(settings_, u"Path", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  BYTE buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  // 6 bytes is too small, so the call answers ERROR_MORE_DATA and raises size to 8, which the next
  // call reuses.
  size = 6;
  EXPECT_EQ(RegQueryValueExW(settings_, u"Path", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(RegQueryValueExW(settings_, u"Path", nullptr, &type, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 8), Utf16Bytes(u"Q:\\\0"s));

  WCHAR name[4];
  DWORD nameSize = 4;  // "Path" needs 5 with its terminator
  DWORD dataSize = 2;
  // Both the name and the data are too small. The answer gives both sizes needed, and the name's
  // size counts its terminator.
  EXPECT_EQ(RegEnumValueW(settings_, 0, name, &nameSize, nullptr, &type, buffer, &dataSize), ERROR_MORE_DATA);
  EXPECT_EQ(nameSize, 5u);
  EXPECT_EQ(dataSize, 8u);

  WCHAR keyName[5];
  DWORD keySize = 5;  // "AddOp" needs 6
  // On ERROR_MORE_DATA the size needed counts the terminator (6). On success the size answered is
  // the name's length without it (5).
  EXPECT_EQ(RegEnumKeyExW(settings_, 0, keyName, &keySize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(keySize, 6u);
  WCHAR bigEnough[6];
  // keySize still holds the 6 that the failed call answered, which matches bigEnough.
  EXPECT_EQ(RegEnumKeyExW(settings_, 0, bigEnough, &keySize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(keySize, 5u);
  EXPECT_EQ(std::u16string(bigEnough), u"AddOp");
}

TEST_F(RegistryApiTest, SubkeysEnumerateCaseInsensitivelyAndKeepTheirCase) {
  HKEY parent;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Order", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent, nullptr),
            ERROR_SUCCESS);
  // Windows orders by the upper-cased name, so '_' (0x5F) follows 'Z'.
  for (const char16_t* name : {u"beta", u"_under", u"Alpha", u"Zeta", u"gamma", u"ALPHA2"}) {
    HKEY child;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(parent, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, &disposition),
              ERROR_SUCCESS);
    // Each name is new, as no two of the six are equal in any case; Alpha and ALPHA2 differ in
    // length.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(child);
  }
  HKEY again;
  DWORD disposition = 0;
  // Other case and a trailing backslash still open the existing Alpha.
  ASSERT_EQ(RegCreateKeyExW(parent, u"ALPHA\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(again);

  std::vector<std::u16string> names;
  WCHAR name[64];
  DWORD size = 64;
  // RegEnumKeyExW overwrites size with the name's length, so it is reset to 64 after each call.
  // The loop ends at the first status other than ERROR_SUCCESS.
  for (DWORD i = 0; RegEnumKeyExW(parent, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++i, size = 64)
    names.emplace_back(name, size);
  // Compared upper-cased, the order is ALPHA < ALPHA2 < BETA < GAMMA < ZETA < _UNDER, while each
  // name keeps the case it was made with.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"ALPHA2", u"beta", u"gamma", u"Zeta", u"_under"}));

  DWORD subkeys = 0, maxName = 0;
  EXPECT_EQ(RegQueryInfoKeyW(parent, nullptr, nullptr, nullptr, &subkeys, &maxName, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 6u);
  // The longest names, ALPHA2 and _under, are 6 units; the count leaves out the terminator.
  EXPECT_EQ(maxName, 6u);
  RegCloseKey(parent);
}

TEST_F(RegistryApiTest, ValuesKeepTypeAndExactBytes) {
  HKEY key;
  // * is a plain key name here. Four levels are made at once under HKEY_CLASSES_ROOT.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"*\\shellex\\contextmenuhandlers\\QuarnDefrag", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // Data is kept as given, whatever the type says: a REG_SZ without its NUL, one of odd length,
  // zero bytes and a type number with no name all come back unchanged.
  const std::vector<Case> cases = {
      {u"", REG_SZ, Utf16Bytes(u"{clsid}\0"s)},
      {u"NoTerminator", REG_SZ, Utf16Bytes(u"abc")},
      {u"OddLength", REG_SZ, {0x41, 0x00, 0x42}},
      {u"Empty", REG_BINARY, {}},
      {u"Expand", REG_EXPAND_SZ, Utf16Bytes(u"%SystemRoot%\0"s)},
      {u"Multi", REG_MULTI_SZ, Utf16Bytes(u"a\0b\0\0"s)},
      {u"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {u"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"Binary", REG_BINARY, {0x00, 0xFF, 0x00, 0x10}},
      {u"Odd type", 0x12345, {9}},
  };
  // Every row is written before any is read, so each read also shows that no later write disturbed
  // it.
  for (const Case& c : cases)
    ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
  for (const Case& c : cases) {
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(ReadValue(key, c.name, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
  // NULL names the default value as "" does.
  DWORD type = 0;
  std::vector<BYTE> data;
  // ReadValue asks twice, first for the size, then for the data.
  ASSERT_EQ(ReadValue(key, nullptr, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, cases[0].data);

  // A rewrite under another spelling keeps the value's place and takes the spelling.
  const BYTE two[4] = {2, 0, 0, 0};
  // Dword is rewritten as DWORD. The value count stays 10 (checked below), the value keeps index
  // 6, its place among the rows, and the stored name takes the new spelling.
  ASSERT_EQ(RegSetValueExW(key, u"DWORD", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
  std::vector<std::u16string> names;
  WCHAR name[64];
  DWORD size = 64;
  // Values enumerate in the order they were made, so names[i] matches cases[i], with the default
  // value's empty name first.
  for (DWORD i = 0; RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++i, size = 64)
    names.emplace_back(name, size);
  ASSERT_EQ(names.size(), cases.size());
  EXPECT_EQ(names[6], u"DWORD");
  EXPECT_EQ(names[0], u"");

  // The value is deleted under a lower-case spelling of Multi.
  ASSERT_EQ(RegDeleteValueW(key, u"multi"), ERROR_SUCCESS);
  EXPECT_EQ(ReadValue(key, u"Multi", &type, &data), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryApiTest, DeletedKeyAnswersKeyDeletedOnItsHandles) {
  // This handle is opened before the delete, so it outlives its key.
  HKEY deep = Open(u"Software\\Quarn Software\\Quarn Defrag\\AddOp\\Deep", KEY_ALL_ACCESS);
  const BYTE one[4] = {1, 0, 0, 0};
  ASSERT_EQ(RegSetValueExW(deep, u"Value", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
  // Deep holds a value but no subkeys, so it can be deleted. The path is typed in lower case with
  // a trailing backslash.
  ASSERT_EQ(RegDeleteKeyW(settings_, u"addop\\deep\\"), ERROR_SUCCESS);

  DWORD size = 0;
  // Every use of a handle to the deleted key answers ERROR_KEY_DELETED, not ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(RegQueryValueExW(deep, u"Value", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExW(deep, u"Value", 0, REG_DWORD, one, 4), ERROR_KEY_DELETED);
  HKEY child;
  EXPECT_EQ(RegCreateKeyExW(deep, u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_KEY_DELETED);

  // A key made again under the same path is a new key: its values are gone
  // and the old handle stays deleted.
  HKEY fresh;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(settings_, u"AddOp\\Deep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &fresh, &disposition),
            ERROR_SUCCESS);
  // REG_CREATED_NEW_KEY shows the deleted key is not brought back.
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_EQ(RegQueryValueExW(fresh, u"Value", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(deep, u"Value", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  // Closing a handle to a deleted key still succeeds.
  EXPECT_EQ(RegCloseKey(deep), ERROR_SUCCESS);
  RegCloseKey(fresh);

  // Now a leaf again, AddOp can go once Deep is gone.
  ASSERT_EQ(RegDeleteKeyW(settings_, u"AddOp\\Deep"), ERROR_SUCCESS);
  // Deep, the new one, was just deleted a second time, leaving AddOp without subkeys.
  EXPECT_EQ(RegDeleteKeyW(settings_, u"AddOp"), ERROR_SUCCESS);
  EXPECT_EQ(OpenAndClose(settings_, u"AddOp"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApiTest, BootExecuteRoundTripsByteForByte) {
  HKEY session;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Session Manager", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &session, nullptr),
            ERROR_SUCCESS);
  const std::u16string lists[] = {
      u"autocheck autochk *\0\0"s,
      u"autocheck autochk /p \\??\\c:\0autocheck QuarnDefragBT c:\\ -s1c\0\0"s,
  };
  for (const std::u16string& list : lists) {
    std::vector<BYTE> bytes = Utf16Bytes(list);
    ASSERT_EQ(RegSetValueExW(session, u"BootExecute", 0, REG_MULTI_SZ, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    // Read as the request writer does: into a 65534-byte buffer.
    std::vector<BYTE> buffer(65534, 0xCC);
    DWORD size = 65534;
    DWORD type = 0;
    // The buffer was filled with 0xCC first, so any byte written beyond the value shows up.
    ASSERT_EQ(RegQueryValueExW(session, u"BootExecute", nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    // The size answered is the value's length, not the 65534 bytes the buffer holds.
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + size), bytes);
    // The byte right after the data stays 0xCC, so no extra terminator is added on reading.
    EXPECT_EQ(buffer[size], 0xCC) << "nothing written past the data";
  }
  RegCloseKey(session);
}

}  // namespace
