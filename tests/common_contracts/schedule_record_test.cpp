// The shared contracts of the schedule record: switch texts as each program
// reads them, the drive list, the size texts and the calendar day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar_day.h"
#include "schedule_record.h"
#include "size_text.h"

namespace {

// Each case lists what one text reads as under each rule when the default is false; only "1" is on
// for kExact, and "01" is on for kNotZero but off for kFirstNotZero.
TEST(SwitchTexts, EachRuleReadsTheSameTextsItsOwnWay) {
  struct Case {
    const char16_t* text;
    bool exact, notZero, firstNotZero;  // with the default false
  };
  for (const Case& c : {Case{u"1", true, true, true}, Case{u"0", false, false, false},
                        Case{u"", false, false, false}, Case{u"2", false, true, true},
                        Case{u"01", false, true, false}, Case{u"10", false, true, true}}) {
    const std::u16string text = c.text;
    // The text's length marks which case failed, since a UTF-16 string does not print readably.
    EXPECT_EQ(SwitchIsOn(text, SwitchRule::kExact, false), c.exact) << text.size();
    EXPECT_EQ(SwitchIsOn(text, SwitchRule::kNotZero, false), c.notZero) << text.size();
    EXPECT_EQ(SwitchIsOn(text, SwitchRule::kFirstNotZero, false), c.firstNotZero) << text.size();
  }
  // The default decides only where the rule leaves it open.
  EXPECT_TRUE(SwitchIsOn(u"", SwitchRule::kNotZero, true));
  EXPECT_TRUE(SwitchIsOn(u"yes", SwitchRule::kExact, true));
  EXPECT_FALSE(SwitchIsOn(u"0", SwitchRule::kExact, true));
  EXPECT_EQ(OnOffText(true), u"1");
  EXPECT_EQ(OnOffText(false), u"0");
}

TEST(DriveList, JoinsAsEachWriterEndsItAndSplitsBackAtSingleBlanks) {
  const std::vector<std::u16string> drives{u"C:", u"D:"};
  // The writers differ only in a blank after the last drive, and splitting either form gives back
  // the same two drives.
  EXPECT_EQ(JoinScheduleDrives(drives, DriveListEnd::kBlankAfterEach), u"C: D: ");
  EXPECT_EQ(JoinScheduleDrives(drives, DriveListEnd::kNoTrailingBlank), u"C: D:");
  EXPECT_EQ(JoinScheduleDrives({}, DriveListEnd::kBlankAfterEach), u"");
  for (DriveListEnd end : {DriveListEnd::kBlankAfterEach, DriveListEnd::kNoTrailingBlank})
    EXPECT_EQ(SplitScheduleDrives(JoinScheduleDrives(drives, end)), drives);

  struct Case {
    const char16_t* text;
    std::vector<std::u16string> drives;
  };
  // A lone blank gives one empty drive, two blanks give an empty drive between them, a leading
  // blank gives an empty first drive, and one trailing blank adds none.
  for (const Case& c : {Case{u"", {}}, Case{u" ", {u""}}, Case{u"C:  D:", {u"C:", u"", u"D:"}},
                        Case{u"C:  ", {u"C:", u""}}, Case{u" C:", {u"", u"C:"}}})
    EXPECT_EQ(SplitScheduleDrives(c.text), c.drives) << std::u16string(c.text).size();
}

TEST(SizeTexts, EachRuleGivesTheBytesItsProgramReads) {
  constexpr ULONGLONG mb = kBytesPerMegabyte;
  constexpr ULONGLONG refused = 12345;  // left in place when the rule refuses the number
  struct Case {
    const char16_t* text;
    size_t maxChars;
    SizeRule rule;
    ULONGLONG bytes;
  };
  const size_t all = std::u16string_view::npos;
  for (const Case& c : {
           // An empty text yields the empty value passed in as 7.
           Case{u"", 9, SizeRule::kSignedWraps, 7},  // the empty value
           Case{u"12", 9, SizeRule::kSignedWraps, 12 * mb},
           Case{u" +12x", 9, SizeRule::kSignedWraps, 12 * mb},
           Case{u"abc", 9, SizeRule::kSignedWraps, 0},
           Case{u"1234567890123", 9, SizeRule::kSignedWraps, 123456789 * mb},  // nine characters count
           Case{u"-2", 9, SizeRule::kSignedWraps, 0 - 2 * mb},
           Case{u"-2", all, SizeRule::kSignedNoNegative, refused},
           Case{u"0", all, SizeRule::kSignedNoNegative, 0},
           Case{u"-2", all, SizeRule::kSignedClamped, 0},
           Case{u"953674316", all, SizeRule::kSignedClamped, 953674316 * mb},
           Case{u"953674317", all, SizeRule::kSignedClamped, kNoUpperSizeBound},
           Case{u"-99999999999999999999", all, SizeRule::kSignedClamped, kNoUpperSizeBound},
           Case{u"4294967295", all, SizeRule::kUnsigned32, 4294967295ULL * mb},
           Case{u"4294967296", all, SizeRule::kUnsigned32, 4294967295ULL * mb},
           Case{u"-1", all, SizeRule::kUnsigned32, 4294967295ULL * mb},
       }) {
    // Starting at the refused value makes a refusal show as an unchanged value, and the read
    // result must be false exactly then.
    ULONGLONG bytes = refused;
    const bool read = ReadSizeBytes(c.text, c.maxChars, c.rule, 7, &bytes);
    EXPECT_EQ(read, c.bytes != refused) << std::u16string(c.text).size();
    EXPECT_EQ(bytes, c.bytes) << static_cast<int>(c.rule) << " " << std::u16string(c.text).size();
  }
  ULONGLONG megabytes = 0;
  ASSERT_TRUE(ReadSizeMegabytes(u"-3", 9, SizeRule::kSignedWraps, &megabytes));
  // The wrapped megabytes keep -3 when read back as signed.
  EXPECT_EQ(static_cast<LONGLONG>(megabytes), -3);
  // Stored size texts keep their first nine characters.
  EXPECT_EQ(StoredSizeText(u"1234567890"), u"123456789");
}

TEST(DayOfYear, CountsFromZeroByTheGregorianRule) {
  struct Case {
    int year, month, day, dayOfYear;
  };
  // Days count from zero, so March 1 of 2016 is 31 + 29 = 60.
  for (const Case& c : {Case{2016, 3, 1, 60}, Case{2015, 3, 1, 59},
                        Case{2100, 3, 1, 59},  // a century year is no leap year
                        Case{2000, 3, 1, 60},  // unless it is a fourth century year
                        Case{2016, 2, 29, 59}, Case{2015, 1, 31, 30}, Case{2015, 12, 31, 364},
                        Case{2016, 12, 31, 365}, Case{2015, 13, 5, 4}})
    EXPECT_EQ(DayOfYear(c.year, c.month, c.day), c.dayOfYear) << c.year << "-" << c.month << "-" << c.day;
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
}

}  // namespace
