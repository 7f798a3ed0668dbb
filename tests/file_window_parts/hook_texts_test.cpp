// What the file window's hooks leave in its view, stage by stage: the pass
// that follows in pane 0 and the title at 0 %, then its percent, the bar
// leaving the marquee after the analysis; an analyse-only run keeps the
// marquee, and a stopped job changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "defrag_job.h"
#include "engine_hooks.h"
#include "file_window_status.h"
#include "utf16_text.h"

namespace {

class FileWindowHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    job_.stop = 0;
    job_.path = u"C:\\";
    job_.isDriveRoot = 1;
    job_.runOutcome = kRunCompleted;
    job_.analyzeOnly = 0;
    job_.optimizeDir = 1;
    job_.optimizeSystem = 0;
    job_.freeSpace = 1;
    job_.fillGaps = 1;
    StatusView opening;
    opening.pane0 = u"  Ready";
    opening.marquee = true;
    TheFileWindowStatus().Reset(opening);
  }

  std::string Pane0() const { return Utf8FromUtf16(TheFileWindowStatus().Peek().pane0); }
  std::string Title() const { return Utf8FromUtf16(TheFileWindowStatus().Peek().title); }

  DefragJob job_{};
};

TEST_F(FileWindowHooks, EachStageAnnouncesTheNextPassAndItsPercent) {
  struct Step {
    bool finished;  // OnStageFinished, else OnProgress
    INT32 stage;
    ULONGLONG percent;
    const char* pane0;
    const char* title;
    int position;
  };
  const Step steps[] = {
      {true, StageAnalysis, 0, "  (C:\\) Defragmenting... 0%", "0% Defragmenting (C:\\)...", 0},
      {false, StageDefragment, 42, "  (C:\\) Defragmenting... 42%", "42% Defragmenting (C:\\)...", 42},
      {true, StageDefragment, 0, "  (C:\\) Optimizing Directories... 0%",
       "0% Optimizing Directories (C:\\)...", 0},
      {false, StageOptimizeDirectories, 7, "  (C:\\) Optimizing Directories... 7%",
       "7% Optimizing Directories (C:\\)...", 7},
      // The system pass is off: freeing space follows the directories.
      {true, StageOptimizeDirectories, 0, "  (C:\\) Freeing Space... 0%", "0% Freeing Space (C:\\)...", 0},
      {true, StageFreeFastArea, 0, "  (C:\\) Filling Gaps... 0%", "0% Filling Gaps (C:\\)...", 0},
      {false, StageFillGaps, 99, "  (C:\\) Filling Gaps... 99%", "99% Filling Gaps (C:\\)...", 99},
      // The system pass's two counted steps are no stage of their own.
      {false, StageSystemClearZone, 30, "  (C:\\) Filling Gaps... 99%", "99% Filling Gaps (C:\\)...", 99},
      // Nothing follows the last pass: the texts stay, the bar goes to 0.
      {true, StageFillGaps, 0, "  (C:\\) Filling Gaps... 99%", "99% Filling Gaps (C:\\)...", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.finished ? "finished " : "progress ") + std::to_string(step.stage));
    if (step.finished) OnStageFinished(step.stage, &job_);
    else OnProgress(step.stage, step.percent, &job_);
    EXPECT_EQ(Pane0(), step.pane0);
    EXPECT_EQ(Title(), step.title);
    EXPECT_EQ(TheFileWindowStatus().Peek().progress, step.position);
    EXPECT_FALSE(TheFileWindowStatus().Peek().marquee);
  }
}

TEST_F(FileWindowHooks, AnAnalyseOnlyRunKeepsTheMarquee) {
  job_.analyzeOnly = 1;
  OnProgress(StageAnalysis, 60, &job_);
  OnStageFinished(StageAnalysis, &job_);
  EXPECT_TRUE(TheFileWindowStatus().Peek().marquee);
  EXPECT_EQ(Pane0(), "  Ready");
  EXPECT_EQ(Title(), "");
}

TEST_F(FileWindowHooks, AFolderRunsNoDrivePasses) {
  job_.path = u"C:\\docs";
  job_.isDriveRoot = 0;
  OnStageFinished(StageDefragment, &job_);
  // Nothing follows the defragment pass of a folder.
  EXPECT_EQ(Pane0(), "  Ready");
  OnProgress(StageDefragment, 5, &job_);
  EXPECT_EQ(Pane0(), "  (C:\\docs) Defragmenting... 5%");
  EXPECT_EQ(Title(), "5% Defragmenting (C:\\docs)...");
}

TEST_F(FileWindowHooks, AStoppedJobChangesNothing) {
  for (int32_t stop : {1, -1}) {
    job_.stop = stop;
    OnStageFinished(StageAnalysis, &job_);
    OnProgress(StageDefragment, 50, &job_);
    OnStatusText(u"C:\\file.bin", &job_);
    const StatusView shown = TheFileWindowStatus().Peek();
    EXPECT_EQ(Utf8FromUtf16(shown.pane0), "  Ready");
    EXPECT_EQ(Utf8FromUtf16(shown.pane1), "");
    EXPECT_TRUE(shown.marquee);
    EXPECT_EQ(shown.progress, 0);
  }
}

TEST_F(FileWindowHooks, StatusTextNamesTheFileBeingMoved) {
  OnStatusText(u"(12%)  C:\\Data\\big.bin", &job_);
  EXPECT_EQ(Utf8FromUtf16(TheFileWindowStatus().Peek().pane1), "    Moving (12%)  C:\\Data\\big.bin");
  OnStatusText(u"", &job_);
  EXPECT_EQ(Utf8FromUtf16(TheFileWindowStatus().Peek().pane1), "    Processing...");
}

}  // namespace
