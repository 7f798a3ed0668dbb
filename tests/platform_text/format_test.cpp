// The formatter with the Microsoft run-time's meanings, and what each bounded
// function does when the text does not fit.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "quarn/utf16_convert.h"

namespace {

// Runs one formatting call into a 256-unit stack buffer and reads it back up to its first NUL. A
// negative answer fails the test and also yields the marker "<failed>". The buffer is then not
// read, and the case's expected-versus-actual message still shows which call was refused.
std::u16string Wide(const std::function<int(WCHAR*, size_t)>& format) {
  WCHAR buffer[256];
  const int n = format(buffer, 256);
  EXPECT_GE(n, 0);
  return n < 0 ? u"<failed>" : std::u16string(buffer);
}

// What fprintf_s prints, as the console prints its lines; "<failed>" when the
// call answers -1.
template <class... Args>
std::string Narrow(const char* format, Args... args) {
  // open_memstream grows a heap buffer as fprintf_s writes, and data and size are only final after
  // fclose. That is why the stream is closed before the string is built from them.
  char* data = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&data, &size);
  const int n = fprintf_s(stream, format, args...);
  std::fclose(stream);
  std::string printed(data, size);
  // Once the stream is closed the buffer belongs to the caller, so it is released here with free.
  std::free(data);
  if (n < 0) return "<failed>";
  // The answer must equal the bytes actually written. A count in characters would fail here: é
  // counts as 1 but prints as the 2 bytes C3 A9.
  EXPECT_EQ(static_cast<size_t>(n), printed.size());
  return printed;
}

// The legacy bounded form as the service and the boot-time program call it,
// through its va_list entry.
int Legacy(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  // A variadic wrapper is needed because _vsnwprintf takes its arguments only as a va_list.
  va_list args;
  va_start(args, format);
  const int result = _vsnwprintf(buffer, count, format, args);
  va_end(args);
  return result;
}

TEST(Format, WideConversions) {
  const DWORD dword = 7;
  // The largest unsigned 64-bit value, so %I64u must print all 20 digits.
  const ULONGLONG big = 18446744073709551615ull;
  // Outside the 32-bit range, so %I64d has to read the whole 64-bit argument.
  const LONGLONG negative = -9000000000ll;
  struct Case {
    std::u16string expected;
    std::function<int(WCHAR*, size_t)> format;
  };
  const Case cases[] = {
      {u"(42%)  text", [](WCHAR* b, size_t n) { return swprintf(b, n, u"(%I64u%%)  %s", 42ull, u"text"); }},
      {u"18446744073709551615 -9000000000",
       [&](WCHAR* b, size_t n) { return swprintf(b, n, u"%I64u %I64d", big, negative); }},
      {u"2026/01/05 07:08:09",
       [](WCHAR* b, size_t n) {
         // Each WORD is widened to DWORD so every %lu reads a 32-bit argument; for example mo = 1
         // under %02lu prints 01.
         const WORD y = 2026, mo = 1, d = 5, h = 7, mi = 8, s = 9;
         return swprintf(b, n, u"%04lu/%02lu/%02lu %02lu:%02lu:%02lu", DWORD{y}, DWORD{mo},
                         DWORD{d}, DWORD{h}, DWORD{mi}, DWORD{s});
       }},
      {u"7|-7|4294967289", [&](WCHAR* b, size_t n) { return swprintf(b, n, u"%lu|%ld|%u", dword, -7, -7); }},
      {u"12.35 12.35 0.50 2", [](WCHAR* b, size_t n) { return swprintf(b, n, u"%0.2f %.2f %.2f %.0f", 12.345, 12.349, 0.5, 2.5); }},
      {u"1.500000e+00 0.0001 1e+10 2.5",
       [](WCHAR* b, size_t n) { return swprintf(b, n, u"%e %g %g %G", 1.5, 0.0001, 1e10, 2.5); }},
      {u"narrow \u00E9 wide", [](WCHAR* b, size_t n) { return swprintf(b, n, u"%S %hs %ls", "narrow", "\xC3\xA9", u"wide"); }},
      {u"x y z", [](WCHAR* b, size_t n) { return swprintf(b, n, u"%c %C %wc", u'x', 'y', u'z'); }},
      {u"(null)", [](WCHAR* b, size_t n) { return swprintf(b, n, u"%s", static_cast<const WCHAR*>(nullptr)); }},
      {u"[   ab][ab   ][ab][000ab]",
       [](WCHAR* b, size_t n) { return swprintf(b, n, u"[%5s][%-5s][%.2s][%05s]", u"ab", u"ab", u"abcdef", u"ab"); }},
      {u"[  -42][-42  ][-0042][+42][ 42][00042][  042]",
       [](WCHAR* b, size_t n) {
         // %.5d pads with zeros to 5 digits (42 gives 00042). %5.3d pads to 3 digits with zeros
         // first and then to width 5 with spaces (42 gives "  042").
         return swprintf(b, n, u"[%5d][%-5d][%05d][%+d][% d][%.5d][%5.3d]", -42, -42, -42, 42, 42, 42, 42);
       }},
      {u"[ff][FF][0xff][0XFF][17][017][0][]",
       [](WCHAR* b, size_t n) { return swprintf(b, n, u"[%x][%X][%#x][%#X][%o][%#o][%#x][%.0d]", 255, 255, 255, 255, 15, 15, 0, 0); }},
      {u"[    7][7    ][ 3.14]",
       [](WCHAR* b, size_t n) { return swprintf(b, n, u"[%*d][%-*d][%*.*f]", 5, 7, -5, 7, 5, 2, 3.14159); }},
      {u"123 45 6 -1", [](WCHAR* b, size_t n) { return swprintf(b, n, u"%zu %llu %lld %hd", size_t{123}, 45ull, 6ll, 65535); }},
      {u"00000000DEADBEEF",
       [](WCHAR* b, size_t n) { return swprintf(b, n, u"%p", reinterpret_cast<void*>(0xDEADBEEFull)); }},
      {u"\U0001F600|\xD83D", [](WCHAR* b, size_t n) { return swprintf(b, n, u"%s|%.1s", u"\U0001F600", u"\U0001F600"); }},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The case index in the message tells which entry of the table failed.
    EXPECT_EQ(Wide(cases[i].format), cases[i].expected) << "case " << i;
  }
}

