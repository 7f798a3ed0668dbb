// The wildcard rule and the case-insensitive substring search.
#include <gtest/gtest.h>

#include <string>

#include "engine_strings.h"
#include "job_heap.h"
#include "pattern_list.h"
#include "wildcard.h"

namespace {

struct WildcardCase {
  const WCHAR* text;
  const WCHAR* pattern;
  INT32 match;
};

const WildcardCase kWildcardCases[] = {
    {u"c:\\temp\\a\\b.txt", u"C:\\TEMP\\*", 1},  // folding; "*" spans backslashes
    {u"C:\\x.tmp", u"*.tmp", 1},
    {u"C:\\x.tmp", u"x.tmp", 0},  // the whole text must match
    {u"anything at all", u"*", 1},
    {u"", u"*", 1},
    {u"", u"", 1},
    {u"a", u"", 0},  // an empty pattern matches only the empty text
    {u"", u"a", 0},
    {u"abc", u"a?c", 1},
    {u"ac", u"a?c", 0},
    {u"abbc", u"a?c", 0},
    {u"abc", u"a**c", 1},
    {u"ab", u"ab***", 1},  // trailing stars match the empty rest
    {u"abc", u"*b*", 1},
    {u"abc", u"*d*", 0},
    {u"aXbXc", u"a*b*c", 1},
    {u"D:\\Data\\big.iso", u"d:\\data\\BIG.ISO", 1},
    {u"\u00c4.txt", u"\u00e4.txt", 0},  // only A to Z fold
    {u"[.txt", u"{.txt", 0},            // '[' + 32 is '{': no folding outside A to Z
    {u"x*abc", u"x*", 0},  // a pattern "*" facing a text "*" is that one character
    {u"xabc", u"x*", 1},
    {u"a*c", u"a*c", 1},
    {u"mp3.mpg", u"*.mp?", 1},
    {u"song.mp", u"*.mp?", 0},
};

TEST(Wildcard, Table) {
  for (const WildcardCase& c : kWildcardCases) {
    std::u16string text(c.text), pattern(c.pattern);
    EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.match)
        << std::string(text.begin(), text.end()) << " against " << std::string(pattern.begin(), pattern.end());
  }
}

TEST(Wildcard, NothingMatchesNothing) {
  EXPECT_EQ(MatchWildcard(nullptr, u"*"), 0);
  EXPECT_EQ(MatchWildcard(u"a", nullptr), 0);
}

TEST(Wildcard, ListMatchesWhenAnyEntryMatches) {
  PatternList* list = NewPatternList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(MatchesAnyPattern(u"a.tmp", list), 0) << "a list without entries matches nothing";
  PatternList* last = AddPatternEntry(list, u"*.iso");
  ASSERT_EQ(last, list) << "the first entry fills the empty node";
  last = AddPatternEntry(last, u"");
  last = AddPatternEntry(last, u"*.TMP");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(MatchesAnyPattern(u"c:\\a.tmp", list), 1);
  EXPECT_EQ(MatchesAnyPattern(u"c:\\a.txt", list), 0);
  EXPECT_EQ(MatchesAnyPattern(u"", list), 1) << "the empty entry matches the empty text";
  EXPECT_EQ(MatchesAnyPattern(u"c:\\a.tmp", nullptr), 0);
  DestroyJobHeap();
}

TEST(FindSubstringNoCase, FindsTheFirstPosition) {
  const WCHAR* text = u"C:\\Windows\\system32\\config\\SAM";
  EXPECT_EQ(FindSubstringNoCase(text, u"sam"), text + 27);
  EXPECT_EQ(FindSubstringNoCase(text, u"WINDOWS\\"), text + 3);
  EXPECT_EQ(FindSubstringNoCase(text, u"samx"), nullptr);
  EXPECT_EQ(FindSubstringNoCase(text, u""), text);
  EXPECT_EQ(FindSubstringNoCase(u"", u""), nullptr);
  EXPECT_EQ(FindSubstringNoCase(u"a b", u" "), static_cast<const WCHAR*>(u"a b") + 1);
  EXPECT_EQ(FindSubstringNoCase(nullptr, u"a"), nullptr);
  EXPECT_EQ(FindSubstringNoCase(u"a", nullptr), nullptr);
}

TEST(FoldCaseAscii, FoldsOnlyCapitalLetters) {
  EXPECT_EQ(FoldCaseAscii(u'A'), u'a');
  EXPECT_EQ(FoldCaseAscii(u'Z'), u'z');
  EXPECT_EQ(FoldCaseAscii(u'@'), u'@');
  EXPECT_EQ(FoldCaseAscii(u'['), u'[');
  EXPECT_EQ(FoldCaseAscii(u'a'), u'a');
  EXPECT_EQ(FoldCaseAscii(u'\u00c4'), u'\u00c4');
}

}  // namespace
