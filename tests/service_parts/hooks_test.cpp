// The service's hooks: the lines they publish for the running pass and the
// next one, in the engine's pass order.

#include <gtest/gtest.h>

#include "engine_hooks.h"
#include "service_hooks.h"

namespace {

// NextPassStatus names the first enabled pass after stage. The order is stage 1 Defragmenting,
// which is always on, then 2 Optimizing Directories, 5 Optimizing System, 7 Freeing Space and 6
// Filling Gaps. It answers "" when nothing follows.
TEST(ServiceHooks, TheNextPassTextFollowsThePassOrder) {
  DefragJob job{};
  job.path = u"C:";
  job.isDriveRoot = 1;
  struct Case {
    INT32 stage;
    INT32 analyzeOnly, optimizeDir, optimizeSystem, freeSpace, fillGaps;
    const char16_t* text;
  };
  for (const Case& c : {
           // analyzeOnly leaves no next pass at all, even with every other flag set.
           Case{0, 1, 1, 1, 1, 1, u""},
           Case{0, 0, 0, 0, 0, 0, u"(C:) Defragmenting... 0%"},
           Case{1, 0, 1, 1, 1, 1, u"(C:) Optimizing Directories... 0%"},
           Case{1, 0, 0, 1, 1, 1, u"(C:) Optimizing System... 0%"},
           Case{1, 0, 0, 0, 1, 1, u"(C:) Freeing Space... 0%"},
           Case{1, 0, 0, 0, 0, 1, u"(C:) Filling Gaps... 0%"},
           Case{1, 0, 0, 0, 0, 0, u""},
           Case{2, 0, 1, 0, 1, 0, u"(C:) Freeing Space... 0%"},
           Case{5, 0, 1, 1, 0, 1, u"(C:) Filling Gaps... 0%"},
           Case{7, 0, 1, 1, 1, 1, u"(C:) Filling Gaps... 0%"},
           Case{6, 0, 1, 1, 1, 1, u""},
       }) {
    job.analyzeOnly = c.analyzeOnly;
    job.optimizeDir = c.optimizeDir;
    job.optimizeSystem = c.optimizeSystem;
    job.freeSpace = c.freeSpace;
    job.fillGaps = c.fillGaps;
    // A drive-root path "C:" is shown as "(C:)", and a pass not yet started shows 0%.
    EXPECT_EQ(NextPassStatus(c.stage, &job), c.text) << c.stage;
  }
}

// Only stages 1, 2, 5, 6 and 7 have a name; stages 0, 3, 4 and 8 give "".
TEST(ServiceHooks, OnlyThePassesWithANameShowTheirProgress) {
  DefragJob job{};
  job.path = u"D:";
  for (const auto& [stage, text] : std::initializer_list<std::pair<INT32, const char16_t*>>{
           {0, u""},
           {1, u"(D:) Defragmenting... 37%"},
           {2, u"(D:) Optimizing Directories... 37%"},
           {3, u""},
           {4, u""},
           {5, u"(D:) Optimizing System... 37%"},
           {6, u"(D:) Filling Gaps... 37%"},
           {7, u"(D:) Freeing Space... 37%"},
           {8, u""},
       }) {
    // The percent passed in, 37, is shown as given.
    EXPECT_EQ(ProgressStatus(stage, 37, &job), text) << stage;
  }
}

}  // namespace
