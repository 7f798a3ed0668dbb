// Where the main window opens from its stored position: where it was, as
// long as its title bar can still be reached on one of the screens; else on
// the screen it is nearest to, moved as little as needed to lie on it whole.
#pragma once

#include <vector>

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The top-left corner for a window of width x height stored at (x, y),
// given the work areas of the screens (an empty list keeps the stored place).
ScreenRect PlaceOnScreens(int x, int y, int width, int height, const std::vector<ScreenRect>& screens);
