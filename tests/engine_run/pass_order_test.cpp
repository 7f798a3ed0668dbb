// The pass order of a defragmenting run on a built Windows drive: which
// stages end, in which order, for a drive root, a folder and a stopped job,
// and that the whole run loses nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "built_drive.h"
#include "job_run.h"
#include "recording_hooks.h"
#include "volume_fixture.h"

namespace {

struct PassOrderCase {
  const char* what;
  const char16_t* path;
  INT32 stopBefore;
  std::vector<INT32> stages;  // in the order they end
};

void PrintTo(const PassOrderCase& c, std::ostream* os) { *os << c.what; }

class PassOrderTest : public ::testing::TestWithParam<PassOrderCase> {};

// The stages that ended, in order; each must have shown 100 just before.
std::vector<INT32> EndedStages() {
  std::vector<INT32> ended;
  const auto& events = quarn_test::HookEvents();
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind != "stage") continue;
    EXPECT_TRUE(i > 0 && events[i - 1].kind == "progress" && events[i - 1].percent == 100 &&
                events[i - 1].stage == events[i].stage)
        << "stage " << events[i].stage;
    ended.push_back(events[i].stage);
  }
  return ended;
}

TEST_P(PassOrderTest, EveryEnabledPassEndsItsStageInOrder) {
  const PassOrderCase& c = GetParam();
  quarn_test::BuiltDrive drive("small", 3);
  ASSERT_FALSE(drive.image.empty());
  const quarn::ntfs_image::Manifest before = quarn_test::ManifestOf(drive.image);

  DefragJob job;
  std::memset(static_cast<void*>(&job), 0, sizeof(job));
  InitJob(&job, 1);
  InitJob(&job, 0);
  job.optimizeDir = 1;
  job.optimizeSystem = 1;
  job.freeSpace = 1;
  job.fillGaps = 1;
  job.path = c.path;
  job.stop = c.stopBefore;
  quarn_test::ClearHookEvents();
  RunJob(&job);

  EXPECT_EQ(job.runOutcome, kRunCompleted);
  EXPECT_EQ(EndedStages(), c.stages) << c.what;
  if (c.stopBefore == 1) {
    EXPECT_TRUE(quarn_test::EventsOf("started").empty()) << c.what;
  }
  ReleaseJobData(&job, 0);
  ReleaseJobData(&job, 1);

  EXPECT_TRUE(quarn_test::VolumeIsSound(drive.image)) << c.what;
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(drive.image))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PassOrderTest,
    ::testing::Values(
        PassOrderCase{"the Windows drive's root runs every pass", u"C:\\", 0, {0, 1, 2, 5, 7, 6}},
        PassOrderCase{"a folder ends after the defragment pass", u"C:\\Windows", 0, {0, 1}},
        PassOrderCase{"a stopped job still ends every enabled stage", u"C:\\", 1, {0, 1, 2, 5, 7, 6}}));

}  // namespace
