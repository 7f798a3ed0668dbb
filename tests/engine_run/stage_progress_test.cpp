// Stage percentages, the end of a stage and the status text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "job_heap.h"
#include "recording_hooks.h"
#include "stage_progress.h"

namespace {

using quarn_test::EventsOf;
using quarn_test::ClearHookEvents;

// A zeroed DefragJob, so every total and counter a case leaves unset starts at 0.
struct Job {
  DefragJob job;
  Job() { std::memset(static_cast<void*>(&job), 0, sizeof(job)); }
};

// The percentages reported for `steps` steps of stage, with the stage's
// total set by setup.
std::vector<ULONGLONG> Reported(INT32 stage, const std::function<void(DefragJob*)>& setup,
                                int steps, INT32 reportedStage) {
  // Each call counts one step; only progress events are collected, and counting alone is expected
  // to end no stage.
  Job j;
  setup(&j.job);
  ClearHookEvents();
  for (int i = 0; i < steps; ++i) UpdateStageProgress(stage, &j.job);
  std::vector<ULONGLONG> percents;
  for (const auto& call : EventsOf("progress")) {
    EXPECT_EQ(call.stage, reportedStage);
    percents.push_back(call.percent);
  }
  EXPECT_TRUE(EventsOf("stage").empty());
  return percents;
}

std::vector<ULONGLONG> Range(ULONGLONG first, ULONGLONG last) {
  std::vector<ULONGLONG> values;
  for (ULONGLONG v = first; v <= last; ++v) values.push_back(v);
  return values;
}

TEST(StageProgress, PercentTable) {
  struct Case {
    const char* what;
    INT32 stage;
    std::function<void(DefragJob*)> setup;
    int steps;
    INT32 reportedStage;
    std::vector<ULONGLONG> expected;
  };
  // The table expects steps done times 100 over the stage's total, held at 99, reported only when
  // it changes: with 2 fragmented files step 1 gives 50, step 2 gives 99, steps 3 to 5 add
  // nothing, and a total of 0 reports nothing. Stages 3 and 4, the system pass's two steps, report
  // as stage 5: with itemCount 2, stage 3 gives 25 then 49; stage 4, from lastPercent 49, gives 75
  // then 99.
  const std::vector<Case> cases = {
      {"three fragmented items", 1, [](DefragJob* j) { j->fragmentedFileCount = 2; j->fragmentedDirectoryCount = 1; },
       3, 1, {33, 66, 99}},
      {"steps past the total stay at 99", 1, [](DefragJob* j) { j->fragmentedFileCount = 2; }, 5, 1, {50, 99}},
      {"a thousand items: each percent once", 1, [](DefragJob* j) { j->fragmentedFileCount = 1000; }, 1000, 1,
       Range(1, 99)},
      {"nothing fragmented", 1, [](DefragJob*) {}, 4, 1, {}},
      {"analysis has no total", 0, [](DefragJob*) {}, 10, 0, {}},
      {"directories: two sweeps per item", 2, [](DefragJob* j) { j->itemCount = 2; }, 4, 2, {25, 50, 75, 99}},
      {"system, first step tops at 49", 3, [](DefragJob* j) { j->itemCount = 2; }, 4, 5, {25, 49}},
      {"system, second step from 50, never 100 early", 4,
       [](DefragJob* j) { j->layoutFiles = 2; j->lastPercent = 49; }, 6, 5, {75, 99}},
      {"system stage itself counts nothing", 5, [](DefragJob* j) { j->itemCount = 2; j->layoutFiles = 2; }, 4, 5, {}},
      {"fill gaps", 6, [](DefragJob* j) { j->gapCount = 4; }, 4, 6, {25, 50, 75, 99}},
      {"fast area", 7, [](DefragJob* j) { j->itemCount = 3; }, 3, 7, {33, 66, 99}},
      {"unknown stage", 8, [](DefragJob* j) { j->itemCount = 3; j->gapCount = 3; }, 3, 8, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reported(c.stage, c.setup, c.steps, c.reportedStage), c.expected) << c.what;
  }
}

// One item and one layout file: the clear-zone step reaches its top at once, shown as 49, and the
// layout step continues to 99 once the counter is reset.
TEST(StageProgress, SecondSystemStepContinuesAboveTheFirst) {
  Job j;
  j.job.itemCount = 1;
  j.job.layoutFiles = 1;
  ClearHookEvents();
  for (int i = 0; i < 3; ++i) UpdateStageProgress(StageSystemClearZone, &j.job);
  j.job.progressCounter = 0;  // the pass resets only the counter between its steps
  for (int i = 0; i < 3; ++i) UpdateStageProgress(StageSystemPlaceLayout, &j.job);
  std::vector<ULONGLONG> percents;
  for (const auto& call : EventsOf("progress")) percents.push_back(call.percent);
  EXPECT_EQ(percents, (std::vector<ULONGLONG>{49, 99}));
}

// Each ended stage shows a 100 percent progress event followed by the stage event; steps 3 and 4,
// the unknown 8 and -1 produce no event.
TEST(StageProgress, FinishStageEndsOnlyReportedStages) {
  Job j;
  for (INT32 stage : {0, 1, 2, 5, 6, 7}) {
    ClearHookEvents();
    FinishStage(stage, &j.job);
    const auto& calls = quarn_test::HookEvents();
    ASSERT_EQ(calls.size(), 2u) << stage;
    EXPECT_EQ(calls[0].kind, "progress");
    EXPECT_EQ(calls[0].stage, stage);
    EXPECT_EQ(calls[0].percent, 100u);
    EXPECT_EQ(calls[1].kind, "stage");
    EXPECT_EQ(calls[1].stage, stage);
  }
  for (INT32 stage : {3, 4, 8, -1}) {
    ClearHookEvents();
    FinishStage(stage, &j.job);
    EXPECT_TRUE(quarn_test::HookEvents().empty()) << stage;
  }
}

TEST(StageProgress, StatusTextCarriesACappedPercent) {
  Job j;
  struct Case {
    ULONGLONG percent;
    std::u16string text;
    std::u16string expected;
  };
  const std::u16string path = u"C:\\Data\\a.bin";
  // Paths longer than any short line, and one so long that the line is cut
  // at its 32766 characters.
  const std::u16string deep = u"C:" + std::u16string(2000, u'd') + u"\\a.bin";
  const std::u16string endless = u"C:\\" + std::u16string(40000, u'e');
  // Percent 0 leaves the text bare, even past 32766 characters; any other percent adds a "(N%)  "
  // prefix with two spaces, 100 and above shown as 99, and only then is the line cut to 32766
  // characters.
  const Case cases[] = {
      {0, path, path},
      {42, path, u"(42%)  " + path},
      {100, path, u"(99%)  " + path},
      {150, path, u"(99%)  " + path},
      {7, deep, u"(7%)  " + deep},
      {0, endless, endless},
      {55, endless, (u"(55%)  " + endless).substr(0, 32766)},
  };
  for (const Case& c : cases) {
    ClearHookEvents();
    ShowStatusText(c.text.c_str(), &j.job, c.percent);
    const auto calls = EventsOf("status");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, c.expected) << c.percent << ", a text of " << c.text.size();
  }
  ClearHookEvents();
  ShowStatusText(u"", &j.job, 0);
  EXPECT_EQ(EventsOf("status").at(0).text, u"");
  DestroyJobHeap();
}

}  // namespace
