// The wildcard rule and the case-insensitive substring search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_strings.h"
#include "job_heap.h"
#include "pattern_list.h"
#include "pattern_matcher.h"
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

// The rule as it reads, one level of recursion per "*": the oracle the
// matcher is held against on every short text and pattern.
INT32 MatchByRecursion(const WCHAR* text, const WCHAR* pattern) {
  while (*text != 0 && *pattern != 0) {
    if (FoldCaseAscii(*pattern) == FoldCaseAscii(*text) || *pattern == u'?') {
      ++text;
      ++pattern;
      continue;
    }
    if (*pattern != u'*') return 0;
    if (pattern[1] == 0) return 1;
    for (; *text != 0; ++text) {
      if (MatchByRecursion(text, pattern + 1) == 1) return 1;
    }
    return 0;
  }
  while (*pattern == u'*') ++pattern;
  return (*text == 0 && *pattern == 0) ? 1 : 0;
}

// Every text and pattern of up to `length` units over `alphabet`.
std::vector<std::u16string> AllWords(const std::u16string& alphabet, size_t length) {
  std::vector<std::u16string> words{u""};
  for (size_t from = 0, n = 0; n < length; ++n) {
    const size_t to = words.size();
    for (size_t w = from; w < to; ++w) {
      for (char16_t unit : alphabet) words.push_back(words[w] + unit);
    }
    from = to;
  }
  return words;
}

TEST(Wildcard, AgreesWithTheRuleOnEveryShortTextAndPattern) {
  // Letters of both cases, the two wildcards (also as text characters),
  // a separator and a letter outside A to Z.
  const std::vector<std::u16string> texts = AllWords(u"aA*?\\\u00e4", 4);
  const std::vector<std::u16string> patterns = AllWords(u"a*?\\", 5);
  size_t disagreements = 0;
  for (const std::u16string& pattern : patterns) {
    for (const std::u16string& text : texts) {
      const INT32 expected = pattern == u"*" ? 1 : MatchByRecursion(text.c_str(), pattern.c_str());
      if (MatchWildcard(text.c_str(), pattern.c_str()) != expected && ++disagreements <= 10) {
        ADD_FAILURE() << std::string(text.begin(), text.end()) << " against "
                      << std::string(pattern.begin(), pattern.end()) << ": expected " << expected;
      }
    }
  }
  EXPECT_EQ(disagreements, 0u);
}

// Patterns of many stars against a deep path: the recursion above tries
// every way to share the path among the stars (minutes for these); the
// matcher answers at once.
TEST(Wildcard, ManyStarsAgainstADeepPath) {
  std::u16string deep = u"C:";
  for (int level = 0; level < 46; ++level) deep += u"\\folder" + std::u16string(1, static_cast<char16_t>(u'a' + level % 26));
  const std::u16string file = deep + u"\\q";
  struct Case {
    std::u16string text;
    std::u16string pattern;
    INT32 match;
  };
  const Case cases[] = {
      {deep + u"\\x", u"*\\*\\*\\*\\*\\*\\*\\*\\q", 0},
      {file, u"*\\*\\*\\*\\*\\*\\*\\*\\q", 1},
      {deep, u"*?*?*?*?*?*?*?*?*?*?*?*?#", 0},
      {file, u"*A*B*C*D*E*F*G*H*I*J*K*L*M*N*O*P*Q", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchWildcard(c.text.c_str(), c.pattern.c_str()), c.match)
        << std::string(c.pattern.begin(), c.pattern.end());
  }
}

