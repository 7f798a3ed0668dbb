// Reading one REG_SZ value into the 1024-character working buffer: a value
// as long as the buffer or longer is refused, and nothing is written past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "registry_string.h"
#include "test_machine.h"

namespace {

// Writes text as the unnamed value of the test key, creating the key if needed; the byte size
// counts the terminator too, so 5 characters are stored as 12 bytes.
void SetValue(const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quarn Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(ReadRegistryString, FitsTheTextAndItsTerminatorInsideTheBuffer) {
  quarn_test::TestMachine machine;
  struct Case {
    size_t length;  // characters of the stored text
    // Up to 1022 characters the read succeeds with 0. From 1023 characters on it answers -1.
    INT32 answer;
  } cases[] = {{0, 0}, {5, 0}, {1022, 0}, {1023, -1}, {1024, -1}, {3000, -1}};
  for (const Case& c : cases) {
    SetValue(std::u16string(c.length, u'x'));
    // The guard array sits directly behind the buffer in one struct, so a write past
    // kRegistryStringChars units would change its 'G's.
    struct {
      WCHAR buffer[kRegistryStringChars];
      WCHAR guard[8];
    } place;
    // The '?' fill makes an empty result prove that a terminator was actually written at
    // buffer[0].
    std::fill(std::begin(place.buffer), std::end(place.buffer), u'?');
    std::fill(std::begin(place.guard), std::end(place.guard), u'G');
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"Software\\Quarn Test", u"", place.buffer), c.answer)
        << c.length;
    EXPECT_EQ(std::u16string(place.guard, 8), std::u16string(8, u'G')) << c.length << ": written past the buffer";
    EXPECT_EQ(std::u16string(place.buffer), c.answer == 0 ? std::u16string(c.length, u'x') : u"") << c.length;
  }
  // The buffer starts uninitialised, so the zero checked below must have been written by the
  // failed read of a missing key.
  WCHAR buffer[kRegistryStringChars];
  EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, u"Software\\No Such Key", u"", buffer), -1);
  EXPECT_EQ(buffer[0], 0);
}

}  // namespace
