// Where the main window opens from its stored place on one or two screens.
#include <gtest/gtest.h>

#include "window_placement.h"

TEST(WindowPlacement, KeepsAReachablePlaceAndBringsALostWindowBack) {
  const std::vector<ScreenRect> one = {{0, 0, 1280, 1024}};
  // A second screen to the right of the first, lower and smaller.
  const std::vector<ScreenRect> two = {{0, 0, 1280, 1024}, {1280, 200, 1024, 768}};
  struct Case {
    int x, y;
    const std::vector<ScreenRect>* screens;
    int wantX, wantY;
  } cases[] = {
      {300, 200, &one, 300, 200},
      {0, 0, &one, 0, 0},
      {-5, 40, &one, -5, 40},          // a little past the left edge: its title bar is still there
      {1000, 900, &one, 1000, 900},    // mostly off, but its title bar can be taken
      {1250, 900, &one, 400, 424},     // only 30 pixels of title left: back on whole
      {5000, 3000, &one, 400, 424},
      {-2000, -500, &one, 0, 0},
      {100, -200, &one, 100, 0},       // its title bar above the screen
      {1500, 300, &two, 1500, 300},    // on the second screen
      {2600, 100, &two, 1424, 200},    // beyond the second screen: onto it
      {1300, 50, &two, 1300, 200},     // above the second screen's top, right of the first
  };
  for (const Case& c : cases) {
    ScreenRect place = PlaceOnScreens(c.x, c.y, 880, 600, *c.screens);
    EXPECT_EQ(place.x, c.wantX) << c.x << " " << c.y;
    EXPECT_EQ(place.y, c.wantY) << c.x << " " << c.y;
    EXPECT_EQ(place.width, 880);
  }
  // A window larger than the screen starts at its top left.
  ScreenRect large = PlaceOnScreens(-3000, 5000, 1600, 1200, one);
  EXPECT_EQ(large.x, 0);
  EXPECT_EQ(large.y, 0);
  // Without any screen known the stored place stands.
  EXPECT_EQ(PlaceOnScreens(-3000, 5000, 880, 600, {}).x, -3000);
}