TEST(Format, NarrowFunctionsTakeWideTextWithCapitalS) {
  // In a narrow format, capital S takes a WCHAR string, the reverse of its meaning in wide
  // formats, and the text comes out as UTF-8.
  EXPECT_EQ(Narrow("\n %S - %I64u MB\n", u"C:\\", 512ull), "\n C:\\ - 512 MB\n");
  EXPECT_EQ(Narrow("%s|%S|%C|%c", "n\xC3\xA9", u"\u00E9", u'\u00E9', 'c'),
            "n\xC3\xA9|\xC3\xA9|\xC3\xA9|c");
  // %.1S allows one byte, but é needs two, so nothing of it is printed. %5S pads those 2 bytes to
  // width 5 with 3 spaces.
  EXPECT_EQ(Narrow("%.1S|%5S", u"\u00E9x", u"\u00E9"),
            "|   \xC3\xA9");  // precision and width count output bytes; no character is split
  EXPECT_EQ(Narrow("%d%%", 99), "99%");
}

TEST(Format, RefusesUnknownConversionsAndN) {
  // The buffer starts non-empty so the test can see that a refused call still stores a NUL at
  // index 0.
  WCHAR buffer[16] = u"untouched";
  int count = 0;
  errno = 0;
  // %n is refused outright with -1 and errno EINVAL; nothing is stored through the pointer.
  EXPECT_EQ(swprintf(buffer, 16, u"%n", &count), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(buffer[0], 0);
  // An unknown letter, a lone % at the end and a width too large for int are each refused with -1.
  EXPECT_EQ(Legacy(buffer, 16, u"%y"), -1);
  EXPECT_EQ(swprintf(buffer, 16, u"trailing %"), -1);
  EXPECT_EQ(swprintf(buffer, 16, u"%99999999999d", 1), -1);
  // fprintf_s refuses the same way, and Narrow turns that into "<failed>".
  EXPECT_EQ(Narrow("%k"), "<failed>");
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
  // A one-unit string holding NUL, so the expected buffers can show exactly where a terminator
  // lands.
  const std::u16string n(1, u'\0');
  // _vsnwprintf answers 4 and stores no NUL when the text is exactly 4 units, and -1 only beyond
  // that. swprintf needs room for the NUL, so 4 units already fail, and it leaves "abc" plus a NUL
  // while answering -1.
  const Case cases[] = {
      {"_vsnwprintf", [](WCHAR* b, size_t c, const WCHAR* t) { return Legacy(b, c, u"%s", t); },
       {3, 4, -1}, {u"abc" + n + u"#", u"abcd#", u"abcd#"}},
      {"swprintf", [](WCHAR* b, size_t c, const WCHAR* t) { return swprintf(b, c, u"%s", t); },
       {3, -1, -1}, {u"abc" + n + u"#", u"abc" + n + u"#", u"abc" + n + u"#"}},
  };
  const std::u16string texts[] = {u"abc", u"abcd", u"abcde"};
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) {
      // Five '#' units under a count of 4, so an unchanged buffer[4] shows nothing was written
      // past the count.
      std::u16string buffer(5, u'#');
      EXPECT_EQ(c.call(buffer.data(), 4, texts[i].c_str()), c.answers[i]) << c.name << " " << i;
      EXPECT_EQ(buffer, c.buffers[i]) << c.name << " " << i;
    }
  }
}

TEST(Format, LegacyFormWithoutTerminatorAtExactFit) {
  // _vsnwprintf with the text exactly as long as the count stores no terminator.
  WCHAR buffer[4] = {u'#', u'#', u'#', u'#'};
  // "123" exactly fills the count of 3, so the answer is 3 and buffer[3] keeps its '#'.
  EXPECT_EQ(Legacy(buffer, 3, u"%d", 123), 3);
  EXPECT_EQ(buffer[3], u'#');
  // "1234" is one unit too long: the answer is -1, and the unit past the count is still untouched.
  EXPECT_EQ(Legacy(buffer, 3, u"%d", 1234), -1);
  EXPECT_EQ(buffer[3], u'#');
}

}  // namespace