// A text longer than the matcher's stack buffer takes the heap path.
TEST(Wildcard, LongTexts) {
  const std::u16string text = u"C:\\" + std::u16string(5000, u'x') + u".tmp";
  EXPECT_EQ(MatchWildcard(text.c_str(), u"c:\\*x*.TMP"), 1);
  EXPECT_EQ(MatchWildcard(text.c_str(), u"c:\\*y*.tmp"), 0);
  EXPECT_EQ(MatchWildcard(text.c_str(), text.c_str()), 1);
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

std::string Narrow(const std::u16string& text) {
  std::string narrow;
  for (char16_t unit : text) narrow += unit < 0x80 ? static_cast<char>(unit) : '#';
  return narrow;
}

// A list of the patterns in their order, on the job heap.
PatternList* ListOf(const std::vector<std::u16string>& patterns) {
  PatternList* list = NewPatternList();
  PatternList* last = list;
  for (const std::u16string& pattern : patterns) last = AddPatternEntry(last, pattern.c_str());
  return list;
}

// The answer of the list walked entry by entry, as the rule reads.
INT32 AnyByRule(const std::u16string& text, const std::vector<std::u16string>& patterns) {
  for (const std::u16string& pattern : patterns) {
    if (MatchWildcard(text.c_str(), pattern.c_str()) == 1) return 1;
  }
  return 0;
}

// Patterns of the kinds list files hold (full paths, folders as path\*,
// wildcard expressions) with the rule's corners: "*" alone, "?", case,
// letters outside A to Z, a "*" of the text facing one of the pattern.
const std::vector<std::u16string> kListPatterns = {
    u"*", u"?", u"", u"**", u"*?", u"?*", u"a?c", u"x*", u"x*abc", u"*.tmp", u"*.TMP", u"*.mp?",
    u"C:\\Temp\\*", u"c:\\temp\\*.LOG", u"C:\\TEMP", u"D:\\Data\\big.iso", u"?:\\Windows\\*",
    u"*\\desktop.ini", u"C:\\*\\x", u"C:\\x*y", u"*a*b*", u"[.txt", u"\u00c4.txt", u"C:\\Temp\\a?",
    u"c:\\temp\\*\\*.bak", u"?:\\pagefile.sys", u"C:\\Temp\\",
};
const std::vector<std::u16string> kListPaths = {
    u"", u"a", u"x", u"?", u"*", u"abc", u"ac", u"abbc", u"x*abc", u"xabc", u"a*c", u"C:\\Temp",
    u"c:\\temp", u"C:\\TEMP\\", u"C:\\Temp\\", u"c:\\temp\\a\\b.txt", u"C:\\Temp\\run.log",
    u"C:\\Temp\\ab", u"C:\\Temp\\a", u"C:\\x.tmp", u"a.TMP", u"mp3.mpg", u"song.mp", u"D:\\DATA\\BIG.ISO",
    u"D:\\Data\\big.iso2", u"C:\\Windows\\desktop.ini", u"E:\\Windows\\System32", u"C:\\a\\x",
    u"C:\\xy", u"C:\\x*y", u"C:\\xay", u"{.txt", u"[.txt", u"\u00e4.txt", u"\u00c4.txt",
    u"C:\\Temp\\d\\old.BAK", u"C:\\pagefile.sys", u"ab", u"ba",
};

// The indexed list answers as the entry-by-entry walk, for every pattern
// alone, for every pair and for the whole list, on every path.
TEST(PatternMatcher, AnswersAsTheRuleEntryByEntry) {
  std::vector<std::vector<std::u16string>> lists;
  for (const std::u16string& a : kListPatterns) {
    lists.push_back({a});
    for (const std::u16string& b : kListPatterns) lists.push_back({a, b});
  }
  lists.push_back(kListPatterns);
  std::vector<std::u16string> noStar;
  for (const std::u16string& p : kListPatterns) {
    if (p != u"*") noStar.push_back(p);
  }
  lists.push_back(noStar);
  for (const std::vector<std::u16string>& patterns : lists) {
    PatternList* list = ListOf(patterns);
    const PatternMatcher matcher(list);
    for (const std::u16string& path : kListPaths) {
      const INT32 expected = AnyByRule(path, patterns);
      if (matcher.Matches(path.c_str()) != expected) {
        std::string names;
        for (const std::u16string& p : patterns) names += " [" + Narrow(p) + "]";
        ADD_FAILURE() << Narrow(path) << " against" << names << ": expected " << expected;
      }
    }
    EXPECT_EQ(matcher.Matches(nullptr), 0);
  }
  DestroyJobHeap();
}

// Every short pattern alone against every short text, the wildcards also as
// text characters.
TEST(PatternMatcher, AgreesWithTheRuleOnEveryShortTextAndPattern) {
  const std::vector<std::u16string> texts = AllWords(u"aA*?\\\u00e4", 4);
  const std::vector<std::u16string> patterns = AllWords(u"aA*?\\", 4);
  size_t disagreements = 0;
  for (const std::u16string& pattern : patterns) {
    PatternList* list = ListOf({pattern});
    const PatternMatcher matcher(list);
    for (const std::u16string& text : texts) {
      const INT32 expected = MatchWildcard(text.c_str(), pattern.c_str());
      if (matcher.Matches(text.c_str()) != expected && ++disagreements <= 10) {
        ADD_FAILURE() << Narrow(text) << " against " << Narrow(pattern) << ": expected " << expected;
      }
    }
  }
  EXPECT_EQ(disagreements, 0u);
  DestroyJobHeap();
}

// A long list is indexed on first use; the index must follow the list when
// entries are added, and two lists matched in turn keep their own answers.
TEST(PatternMatcher, LongListsFollowTheirChanges) {
  std::vector<std::u16string> patterns;
  for (int i = 0; i < 40; ++i) patterns.push_back(u"C:\\Keep\\file" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + std::u16string(1, static_cast<char16_t>(u'0' + i / 26)));
  PatternList* exclude = ListOf(patterns);
  PatternList* remove = ListOf({u"*.one", u"*.two", u"*.three", u"*.four", u"*.five", u"*.six",
                                u"*.seven", u"*.eight", u"*.nine", u"*.ten"});
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(MatchesAnyPattern(u"c:\\keep\\FILEB0", exclude), 1);
    EXPECT_EQ(MatchesAnyPattern(u"C:\\Keep\\x.tmp", exclude), 0);
    EXPECT_EQ(MatchesAnyPattern(u"C:\\Keep\\x.TEN", remove), 1);
    EXPECT_EQ(MatchesAnyPattern(u"C:\\Keep\\fileb0", remove), 0);
  }
  AddPatternEntry(LastPatternNode(exclude), u"*.tmp");
  EXPECT_EQ(MatchesAnyPattern(u"C:\\Keep\\x.tmp", exclude), 1) << "an added entry counts at once";
  EXPECT_EQ(MatchesAnyPattern(u"C:\\Keep\\x.tmp", remove), 0);
  FreePatternList(exclude);
  PatternList* other = ListOf(std::vector<std::u16string>(20, u"D:\\Other"));
  EXPECT_EQ(MatchesAnyPattern(u"c:\\keep\\fileb0", other), 0) << "a new list is not taken for a freed one";
  EXPECT_EQ(MatchesAnyPattern(u"d:\\other", other), 1);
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
