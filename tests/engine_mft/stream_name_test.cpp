// Record names of streams and the attribute type names.
#include <gtest/gtest.h>

#include <string>

#include "job_heap.h"
#include "ntfs_record.h"
#include "stream_name.h"

namespace {

// Builds a StreamNode on the stack, measures both names with u16string, and passes the node only
// when withStream is set. It turns a null answer into "<null>" and frees the built text with
// JobHeapFree.
std::u16string Name(const WCHAR* longName, const WCHAR* shortName, const WCHAR* stream,
                    DWORD type, bool withStream = true) {
  StreamNode node{};
  // The node only borrows the test's literal; nothing here frees it.
  node.streamName = const_cast<WCHAR*>(stream);
  node.attributeType = type;
  const SIZE_T longLength = longName == nullptr ? 0 : std::u16string(longName).size();
  const SIZE_T shortLength = shortName == nullptr ? 0 : std::u16string(shortName).size();
  WCHAR* text = BuildStreamName(longName, longLength, shortName, shortLength, withStream ? &node : nullptr);
  if (text == nullptr) return u"<null>";
  std::u16string out(text);
  JobHeapFree(text);
  return out;
}

TEST(BuildStreamName, NamesEveryKindOfStream) {
  struct Case {
    const WCHAR* longName;
    const WCHAR* shortName;
    const WCHAR* stream;
    DWORD type;
    bool withStream;
    std::u16string expected;
  };
  // An empty or null long name falls back to the short name. The unnamed 0x80 stream and $I30 of
  // 0xA0 give the bare name. Other named streams add ":name:type", and a null or empty name with
  // 0xC0 leaves the middle empty. An unknown type such as 0x85 ends with an empty type name, or
  // gives the bare name when the stream has no name. With no names at all, only a stream name
  // gives text, which then begins with a colon.
  const Case cases[] = {
      {u"report.txt", u"REPORT~1.TXT", nullptr, 0x80, true, u"report.txt"},
      {u"", u"REPORT~1.TXT", nullptr, 0x80, true, u"REPORT~1.TXT"},
      {nullptr, u"REPORT~1.TXT", nullptr, 0x80, true, u"REPORT~1.TXT"},
      {u"report.txt", nullptr, u"ads", 0x80, true, u"report.txt:ads:$DATA"},
      {u"dir", nullptr, u"$I30", 0xA0, true, u"dir"},
      {u"dir", nullptr, u"$I30", 0xB0, true, u"dir:$I30:$BITMAP"},
      {u"dir", nullptr, u"other", 0xA0, true, u"dir:other:$INDEX_ALLOCATION"},
      {u"link", nullptr, nullptr, 0xC0, true, u"link::$REPARSE_POINT"},
      {u"x", nullptr, u"", 0xC0, true, u"x::$REPARSE_POINT"},
      {u"log", nullptr, u"$TXF_DATA", 0x100, true, u"log:$TXF_DATA:$LOGGED_UTILITY_STREAM"},
      {u"odd", nullptr, u"s", 0x85, true, u"odd:s:"},
      {u"odd", nullptr, nullptr, 0x85, true, u"odd"},
      {u"plain", nullptr, nullptr, 0, false, u"plain"},
      {nullptr, nullptr, nullptr, 0x80, true, u"<null>"},
      {nullptr, nullptr, nullptr, 0, false, u"<null>"},
      {nullptr, nullptr, u"ads", 0x80, true, u":ads:$DATA"},
  };
  for (const Case& c : cases) {
    // The trace narrows each UTF-16 unit to char, which is enough for these ASCII names.
    SCOPED_TRACE(std::string(c.expected.begin(), c.expected.end()));
    EXPECT_EQ(Name(c.longName, c.shortName, c.stream, c.type, c.withStream), c.expected);
  }
}

TEST(AttributeTypeName, KnowsTheSixteenTypes) {
  EXPECT_EQ(std::u16string(AttributeTypeName(0x10)), u"$STANDARD_INFORMATION");
  EXPECT_EQ(std::u16string(AttributeTypeName(0x80)), u"$DATA");
  EXPECT_EQ(std::u16string(AttributeTypeName(0xA0)), u"$INDEX_ALLOCATION");
  EXPECT_EQ(std::u16string(AttributeTypeName(0x100)), u"$LOGGED_UTILITY_STREAM");
  // Values between, below or above the known types, such as 0x81 and 0x110, get an empty name, not
  // null.
  for (DWORD odd : {0u, 0x8u, 0x81u, 0x110u, 0xFFFFFFFFu}) {
    EXPECT_EQ(std::u16string(AttributeTypeName(odd)), u"") << odd;
  }
}

}  // namespace
