// Layout at a given DPI, the map-reset rules of the main window's size
// changes, and the texts computed from figures.
#include <gtest/gtest.h>

#include "dpi_scaler.h"
#include "map_reset_rules.h"
#include "window_texts.h"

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
  for (const Sequence& s : sequences) {
    MapResetRules rules;
    int i = 0;
    for (const Step& step : s.steps) EXPECT_EQ(rules.OnSizeNotification(step.kind), step.reset) << s.what << " step " << i++;
  }
  MapResetRules rules;
  rules.OnSizeNotification(K::Minimised);
  rules.OnSizeNotification(K::Maximised);
  EXPECT_EQ(rules.maximiseState(), 2);
  EXPECT_FALSE(rules.minimised());
}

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
  EXPECT_EQ(DriveOfRowText(u"Data (old) (D:)"), u"D:");
  EXPECT_EQ(DriveOfRowText(u" (E:"), u"E:");
  EXPECT_EQ(DriveOfRowText(u"no drive"), u"");

  EXPECT_EQ(PassText(u"Defragmenting", u"C:", 0), u"    (C:) Defragmenting... 0%");
  EXPECT_EQ(PassText(u"Freeing Space", u"C:", 42), u"    (C:) Freeing Space... 42%");
  EXPECT_EQ(AnalysingText(u"C:"), u"    (C:)  Analyzing...");
  EXPECT_EQ(MovingText(u""), u"    Processing...");
  EXPECT_EQ(MovingText(u"C:\\a.txt"), u"    Moving C:\\a.txt");
}
