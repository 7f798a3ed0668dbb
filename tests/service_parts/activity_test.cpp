// The load arithmetic exactly, and what counts as a screen saver.

#include <gtest/gtest.h>

#include <cmath>

#include "activity.h"

namespace {

struct LoadCase {
  LoadSample first, second;
  double load;  // NAN: not a number
};

class Load : public testing::TestWithParam<LoadCase> {};

TEST_P(Load, LeavesOutTheServiceTheScreenSaverAndUpToFivePointsOfSystem) {
  const LoadCase& c = GetParam();
  double load = LoadBetween(c.first, c.second);
  if (std::isnan(c.load)) {
    EXPECT_TRUE(std::isnan(load)) << load;
  } else {
    EXPECT_DOUBLE_EQ(load, c.load);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Load,
    testing::Values(
        // 80 of 100 units excluded: 20 % busy.
        LoadCase{{1000, 5000, 0}, {1080, 5100, 0}, 20.0},
        // The System process's share comes off up to 5 points.
        LoadCase{{1000, 5000, 70}, {1080, 5100, 73}, 17.0}, LoadCase{{1000, 5000, 70}, {1080, 5100, 80}, 15.0},
        // More excluded than elapsed: below 0, fraction kept.
        LoadCase{{0, 0, 0}, {401, 400, 0}, -0.25},
        // No time passed: 100, less an infinite share (5 points) when the
        // System process worked, and not a number when it did not.
        LoadCase{{10, 10, 0}, {20, 10, 1}, 95.0}, LoadCase{{10, 10, 0}, {20, 10, 0}, NAN}));

TEST(ScreenSaver, OnlyNamesEndingInScrCount) {
  struct Case {
    const char16_t* name;
    bool saver;
  };
  for (const Case& c : {Case{u"ribbons.scr", true}, Case{u"Mystify.SCR", true}, Case{u"scr", true},
                        Case{u"sc", false}, Case{u"", false}, Case{u"scrnsave.exe", false},
                        Case{u"myscr.exe", false}}) {
    EXPECT_EQ(IsScreenSaverName(c.name), c.saver) << std::string(c.name, c.name + 3);
  }
}

}  // namespace
