// Where the main window's tabs, status bar and help icon go, at the usual
// size and at 120 DPI, and while a window manager has given the window no
// real size yet.
#include <gtest/gtest.h>

#include "main_window_layout.h"

namespace {

DpiScaler ScalerAt(int dpi) {
  return DpiScaler([dpi](int* x, int* y) {
    *x = dpi;
    *y = dpi;
    return true;
  });
}

}  // namespace

TEST(MainWindowLayout, MarginsScaleWithTheDesktop) {
  DpiScaler at96 = ScalerAt(96);
  MainWindowLayout layout = PlaceMainWindowChildren(880, 600, at96);
  EXPECT_EQ(layout.tabs, (LayoutRect{10, 15, 860, 557}));
  EXPECT_EQ(layout.statusBar, (LayoutRect{0, 576, 880, 24}));
  EXPECT_EQ(layout.helpIconX, 830);
  EXPECT_EQ(layout.firstPaneWidth, 225);

  DpiScaler at120 = ScalerAt(120);
  layout = PlaceMainWindowChildren(1100, 750, at120);
  EXPECT_EQ(layout.tabs, (LayoutRect{13, 19, 1075, 696}));
  EXPECT_EQ(layout.statusBar, (LayoutRect{0, 720, 1100, 30}));
  EXPECT_EQ(layout.helpIconX, 1037);
}

// A window manager maps the window at a pixel or two before it gives the
// size asked for: nothing gets a negative size, which the toolkit refuses
// with a critical message.
TEST(MainWindowLayout, AClientSmallerThanTheMarginsGivesEmptyPlaces) {
  for (const int dpi : {96, 120}) {
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{0, 0}, std::pair{15, 40}}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height << " at " << dpi);
      DpiScaler scaler = ScalerAt(dpi);
      const MainWindowLayout layout = PlaceMainWindowChildren(width, height, scaler);
      EXPECT_EQ(layout.tabs.width, 0);
      EXPECT_EQ(layout.tabs.height, 0);
      EXPECT_GE(layout.statusBar.width, 0);
      EXPECT_GE(layout.statusBar.height, 0);
    }
  }
}
