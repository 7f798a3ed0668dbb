#include "page_layout.h"

#include <algorithm>

namespace {

// Gap between a grown control and the frame or control after it.
constexpr int kGap = 6;

// A place given for 96 DPI, in pixels of the scaler's screen.
LayoutRect Scaled(DpiScaler& s, int x, int y, int width, int height) {
  return {s.scaleX(x), s.scaleY(y), s.scaleX(width), s.scaleY(height)};
}

// Moves place left so that it ends a gap before right, when it reaches further.
void KeepLeftOf(LayoutRect* place, int right) { place->x = std::min(place->x, right - place->width); }

// Moves place up so that it ends a gap above bottom, when it reaches lower.
void KeepAbove(LayoutRect* place, int bottom) { place->y = std::min(place->y, bottom - place->height); }

// The frame of a page of width × height pixels: 10 from every edge.
LayoutRect PageFrame(int width, int height, DpiScaler& s) {
  return {s.scaleX(10), s.scaleY(10), width - s.scaleX(20), height - s.scaleY(20)};
}

}  // namespace

LayoutRect GrowToNeed(LayoutRect place, LayoutSize need) {
  place.width = std::max(place.width, need.width);
  if (need.height > place.height) {
    place.y -= (need.height - place.height) / 2;
    place.height = need.height;
  }
  return place;
}

AddOpLayout LayOutAddOpPage(int width, int height, const AddOpMeasures& measures, DpiScaler& s) {
  AddOpLayout layout;
  const int R = width;
  const int B = height;
  layout.group = PageFrame(R, B, s);
  layout.exclusionList = {s.scaleX(20), s.scaleY(240), R - s.scaleX(50), B - s.scaleY(325)};
  const int frameRight = layout.group.right() - s.scaleX(kGap);
  const int frameBottom = layout.group.bottom() - s.scaleY(2);
  layout.shellSwitch = GrowToNeed({s.scaleX(45), B - s.scaleY(75), s.scaleX(500), s.scaleY(15)}, measures.shellSwitch);
  layout.shellSwitch.width = std::min(layout.shellSwitch.width, frameRight - layout.shellSwitch.x);
  layout.deleteSwitch = GrowToNeed({s.scaleX(45), B - s.scaleY(45), s.scaleX(120), s.scaleY(15)}, measures.deleteSwitch);
  layout.deleteEditor = GrowToNeed({s.scaleX(165), B - s.scaleY(47), s.scaleX(50), s.scaleY(20)}, measures.deleteEditor);
  // The places put the button right at the switch's end; a switch grown
  // past it pushes the button on.
  if (layout.deleteSwitch.right() > layout.deleteEditor.x)
    layout.deleteEditor.x = layout.deleteSwitch.right() + s.scaleX(kGap);
  KeepAbove(&layout.deleteEditor, frameBottom);
  return layout;
}

int AddOpListButtonsY(DpiScaler& s) { return s.scaleY(205); }

SchedulerLayout LayOutSchedulerPage(int width, int height, const SchedulerMeasures& measures, DpiScaler& s) {
  SchedulerLayout layout;
  const int R = width;
  const int B = height;
  layout.group = PageFrame(R, B, s);
  layout.list = {s.scaleX(20), s.scaleY(35), R - s.scaleX(40), B - s.scaleY(87)};
  const int frameRight = layout.group.right() - s.scaleX(kGap);
  const int frameBottom = layout.group.bottom() - s.scaleY(2);
  // Each button fills the room up to the next one, less a gap of 5; its
  // place is a template button's height (23 pixels) high. A button grown
  // past the next one's place pushes it on.
  const int lefts[kScheduleButtons] = {25, 105, 225, 305, 385};
  const int widths[kScheduleButtons] = {75, 115, 75, 75, 75};
  int x = 0;
  for (int i = 0; i < kScheduleButtons; ++i) {
    LayoutRect place = GrowToNeed(Scaled(s, lefts[i], 0, widths[i], 23), measures.buttons[i]);
    place.x = std::max(place.x, x);
    place.y += B - s.scaleY(40);
    KeepAbove(&place, frameBottom);
    layout.buttons[i] = place;
    x = place.right() + s.scaleX(5);
  }
  // The box, as wide as its text, stands between the list and the frame's
  // right end, above the buttons' row.
  layout.noBattery = GrowToNeed({R - s.scaleX(130), B - s.scaleY(50), 0, s.scaleY(15)}, measures.noBattery);
  KeepLeftOf(&layout.noBattery, frameRight);
  layout.noBattery.y = std::max(layout.noBattery.y, layout.list.bottom());
  KeepAbove(&layout.noBattery, frameBottom);
  return layout;
}

void ScheduleColumnWidths(const int headerNeeds[kScheduleColumns], DpiScaler& s, int widths[kScheduleColumns]) {
  const int given[kScheduleColumns] = {120, 150, 100, 215, 57};
  for (int column = 0; column < kScheduleColumns; ++column)
    widths[column] = std::max(s.scaleX(given[column]), headerNeeds[column]);
}
