// Layout at a given DPI, the map-reset rules of the main window's size
// changes, and the texts computed from figures.
#include <gtest/gtest.h>

#include "dpi_scaler.h"
#include "map_reset_rules.h"
#include "page_layout.h"
#include "window_texts.h"

// The scaler multiplies by the read DPI over 96 and rounds halves away from zero: 10 at 120 is
// 12.5, giving 13, and -10 gives -13. Each scaler calls its reader once, so two scalers make two
// reads however many values they scale. A reader that fails leaves values unscaled.
TEST(DpiScaler, ScalesFrom96AndReadsTheScreenOnce) {
  int reads = 0;
  DpiScaler at96([&](int* x, int* y) { ++reads; *x = 96; *y = 96; return true; });
  EXPECT_EQ(at96.scaleX(880), 880);
  EXPECT_EQ(at96.scaleY(600), 600);
  DpiScaler at120([&](int* x, int* y) { ++reads; *x = 120; *y = 120; return true; });
  EXPECT_EQ(at120.scaleX(10), 13);  // 12.5 rounds away from zero
  EXPECT_EQ(at120.scaleX(20), 25);
  EXPECT_EQ(at120.scaleY(50), 63);  // 62.5
  EXPECT_EQ(at120.scaleX(200), 250);
  EXPECT_EQ(at120.scaleX(-10), -13);
  EXPECT_EQ(reads, 2);
  DpiScaler failing([](int*, int*) { return false; });
  EXPECT_EQ(failing.scaleX(33), 33);
}

// OnSizeNotification answers whether the cluster map must be reset. Minimising and restoring from
// the taskbar keep the map. A window maximised before it was minimised comes back maximised
// without a reset, and further maximised notifications also leave it alone. A window minimised
// from normal and then maximised does reset.
TEST(MapResetRules, TableOfSizeNotifications) {
  using K = WindowSizeKind;
  struct Step {
    K kind;
    bool reset;
  };
  struct Sequence {
    const char* what;
    std::vector<Step> steps;
  } sequences[] = {
      {"resize while normal", {{K::Restored, true}, {K::Restored, true}}},
      {"maximise, then back", {{K::Maximised, true}, {K::Restored, true}}},
      {"minimise and restore from the taskbar", {{K::Minimised, false}, {K::Restored, false}}},
      {"maximised, minimised, restored maximised, maximised again",
       {{K::Maximised, true}, {K::Minimised, false}, {K::Maximised, false}, {K::Maximised, false}}},
      {"minimised from normal, then maximised", {{K::Minimised, false}, {K::Maximised, true}}},
  };
  // A fresh object for each sequence, because the answers depend on the notifications before them.
  for (const Sequence& s : sequences) {
    MapResetRules rules;
    int i = 0;
    for (const Step& step : s.steps) EXPECT_EQ(rules.OnSizeNotification(step.kind), step.reset) << s.what << " step " << i++;
  }
  // After minimised then maximised, the state reads 2 and the window no longer counts as
  // minimised.
  MapResetRules rules;
  rules.OnSizeNotification(K::Minimised);
  rules.OnSizeNotification(K::Maximised);
  EXPECT_EQ(rules.maximiseState(), 2);
  EXPECT_FALSE(rules.minimised());
}

// Under 1024 bytes the number is followed by a space. KB and MB drop the fraction, so 1536 gives
// "1 KB" and 1.5 MB gives "1 MB", while GB keeps two decimals: "1.50 GB", "500.00 GB".
TEST(WindowTexts, SizesDrivesAndStatus) {
  struct Size {
    ULONGLONG bytes;
    const char16_t* text;
  } sizes[] = {
      {0, u"0 "}, {1023, u"1023 "}, {1536, u"1 KB"}, {1572864, u"1 MB"},
      {1610612736ULL, u"1.50 GB"}, {700ULL << 20, u"700 MB"}, {500ULL << 30, u"500.00 GB"},
  };
  for (const Size& s : sizes) EXPECT_EQ(SizeText(s.bytes), s.text) << s.bytes;

  EXPECT_EQ(DriveRowText(u"", u"C:\\"), u" (C:)");
  EXPECT_EQ(DriveRowText(u"Data (old)", u"D:\\"), u"Data (old) (D:)");
  // The drive is taken from the parentheses that follow the label's own, and a missing closing
  // parenthesis still gives the drive. A text with no drive gives an empty string.
  EXPECT_EQ(DriveOfRowText(u"Data (old) (D:)"), u"D:");
  EXPECT_EQ(DriveOfRowText(u" (E:"), u"E:");
  EXPECT_EQ(DriveOfRowText(u"no drive"), u"");

  // The main window indents its pass and moving texts by four spaces.
  EXPECT_EQ(PassText(u"Defragmenting", u"C:", 0), u"    (C:) Defragmenting... 0%");
  EXPECT_EQ(PassText(u"Freeing Space", u"C:", 42), u"    (C:) Freeing Space... 42%");
  EXPECT_EQ(AnalysingText(u"C:"), u"    (C:)  Analyzing...");
  EXPECT_EQ(MovingText(u""), u"    Processing...");
  EXPECT_EQ(MovingText(u"C:\\a.txt"), u"    Moving C:\\a.txt");
}

