#include "window_placement.h"

#include <algorithm>

namespace {

// Of the title bar this much must lie on a screen for the user to take it.
constexpr int kTitleHeight = 30;
constexpr int kGripWidth = 100;

// The area of two rectangles' overlap (0 when apart).
long long Overlap(const ScreenRect& a, const ScreenRect& b, int* width = nullptr, int* height = nullptr) {
  const int w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const int h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  if (width != nullptr) *width = std::max(0, w);
  if (height != nullptr) *height = std::max(0, h);
  return w > 0 && h > 0 ? static_cast<long long>(w) * h : 0;
}

// How far apart two rectangles are (0 when they touch or overlap), squared.
long long Distance(const ScreenRect& a, const ScreenRect& b) {
  const long long dx = std::max({0, b.x - (a.x + a.width), a.x - (b.x + b.width)});
  const long long dy = std::max({0, b.y - (a.y + a.height), a.y - (b.y + b.height)});
  return dx * dx + dy * dy;
}

// Moves start so that a length of size lies inside [low, low + room); a
// length larger than the room starts at low.
int Clamp(int start, int size, int low, int room) {
  return std::max(low, std::min(start, low + room - size));
}

}  // namespace

ScreenRect PlaceOnScreens(int x, int y, int width, int height, const std::vector<ScreenRect>& screens) {
  ScreenRect window{x, y, width, height};
  if (screens.empty()) return window;
  const ScreenRect title{x, y, width, std::min(height, kTitleHeight)};
  for (const ScreenRect& screen : screens) {
    int w = 0, h = 0;
    Overlap(title, screen, &w, &h);
    if (w >= std::min(width, kGripWidth) && h >= std::min(title.height, kTitleHeight * 2 / 3)) return window;
  }
  const ScreenRect* best = &screens.front();
  for (const ScreenRect& screen : screens) {
    const long long area = Overlap(window, screen), bestArea = Overlap(window, *best);
    if (area > bestArea || (area == bestArea && Distance(window, screen) < Distance(window, *best)))
      best = &screen;
  }
  window.x = Clamp(x, width, best->x, best->width);
  window.y = Clamp(y, height, best->y, best->height);
  return window;
}
