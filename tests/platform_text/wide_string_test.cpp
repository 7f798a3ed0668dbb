// The WCHAR text functions, side by side with the C library's wchar_t ones.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WideString, ComparisonFoldsOnlyAsciiLettersAndCase) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int folded;  // sign of _wcsicmp
  };
  const Case cases[] = {
      {u"abc", u"abc", 0},
      {u"ABC", u"abc", 0},
      {u"abc", u"abd", -1},
      {u"ab", u"abc", -1},
      {u"_", u"A", -1},             // '_' lies between 'Z' and 'a'
      {u"\u00C9", u"\u00E9", -1},  // no folding beyond ASCII
      {u"\uFFFF", u"a", 1},         // units compare unsigned
      {u"C:\\Windows", u"c:\\WINDOWS", 0},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(_wcsicmp(c.a, c.b)), c.folded);
    EXPECT_EQ(sign(_wcsicmp(c.b, c.a)), -c.folded);
  }
  EXPECT_EQ(towlower(u'Q'), u'q');
  EXPECT_EQ(towlower(u'\u00C9'), u'\u00C9');
}

TEST(WideString, Numbers) {
  struct Case {
    const char16_t* text;
    int base;
    LONGLONG value;
    size_t used;  // units consumed
    bool range;   // errno ERANGE expected
  };
  const Case cases[] = {
      {u"1234", 10, 1234, 4, false},
      {u"  -42xyz", 10, -42, 5, false},
      {u"+7", 10, 7, 2, false},
      {u"0x1F", 16, 31, 4, false},
      {u"0x1F", 0, 31, 4, false},
      {u"017", 0, 15, 3, false},
      {u"0xg", 16, 0, 1, false},  // "0" read, the x is not a prefix
      {u"", 10, 0, 0, false},
      {u"abc", 10, 0, 0, false},
      {u"-", 10, 0, 0, false},
      {u"9223372036854775807", 10, INT64_MAX, 19, false},
      {u"9223372036854775808", 10, INT64_MAX, 19, true},
      {u"-9223372036854775808", 10, INT64_MIN, 20, false},
      {u"-99999999999999999999", 10, INT64_MIN, 21, true},
  };
  for (const Case& c : cases) {
    WCHAR* end = nullptr;
    errno = 0;
    const LONGLONG value = _wcstoi64(c.text, &end, c.base);
    const std::string label(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(value, c.value) << label;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << label;
    EXPECT_EQ(errno == ERANGE, c.range) << label;
  }

  // The 32-bit unsigned form, as long is on Windows.
  errno = 0;
  EXPECT_EQ(wcstoul(u"4294967295", nullptr, 10), 4294967295u);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(wcstoul(u"4294967296", nullptr, 10), 4294967295u);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 4294967295u);
}

TEST(WideString, MultibyteConversionIsUtf8) {
  WCHAR wide[8];
  EXPECT_EQ(mbstowcs(wide, "a\xC3\xA9\xF0\x9F\x98\x80", 8), 4u);
  EXPECT_EQ(std::u16string(wide), u"a\u00E9\U0001F600");
  EXPECT_EQ(mbstowcs(static_cast<WCHAR*>(nullptr), "a\xC3\xA9", 0), 2u);
  // A pair that does not fit is not split; the count is filled without NUL.
  WCHAR two[3] = {u'x', u'x', u'x'};
  EXPECT_EQ(mbstowcs(two, "ab\xF0\x9F\x98\x80", 3), 2u);
  EXPECT_EQ(two[2], 0);
  EXPECT_EQ(mbstowcs(wide, "bad\xFF", 8), static_cast<size_t>(-1));

  char narrow[8];
  EXPECT_EQ(wcstombs(narrow, u"a\u00E9", 8), 3u);
  EXPECT_STREQ(narrow, "a\xC3\xA9");
  EXPECT_EQ(wcstombs(narrow, u"ab\u00E9", 3), 2u);  // the 2-byte character does not fit
  EXPECT_EQ(wcstombs(nullptr, u"\U0001F600", 0), 4u);
  const WCHAR lone[] = {0xD800, u'a', 0};
  EXPECT_EQ(wcstombs(narrow, lone, 8), static_cast<size_t>(-1));
}

}  // namespace