namespace {

// Reports the same DPI on both axes.
DpiScaler ScalerAt(int dpi) {
  return DpiScaler([dpi](int* x, int* y) {
    *x = *y = dpi;
    return true;
  });
}

// Touching an edge still counts as inside.
bool Inside(const LayoutRect& inner, const LayoutRect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

// The comparisons are strict, so rectangles that only share an edge do not overlap.
bool Overlap(const LayoutRect& a, const LayoutRect& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

}  // namespace

// With controls that need no more than their places, the Additional
// operations page's lower end stands where its 96-DPI numbers put it, scaled.
TEST(PageLayout, AddOpPlacesAtBothResolutions) {
  // The 120-DPI figures are the 96-DPI ones scaled. The frame's 815 becomes 1018.75, rounded to
  // 1019, so its right margin in 1044 is 12 against a left margin of 13, which the margin check
  // accepts.
  struct Case {
    int dpi, width, height;
    LayoutRect group, list, shell, deletion, editor;
  } cases[] = {
      {96, 835, 470, {10, 10, 815, 450}, {20, 240, 785, 145}, {45, 395, 500, 15}, {45, 425, 120, 15}, {165, 423, 50, 20}},
      {120, 1044, 588, {13, 13, 1019, 563}, {25, 300, 981, 182}, {56, 494, 625, 19}, {56, 532, 150, 19},
       {206, 529, 63, 25}},
  };
  for (const Case& c : cases) {
    DpiScaler scaler = ScalerAt(c.dpi);
    // Default measures ask for no more than the places give.
    const AddOpLayout layout = LayOutAddOpPage(c.width, c.height, AddOpMeasures{}, scaler);
    EXPECT_EQ(layout.group, c.group) << c.dpi;
    EXPECT_EQ(layout.exclusionList, c.list) << c.dpi;
    EXPECT_EQ(layout.shellSwitch, c.shell) << c.dpi;
    EXPECT_EQ(layout.deleteSwitch, c.deletion) << c.dpi;
    EXPECT_EQ(layout.deleteEditor, c.editor) << c.dpi;
    // The frame keeps the same margin on the left and on the right (but
    // for rounding).
    EXPECT_NEAR(layout.group.x, c.width - layout.group.right(), 1) << c.dpi;
  }
}

// Controls whose texts need more than their places (the toolkit's font and
// its taller buttons) grow, stay centred on their rows, stay clear of each
// other and inside the frame.
TEST(PageLayout, AddOpControlsGrowToTheirTextsInsideTheFrame) {
  for (int dpi : {96, 120, 144}) {
    DpiScaler scaler = ScalerAt(dpi);
    const int width = scaler.scaleX(835), height = scaler.scaleY(470);
    const AddOpMeasures wide{{scaler.scaleX(520), scaler.scaleY(22)}, {scaler.scaleX(230), scaler.scaleY(22)},
                             {scaler.scaleX(60), scaler.scaleY(34)}};
    const AddOpLayout layout = LayOutAddOpPage(width, height, wide, scaler);
    // Switches wider than their places take the width their text measures, and the editor moves
    // right of the wider delete switch.
    EXPECT_EQ(layout.shellSwitch.width, scaler.scaleX(520)) << dpi;
    EXPECT_EQ(layout.deleteSwitch.width, scaler.scaleX(230)) << dpi;
    EXPECT_GT(layout.deleteEditor.x, layout.deleteSwitch.right()) << dpi;
    for (const LayoutRect& r : {layout.shellSwitch, layout.deleteSwitch, layout.deleteEditor, layout.exclusionList})
      EXPECT_TRUE(Inside(r, layout.group)) << dpi << " at " << r.x << "," << r.y;
    EXPECT_FALSE(Overlap(layout.shellSwitch, layout.deleteSwitch)) << dpi;
    EXPECT_FALSE(Overlap(layout.exclusionList, layout.shellSwitch)) << dpi;
    // The list's buttons, even at the taller editor height, end above the exclusion list.
    EXPECT_LT(AddOpListButtonsY(scaler) + wide.deleteEditor.height, layout.exclusionList.y) << dpi;
    // A taller control stays centred on its place's row.
    EXPECT_NEAR(layout.deleteSwitch.y + layout.deleteSwitch.height / 2,
                height - scaler.scaleY(45) + scaler.scaleY(15) / 2, 1) << dpi;
  }
}

TEST(PageLayout, SchedulerPlacesAndGrowth) {
  for (int dpi : {96, 120}) {
    DpiScaler scaler = ScalerAt(dpi);
    const int width = scaler.scaleX(835), height = scaler.scaleY(470);
    const SchedulerLayout plain = LayOutSchedulerPage(width, height, SchedulerMeasures{}, scaler);
    // The frame keeps a 10-pixel margin, scaled, on every side, and the list starts 35 down and
    // leaves 87 below it.
    EXPECT_EQ(plain.group, (LayoutRect{scaler.scaleX(10), scaler.scaleY(10), width - scaler.scaleX(20),
                                       height - scaler.scaleY(20)})) << dpi;
    EXPECT_EQ(plain.list, (LayoutRect{scaler.scaleX(20), scaler.scaleY(35), width - scaler.scaleX(40),
                                      height - scaler.scaleY(87)})) << dpi;
    // The buttons' 96-DPI left edges, scaled for each DPI.
    const int lefts[] = {25, 105, 225, 305, 385};
    for (int i = 0; i < kScheduleButtons; ++i) {
      EXPECT_EQ(plain.buttons[i].x, scaler.scaleX(lefts[i])) << dpi << " button " << i;
      EXPECT_EQ(plain.buttons[i].y, height - scaler.scaleY(40)) << dpi << " button " << i;
    }
    EXPECT_EQ(plain.noBattery.x, width - scaler.scaleX(130)) << dpi;
    EXPECT_EQ(plain.noBattery.y, height - scaler.scaleY(50)) << dpi;

    // The toolkit's taller buttons and wider box.
    SchedulerMeasures big;
    // Every button grows to 80 by 34, button 1 to 130, and the no-battery box to 128 by 22.
    for (LayoutSize& button : big.buttons) button = {scaler.scaleX(80), scaler.scaleY(34)};
    big.buttons[1] = {scaler.scaleX(130), scaler.scaleY(34)};
    big.noBattery = {scaler.scaleX(128), scaler.scaleY(22)};
    const SchedulerLayout grown = LayOutSchedulerPage(width, height, big, scaler);
    for (int i = 0; i < kScheduleButtons; ++i) {
      EXPECT_TRUE(Inside(grown.buttons[i], grown.group)) << dpi << " button " << i;
      if (i > 0) {
        // Each grown button starts strictly right of the one before it, so neighbours never touch.
        EXPECT_LT(grown.buttons[i - 1].right(), grown.buttons[i].x) << dpi << " button " << i;
      }
    }
    EXPECT_TRUE(Inside(grown.noBattery, grown.group)) << dpi << ": the box reaches over its frame";
    EXPECT_LT(grown.noBattery.right(), grown.group.right()) << dpi;
    EXPECT_FALSE(Overlap(grown.noBattery, grown.list)) << dpi;
    EXPECT_FALSE(Overlap(grown.noBattery, grown.buttons[kScheduleButtons - 1])) << dpi;
  }
}

// Each column gets the larger of its header's need and its given width, and the given widths are
// scaled. The enabled column's given 57 loses to a need of 78, and at 120 DPI 57 scales to 71.25,
// giving 71.
TEST(PageLayout, ScheduleColumnsFitTheirHeaders) {
  DpiScaler at96 = ScalerAt(96);
  const int small[kScheduleColumns] = {40, 40, 40, 40, 40};
  int widths[kScheduleColumns];
  ScheduleColumnWidths(small, at96, widths);
  const int given[kScheduleColumns] = {120, 150, 100, 215, 57};
  for (int i = 0; i < kScheduleColumns; ++i) EXPECT_EQ(widths[i], given[i]) << i;
  const int enabledNeedsMore[kScheduleColumns] = {40, 40, 40, 40, 78};
  ScheduleColumnWidths(enabledNeedsMore, at96, widths);
  EXPECT_EQ(widths[4], 78);
  DpiScaler at120 = ScalerAt(120);
  ScheduleColumnWidths(small, at120, widths);
  EXPECT_EQ(widths[4], 71);
}
