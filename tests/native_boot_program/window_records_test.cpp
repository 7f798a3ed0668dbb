// The boot-time schedules the main window writes, read by the boot-time
// program's own reader: when they are due and what they set.
#include <gtest/gtest.h>

#include "boot_program.h"
#include "recommended_schedules.h"
#include "schedule_save.h"
#include "test_machine.h"

TEST(WindowRecords, TheBootTimeProgramReadsWhatTheWindowWrote) {
  quarn_test::TestMachine machine;
  ScheduleDraft draft;
  draft.kind = ScheduleKind::BootTime;
  draft.name = u"Fifth";
  draft.boot.trigger = BootTrigger::EveryMonth;
  draft.boot.monthDay = u"05";
  draft.boot.passes.fillGaps = true;
  draft.boot.drives = ScheduleDrivesText({u"C:", u"D:"});
  ASSERT_EQ(SaveSchedule(draft, nullptr), ScheduleSaveResult::Saved);
  WriteRecommendedBootSchedule({u"C:", u"E:"});

  EXPECT_EQ(boottime::IsScheduleDueOn(u"Fifth", u"2026/03/04", 3, 4), 0);
  EXPECT_EQ(boottime::IsScheduleDueOn(u"Fifth", u"2026/03/05", 4, 5), 1);
  // Recommended-Schedule-2 runs at the first boot of a Sunday.
  EXPECT_EQ(boottime::IsScheduleDueOn(u"Recommended-Schedule-2", u"2026/03/02", 1, 2), 0);
  EXPECT_EQ(boottime::IsScheduleDueOn(u"Recommended-Schedule-2", u"2026/03/01", 0, 1), 1);

  for (const auto& [name, expected] :
       {std::pair{u"Fifth", std::vector<std::u16string>{u"C:", u"D:"}},
        std::pair{u"Recommended-Schedule-2", std::vector<std::u16string>{u"C:", u"E:"}}}) {
    DefragJob job{};
    InitJob(&job, 1);
    PatternList* targets = NewPatternList();
    EXPECT_EQ(boottime::ReadScheduleSettings(name, targets, &job), 1);
    std::vector<std::u16string> drives;
    for (PatternList* node = targets->next; node != nullptr; node = node->next) drives.emplace_back(node->text);
    EXPECT_EQ(drives, expected);
    EXPECT_EQ(job.fillGaps, 1);
    // The window writes "0" for a pass left off, which the boot-time program reads as off.
    EXPECT_EQ(job.optimizeDir, std::u16string(name) == u"Fifth" ? 0 : 1);
    FreePathList(targets);
    ReleaseJobData(&job, 1);
  }
}
