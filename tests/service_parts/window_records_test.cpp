// The records the main window's wizard and Recommended button write, read by
// the service's own reader: the entry, its interval, its options and drives.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "due_rules.h"
#include "entry_options.h"
#include "recommended_schedules.h"
#include "schedule_entry.h"
#include "schedule_row.h"
#include "schedule_save.h"
#include "settings.h"
#include "stored_schedules.h"
#include "test_machine.h"

TEST(WindowRecords, TheServiceReadsWhatTheWizardSaved) {
  quarn_test::TestMachine machine;
  ScheduleDraft draft;
  draft.name = u"Every2h";
  draft.automatic.adTime = u"02 Hours";
  draft.automatic.repeat = true;
  draft.automatic.passes.fillGaps = true;
  draft.automatic.passes.optimizeSystem = true;
  draft.automatic.excludeFilesSize = true;
  draft.automatic.excludeSizeLow = u"3";
  draft.automatic.drives = ScheduleDrivesText({u"C:", u"D:"});
  ASSERT_EQ(SaveSchedule(draft, nullptr), ScheduleSaveResult::Saved);
  WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
  WriteRecommendedAutoSchedule();

  // The template values in AutoDefrag itself are no entry.
  const std::vector<ScheduleEntry> entries = ReadScheduleEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, u"Every2h");
  EXPECT_EQ(entries[1].name, u"Recommended-Schedule-1");
  EXPECT_EQ(IntervalMinutes(entries[0]), 120u);
  EXPECT_TRUE(entries[0].Is(u"Regular", u"1"));
  EXPECT_TRUE(entries[1].Is(u"ITD", u"1"));
  EXPECT_EQ(entries[1].Value(u"IdleTime").substr(0, 2), u"05");
  EXPECT_EQ(entries[1].Value(u"Factor"), u"05");

  DefragJob job{};
  InitJob(&job, 1);
  PatternList* head = NewPatternList();
  EXPECT_EQ(ReadEntryOptions(entries[0], &job, head), 1);
  EXPECT_EQ(job.fillGaps, 1);
  EXPECT_EQ(job.optimizeDir, 0);
  EXPECT_EQ(job.optimizeSystem, 1);
  EXPECT_EQ(job.excludeSizeLow, 3u * 1048576);
  std::vector<std::u16string> drives;
  for (PatternList* node = head->next; node != nullptr; node = node->next) drives.emplace_back(node->text);
  EXPECT_EQ(drives, (std::vector<std::u16string>{u"C:", u"D:"}));
  FreePathList(head);
  ReleaseJobData(&job, 1);
}

// The service reads a value into the same buffer as the window: a Drives
// value that fills it is read whole by both, one unit more by neither (the
// service then runs no drive), and so is a size value in its smaller buffer.
TEST(WindowRecords, ATextTooLongForItsBufferReadsAsEmptyInBothPrograms) {
  quarn_test::TestMachine machine;
  ScheduleDraft draft;
  draft.name = u"Drives";
  draft.automatic.repeat = true;
  draft.automatic.adTime = u"30 Minutes";
  draft.automatic.excludeFilesSize = true;
  ASSERT_EQ(SaveSchedule(draft, nullptr), ScheduleSaveResult::Saved);
  struct Case {
    size_t drivesChars;  // without the terminator
    size_t sizeChars;
    bool read;
  };
  for (const Case& c : {Case{1023, 99, true}, Case{1024, 100, false}, Case{4000, 400, false}}) {
    std::u16string drives;
    while (drives.size() < c.drivesChars) drives += u"E: ";
    drives.resize(c.drivesChars);
    std::u16string low(c.sizeChars, u'0');
    low.back() = u'7';
    WriteSetting(u"AutoDefrag\\Drives", u"Drives", drives.c_str());
    WriteSetting(u"AutoDefrag\\Drives", u"ExcludeSizeLow", low.c_str());

    const std::vector<ScheduleEntry> entries = ReadScheduleEntries();
    ASSERT_EQ(entries.size(), 1u);
    DefragJob job{};
    InitJob(&job, 1);
    PatternList* head = NewPatternList();
    EXPECT_EQ(ReadEntryOptions(entries[0], &job, head), c.read ? 1 : 0) << c.drivesChars;
    EXPECT_EQ(head->next != nullptr, c.read) << c.drivesChars;
    EXPECT_EQ(job.excludeSizeLow, c.read ? 7u * 1048576 : 0u) << c.sizeChars;
    FreePathList(head);
    ReleaseJobData(&job, 1);
    EXPECT_EQ(ReadScheduleRow(u"AutoDefrag\\Drives", false).drives.empty(), !c.read) << c.drivesChars;
  }
}

// An ASCII name as an SQL blob literal of its UTF-16 units, as the registry
// file keeps them: little-endian names, big-endian folded names (which sort
// in the registry's order).
std::string NameBlob(const std::string& name, bool bigEndian) {
  std::string blob = "X'";
  const char digits[] = "0123456789ABCDEF";
  for (unsigned char c : name) {
    const std::string low = {digits[c >> 4], digits[c & 15]};
    blob += bigEndian ? "00" + low : low + "00";
  }
  return blob + "'";
}

// A key whose name is too long for the readers' buffers (which a registry
// made before names were limited may hold) is passed over: the service and
// the Scheduler page both go on to the schedules after it.
TEST(WindowRecords, AKeyNameTooLongToReadIsPassedOver) {
  quarn_test::TestMachine machine;
  for (const char16_t* name : {u"A First", u"M", u"Z Last"}) {
    ScheduleDraft draft;
    draft.name = name;
    draft.automatic.repeat = true;
    draft.automatic.adTime = u"30 Minutes";
    ASSERT_EQ(SaveSchedule(draft, nullptr), ScheduleSaveResult::Saved);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((machine.dir() / "registry.sqlite").c_str(), &db), SQLITE_OK);
  const std::string longName(1100, 'M');
  const std::string rename = "UPDATE keys SET name = " + NameBlob(longName, false) +
                             ", folded = " + NameBlob(longName, true) + " WHERE name = " + NameBlob("M", false) + ";";
  EXPECT_EQ(sqlite3_exec(db, rename.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);

  std::vector<std::u16string> names;
  for (const ScheduleEntry& entry : ReadScheduleEntries()) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A First", u"Z Last"}));
  EXPECT_EQ(StoredScheduleKeys(), (std::vector<std::u16string>{u"AutoDefrag\\A First", u"AutoDefrag\\Z Last"}));
}
