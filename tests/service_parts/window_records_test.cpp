// The records the main window's wizard and Recommended button write, read by
// the service's own reader: the entry, its interval, its options and drives.
#include <gtest/gtest.h>

#include "due_rules.h"
#include "entry_options.h"
#include "recommended_schedules.h"
#include "schedule_entry.h"
#include "schedule_save.h"
#include "settings.h"
#include "test_machine.h"

TEST(WindowRecords, TheServiceReadsWhatTheWizardSaved) {
  quarn_test::TestMachine machine;
  ScheduleDraft draft;
  draft.name = u"Every2h";
  draft.automatic.adTime = u"02 Hours";
  draft.automatic.repeat = true;
  draft.automatic.fillGaps = true;
  draft.automatic.optimizeSystem = true;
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
