// A second host of the engine, beside QuarnDC: its hooks name the passes
// from the pass table and announce the next one, and it runs its paths
// through the engine's per-path loop on a built Windows drive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "built_drive.h"
#include "engine_hooks.h"
#include "html_report.h"
#include "job_heap.h"
#include "pass_table.h"
#include "path_loop.h"
#include "settings.h"
#include "test_machine.h"
#include "volume_fixture.h"

namespace {

// What the host saw, one line per event, in order.
std::vector<std::string> g_transcript;

std::string Narrow(const WCHAR* text) {
  std::string narrow;
  for (; text != nullptr && *text != 0; ++text) narrow.push_back(static_cast<char>(*text));
  return narrow;
}

void Note(const std::string& line) { g_transcript.push_back(line); }

}  // namespace

// ---- The host's engine hooks ----

void OnStatusText(const WCHAR*, DefragJob*) {}
void OnFileStarted(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*) {}
void OnFileFinished(FileRecord*, ULONGLONG, ULONGLONG, DefragJob*, INT32) {}

void OnProgress(INT32 stage, ULONGLONG percent, DefragJob*) {
  const PassEntry* pass = PassOfStage(stage);
  ASSERT_NE(pass, nullptr) << "progress of stage " << stage;
  // Only the stage's end is noted: the steps between depend on the volume.
  if (percent == 100) Note("100 " + (pass->label != nullptr ? Narrow(pass->label) : "Analysis"));
}

void OnStageFinished(INT32 stage, DefragJob* job) {
  Note("end " + std::to_string(stage));
  const PassEntry* next = NextPassToRun(stage, job);
  if (next != nullptr) Note("next " + Narrow(next->label));
}

namespace {

// ---- The host's steps around each path ----

struct HostState {
  INT32 goOnAfterRejection = 1;
  bool stopInFirstRun = false;
  std::vector<SIZE_T> heapBytesBeforeRun;  // the job heap's bytes in use as each path starts
};

INT32 PathRejected(DefragJob* job, void* context) {
  Note("rejected " + Narrow(job->path));
  return static_cast<HostState*>(context)->goOnAfterRejection;
}
void BeforeRun(DefragJob* job, void* context) {
  Note("run " + Narrow(job->path));
  auto* state = static_cast<HostState*>(context);
  state->heapBytesBeforeRun.push_back(JobHeapBytesInUse());
  if (state->stopInFirstRun) job->stop = 1;
}
void AfterRun(DefragJob* job, void*) { Note("ran " + Narrow(job->path)); }
void BeforeReport(DefragJob* job, void*) { Note("report " + Narrow(job->path)); }
void AfterPath(DefragJob* job, void*) { Note("done " + Narrow(job->path)); }

class SecondHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(drive_.image.empty());
    WriteSetting(u"", u"Path", u"Q:\\");
    before_ = quarn_test::ManifestOf(drive_.image);
    std::memset(static_cast<void*>(&job_), 0, sizeof(job_));
    InitJob(&job_, 1);
    job_.optimizeDir = 1;
    job_.optimizeSystem = 1;
    job_.freeSpace = 1;
    job_.fillGaps = 1;
    list_ = NewPatternList();
    ASSERT_NE(list_, nullptr);
    host_.pathRejected = PathRejected;
    host_.beforeRun = BeforeRun;
    host_.afterRun = AfterRun;
    host_.beforeReport = BeforeReport;
    host_.afterPath = AfterPath;
    host_.reportLevel = 1;
    host_.reportCaption = u" - Second Host Report";
    host_.context = &state_;
    g_transcript.clear();
  }
  void TearDown() override {
    FreePathList(list_);
    ReleaseJobData(&job_, 1);
    EXPECT_TRUE(quarn_test::VolumeIsSound(drive_.image));
    EXPECT_TRUE(quarn_test::SameContent(before_, quarn_test::ManifestOf(drive_.image)));
  }

  void AddPaths(std::initializer_list<const WCHAR*> paths) {
    for (const WCHAR* path : paths) ASSERT_NE(AppendPatternNode(LastPatternNode(list_), path), nullptr);
  }

  // The report file's text, narrowed; "" when there is none.
  std::string ReportText() {
    const std::string bytes = quarn_test::ReadWholeFile(drive_.machine.dir() / "install" / "QuarnDefrag.html");
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(bytes[i]);
    return text;
  }

  quarn_test::BuiltDrive drive_{"small", 5};
  quarn::ntfs_image::Manifest before_;
  DefragJob job_;
  PatternList* list_ = nullptr;
  HostState state_;
  PathLoopHost host_{};
};

