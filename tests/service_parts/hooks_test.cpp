// The service's hooks: the next pass's text and the stop on the idle word.

#include <gtest/gtest.h>

#include "engine_hooks.h"
#include "service_hooks.h"

namespace {

TEST(ServiceHooks, TheNextPassTextFollowsThePassOrder) {
  DefragJob job{};
  struct Case {
    INT32 stage;
    INT32 analyzeOnly, optimizeDir, optimizeSystem, freeSpace, fillGaps;
    const char16_t* text;
  };
  for (const Case& c : {
           Case{0, 1, 1, 1, 1, 1, nullptr},
           Case{0, 0, 0, 0, 0, 0, u"(%s) Defragmenting... 0%%"},
           Case{1, 0, 1, 1, 1, 1, u"(%s) Optimizing Directories... 0%%"},
           Case{1, 0, 0, 1, 1, 1, u"(%s) Optimizing System... 0%%"},
           Case{1, 0, 0, 0, 1, 1, u"(%s) Freeing Space... 0%%"},
           Case{1, 0, 0, 0, 0, 1, u"(%s) Filling Gaps... 0%%"},
           Case{1, 0, 0, 0, 0, 0, nullptr},
           Case{2, 0, 1, 0, 1, 0, u"(%s) Freeing Space... 0%%"},
           Case{5, 0, 1, 1, 0, 1, u"(%s) Filling Gaps... 0%%"},
           Case{7, 0, 1, 1, 1, 1, u"(%s) Filling Gaps... 0%%"},
           Case{6, 0, 1, 1, 1, 1, nullptr},
       }) {
    job.analyzeOnly = c.analyzeOnly;
    job.optimizeDir = c.optimizeDir;
    job.optimizeSystem = c.optimizeSystem;
    job.freeSpace = c.freeSpace;
    job.fillGaps = c.fillGaps;
    const WCHAR* text = NextPassText(c.stage, &job);
    if (c.text == nullptr) {
      EXPECT_EQ(text, nullptr) << c.stage;
    } else {
      ASSERT_NE(text, nullptr) << c.stage;
      EXPECT_EQ(std::u16string(text), c.text) << c.stage;
    }
  }
}

}  // namespace
