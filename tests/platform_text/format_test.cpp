// The formatter with the Microsoft run-time's meanings, and what each bounded
// function does when the text does not fit.
#include <cerrno>
#include <cstdio>
#include <cwchar>

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "quarn/utf16_convert.h"

namespace {

std::u16string Wide(const std::function<int(WCHAR*, size_t)>& format) {
  WCHAR buffer[256];
  const int n = format(buffer, 256);
  EXPECT_GE(n, 0);
  return n < 0 ? u"<failed>" : std::u16string(buffer);
}

std::string Narrow(const std::function<int(char*, size_t)>& format) {
  char buffer[256];
  const int n = format(buffer, 256);
  EXPECT_GE(n, 0);
  return n < 0 ? "<failed>" : std::string(buffer);
}

TEST(Format, WideConversions) {
  const DWORD dword = 7;
  const ULONGLONG big = 18446744073709551615ull;
  const LONGLONG negative = -9000000000ll;
  struct Case {
    std::u16string expected;
    std::function<int(WCHAR*, size_t)> format;
  };
  const Case cases[] = {
      {u"(42%)  text", [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"(%I64u%%)  %s", 42ull, u"text"); }},
      {u"18446744073709551615 -9000000000",
       [&](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%I64u %I64d", big, negative); }},
      {u"2026/01/05 07:08:09",
       [](WCHAR* b, size_t n) {
         const WORD y = 2026, mo = 1, d = 5, h = 7, mi = 8, s = 9;
         return _snwprintf(b, n, u"%04lu/%02lu/%02lu %02lu:%02lu:%02lu", DWORD{y}, DWORD{mo},
                           DWORD{d}, DWORD{h}, DWORD{mi}, DWORD{s});
       }},
      {u"7|-7|4294967289", [&](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%lu|%ld|%u", dword, -7, -7); }},
      {u"12.35 12.35 0.50 2", [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%0.2f %.2f %.2f %.0f", 12.345, 12.349, 0.5, 2.5); }},
      {u"1.500000e+00 0.0001 1e+10 2.5",
       [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%e %g %g %G", 1.5, 0.0001, 1e10, 2.5); }},
      {u"narrow \u00E9 wide", [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%S %hs %ls", "narrow", "\xC3\xA9", u"wide"); }},
      {u"x y z", [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%c %C %wc", u'x', 'y', u'z'); }},
      {u"(null)", [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%s", static_cast<const WCHAR*>(nullptr)); }},
      {u"[   ab][ab   ][ab][000ab]",
       [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"[%5s][%-5s][%.2s][%05s]", u"ab", u"ab", u"abcdef", u"ab"); }},
      {u"[  -42][-42  ][-0042][+42][ 42][00042][  042]",
       [](WCHAR* b, size_t n) {
         return _snwprintf(b, n, u"[%5d][%-5d][%05d][%+d][% d][%.5d][%5.3d]", -42, -42, -42, 42, 42, 42, 42);
       }},
      {u"[ff][FF][0xff][0XFF][17][017][0][]",
       [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"[%x][%X][%#x][%#X][%o][%#o][%#x][%.0d]", 255, 255, 255, 255, 15, 15, 0, 0); }},
      {u"[    7][7    ][ 3.14]",
       [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"[%*d][%-*d][%*.*f]", 5, 7, -5, 7, 5, 2, 3.14159); }},
      {u"123 45 6 -1", [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%zu %llu %lld %hd", size_t{123}, 45ull, 6ll, 65535); }},
      {u"00000000DEADBEEF",
       [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%p", reinterpret_cast<void*>(0xDEADBEEFull)); }},
      {u"\U0001F600|\xD83D", [](WCHAR* b, size_t n) { return _snwprintf(b, n, u"%s|%.1s", u"\U0001F600", u"\U0001F600"); }},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Wide(cases[i].format), cases[i].expected) << "case " << i;
  }
}

TEST(Format, NarrowFunctionsTakeWideTextWithCapitalS) {
  EXPECT_EQ(Narrow([](char* b, size_t n) { return _snprintf(b, n, "\n %S - %I64u MB\n", u"C:\\", 512ull); }),
            "\n C:\\ - 512 MB\n");
  EXPECT_EQ(Narrow([](char* b, size_t n) { return _snprintf(b, n, "%s|%S|%C|%c", "n\xC3\xA9", u"\u00E9", u'\u00E9', 'c'); }),
            "n\xC3\xA9|\xC3\xA9|\xC3\xA9|c");
  EXPECT_EQ(Narrow([](char* b, size_t n) { return sprintf_s(b, n, "%.1S|%5S", u"\u00E9x", u"\u00E9"); }),
            "|   \xC3\xA9");  // precision and width count output bytes; no character is split
  EXPECT_EQ(Narrow([](char* b, size_t n) { return _snprintf(b, n, "%d%%", 99); }), "99%");
}

TEST(Format, RefusesUnknownConversionsAndN) {
  WCHAR buffer[16] = u"untouched";
  int count = 0;
  errno = 0;
  EXPECT_EQ(_snwprintf(buffer, 16, u"%n", &count), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(_snwprintf(buffer, 16, u"%y"), -1);
  EXPECT_EQ(_snwprintf(buffer, 16, u"trailing %"), -1);
  EXPECT_EQ(swprintf(buffer, 16, u"%99999999999d", 1), -1);
  char narrow[8];
  EXPECT_EQ(_snprintf(narrow, 8, "%k"), -1);
}

TEST(Format, OverflowAnswerOfEachFunction) {
  // Each function formats texts of 3, 4 and 5 units into a count of 4; the
  // buffer has a fifth unit that must never be written.
  using Call = std::function<int(WCHAR*, size_t, const WCHAR*)>;
  struct Case {
    const char* name;
    Call call;
    int answers[3];
    std::u16string buffers[3];
  };
  const std::u16string n(1, u'\0');
  const Case cases[] = {
      {"_snwprintf", [](WCHAR* b, size_t c, const WCHAR* t) { return _snwprintf(b, c, u"%s", t); },
       {3, 4, -1}, {u"abc" + n + u"#", u"abcd#", u"abcd#"}},
      {"swprintf", [](WCHAR* b, size_t c, const WCHAR* t) { return swprintf(b, c, u"%s", t); },
       {3, -1, -1}, {u"abc" + n + u"#", u"abc" + n + u"#", u"abc" + n + u"#"}},
      {"swprintf_s", [](WCHAR* b, size_t c, const WCHAR* t) { return swprintf_s(b, c, u"%s", t); },
       {3, -1, -1}, {u"abc" + n + u"#", n + u"####", n + u"####"}},
      {"_snwprintf_s _TRUNCATE",
       [](WCHAR* b, size_t c, const WCHAR* t) { return _snwprintf_s(b, c, _TRUNCATE, u"%s", t); },
       {3, -1, -1}, {u"abc" + n + u"#", u"abc" + n + u"#", u"abc" + n + u"#"}},
      {"_snwprintf_s count 2",
       [](WCHAR* b, size_t c, const WCHAR* t) { return _snwprintf_s(b, c, 2, u"%s", t); },
       {-1, -1, -1}, {u"ab" + n + u"##", u"ab" + n + u"##", u"ab" + n + u"##"}},
  };
  const std::u16string texts[] = {u"abc", u"abcd", u"abcde"};
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      std::u16string buffer(5, u'#');
      EXPECT_EQ(c.call(buffer.data(), 4, texts[i].c_str()), c.answers[i]) << c.name << " " << i;
      EXPECT_EQ(buffer, c.buffers[i]) << c.name << " " << i;
    }
  }
}

TEST(Format, WsprintfStopsAt1023Units) {
  std::u16string long_text(2000, u'x');
  std::u16string buffer(1100, u'#');
  EXPECT_EQ(wsprintfW(buffer.data(), u"%s", long_text.c_str()), 1023);
  EXPECT_EQ(buffer[1022], u'x');
  EXPECT_EQ(buffer[1023], 0);
  EXPECT_EQ(buffer[1024], u'#');
  EXPECT_EQ(wsprintfW(buffer.data(), u"%d-%s", 5, u"ok"), 4);
  EXPECT_EQ(buffer.substr(0, 5), std::u16string(u"5-ok\0", 5));
  EXPECT_EQ(_scwprintf(u"%s%d", long_text.c_str(), 12), 2002);
}

TEST(Format, LegacyFormWithoutTerminatorAtExactFit) {
  // _snwprintf with the text exactly as long as the count stores no terminator.
  WCHAR buffer[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(_snwprintf(buffer, 3, u"%d", 123), 3);
  EXPECT_EQ(buffer[3], u'#');
  EXPECT_EQ(_snwprintf(buffer, 3, u"%d", 1234), -1);
  EXPECT_EQ(buffer[3], u'#');
  char narrow[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(_snprintf(narrow, 3, "%s", "abcd"), -1);
  EXPECT_EQ(narrow[3], '#');
}

}  // namespace