TEST_F(SecondHostTest, EveryStageOfEveryPathInOrderWithTheHostsStepsAround) {
  AddPaths({u"C:\\", u"C:\\NoSuchFolder", u"C:\\Windows"});
  EXPECT_EQ(RunPathLoop(list_, &job_, host_), kLoopCompleted);
  const std::vector<std::string> expected = {
      "run C:\\",
      "100 Analysis", "end 0", "next Defragmenting",
      "100 Defragmenting", "end 1", "next Optimizing Directories",
      "100 Optimizing Directories", "end 2", "next Optimizing System",
      "100 Optimizing System", "end 5", "next Freeing Space",
      "100 Freeing Space", "end 7", "next Filling Gaps",
      "100 Filling Gaps", "end 6",
      "ran C:\\", "report C:\\", "done C:\\",
      "rejected C:\\NoSuchFolder",
      // A folder runs only the analysis and the defragment pass.
      "run C:\\Windows",
      "100 Analysis", "end 0", "next Defragmenting",
      "100 Defragmenting", "end 1",
      "ran C:\\Windows", "report C:\\Windows", "done C:\\Windows",
  };
  EXPECT_EQ(g_transcript, expected);
  const std::string report = ReportText();
  EXPECT_NE(report.find("<a name='C:\\'></a>"), std::string::npos);
  EXPECT_NE(report.find("<br><br><a name='C:\\Windows'></a>"), std::string::npos);
  EXPECT_EQ(report.find("NoSuchFolder"), std::string::npos);
}

TEST_F(SecondHostTest, ARejectedPathOrAStopEndsTheLoop) {
  struct Case {
    const char* what;
    INT32 goOnAfterRejection;
    bool stop;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"the host ends the loop at a path that does not open", 0, false, {"rejected C:\\NoSuchFolder"}},
      {"a stopped path gets no report section and no path follows", 1, true,
       {"run C:\\", "100 Analysis", "end 0", "next Defragmenting", "100 Defragmenting", "end 1",
        "next Optimizing Directories", "100 Optimizing Directories", "end 2", "next Optimizing System",
        "100 Optimizing System", "end 5", "next Freeing Space", "100 Freeing Space", "end 7",
        "next Filling Gaps", "100 Filling Gaps", "end 6", "ran C:\\", "done C:\\"}},
  };
  for (const Case& c : cases) {
    FreePathList(list_);
    list_ = NewPatternList();
    if (c.stop) {
      AddPaths({u"C:\\", u"C:\\Windows"});
    } else {
      AddPaths({u"C:\\NoSuchFolder", u"C:\\"});
    }
    state_.goOnAfterRejection = c.goOnAfterRejection;
    state_.stopInFirstRun = c.stop;
    job_.stop = 0;
    g_transcript.clear();
    EXPECT_EQ(RunPathLoop(list_, &job_, host_), kLoopEnded) << c.what;
    EXPECT_EQ(g_transcript, c.expected) << c.what;
    EXPECT_EQ(ReportText(), "") << c.what;
  }
}

// Only the path the loop ends with leaves its tree to the job heap: a path
// with another behind it gives every block back, so that a long list of
// paths does not pile up their trees. Either way the job holds no tree and
// no special files once the loop is done.
TEST_F(SecondHostTest, EachPathButTheLastFreesItsTreeBeforeTheNext) {
  job_.optimizeDir = job_.optimizeSystem = job_.freeSpace = job_.fillGaps = 0;
  job_.analyzeOnly = 1;
  AddPaths({u"C:\\", u"C:\\", u"C:\\"});
  EXPECT_EQ(RunPathLoop(list_, &job_, host_), kLoopCompleted);
  ASSERT_EQ(state_.heapBytesBeforeRun.size(), 3u);
  EXPECT_EQ(state_.heapBytesBeforeRun[1], state_.heapBytesBeforeRun[0]);
  EXPECT_EQ(state_.heapBytesBeforeRun[2], state_.heapBytesBeforeRun[0]);
  EXPECT_EQ(job_.fileTree, nullptr);
  EXPECT_EQ(job_.specialFiles, nullptr);
}

}  // namespace
