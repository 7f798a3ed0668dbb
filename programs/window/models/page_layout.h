// Where the controls of the main window's Additional operations and
// Scheduler pages go for a client area of a given size. The places are
// given for a 96-DPI screen and pass through the scaler; a control whose
// text needs more room in the toolkit's font than its place gives (the
// place was made for a narrower dialog font) grows to its measured size and
// stays centred on its row, and nothing reaches over its page's frame.
#pragma once

#include "dpi_scaler.h"

struct LayoutSize {
  int width = 0;
  int height = 0;
};

struct LayoutRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool operator==(const LayoutRect&) const = default;
};

// A place of width × height at x, y (pixels) grown to need: at least as wide
// and as high as need, a higher control centred on the place's middle.
LayoutRect GrowToNeed(LayoutRect place, LayoutSize need);

// What the toolkit measured for the Additional operations page's controls
// (their best sizes in pixels).
struct AddOpMeasures {
  LayoutSize shellSwitch;
  LayoutSize deleteSwitch;
  LayoutSize deleteEditor;
};

struct AddOpLayout {
  LayoutRect group;          // the page's frame
  LayoutRect exclusionList;  // starts below the size window and the list buttons
  LayoutRect shellSwitch;
  LayoutRect deleteSwitch;
  LayoutRect deleteEditor;  // after the deletion switch
};

// The page's moving controls for a client area of width × height pixels.
AddOpLayout LayOutAddOpPage(int width, int height, const AddOpMeasures& measures, DpiScaler& scaler);

// The y (pixels) of the Additional operations page's row of list buttons,
// which lies between the exclusion-list switch and the list.
int AddOpListButtonsY(DpiScaler& scaler);

inline constexpr int kScheduleButtons = 5;  // Add, Recommended, Delete, Change, Enable/Disable
inline constexpr int kScheduleColumns = 5;  // name, drives, type, time, status

struct SchedulerMeasures {
  LayoutSize buttons[kScheduleButtons];
  LayoutSize noBattery;
};

struct SchedulerLayout {
  LayoutRect group;
  LayoutRect list;
  LayoutRect buttons[kScheduleButtons];
  LayoutRect noBattery;
};

// The Scheduler page's controls for a client area of width × height pixels.
SchedulerLayout LayOutSchedulerPage(int width, int height, const SchedulerMeasures& measures,
                                    DpiScaler& scaler);

// The schedule list's column widths (pixels): each column's width for 96 DPI
// scaled, widened where its header text needs more (headerNeeds: the pixels
// each header's text and the header's padding take).
void ScheduleColumnWidths(const int headerNeeds[kScheduleColumns], DpiScaler& scaler,
                          int widths[kScheduleColumns]);
