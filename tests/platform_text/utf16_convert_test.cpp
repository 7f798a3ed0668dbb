// UTF-8 <-> UTF-16 at the Linux boundary: round trips and replacement.
#include <gtest/gtest.h>

#include "quarn/utf16_convert.h"

namespace {

TEST(Utf16Convert, RoundTripsValidText) {
  const std::u16string samples[] = {u"", u"plain", u"C:\\Windows\\prefetch\\layout.ini",
                                    u"\u00E9\u4E2D\uFFFD", u"\U0001F600 and \U00010000"};
  for (const auto& sample : samples) {
    EXPECT_EQ(quarn::Utf8ToUtf16(quarn::Utf16ToUtf8(sample)), sample);
  }
  EXPECT_EQ(quarn::Utf16ToUtf8(u"\u00E9"), "\xC3\xA9");
}

TEST(Utf16Convert, ReplacesInvalidInput) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\x80" "b", u"a\uFFFDb"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xE4\xB8", u"\uFFFD"},                // cut short at the end
      {"\xE4\xB8x", u"\uFFFDx"},              // cut short before a letter
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(quarn::Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;

  const std::u16string lone = {0xDC00, u'a', 0xD800};
  EXPECT_EQ(quarn::Utf16ToUtf8(lone), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
}

}  // namespace
