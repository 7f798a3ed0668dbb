// Analyse and Start through the window on a built volume: the map follows
// the run, the report gets its section, and the volume stays sound with every
// file's content unchanged; Stop ends a run without a report section.
#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/webview.h>

#include "cluster_map_page.h"
#include "control_ids.h"
#include "main_page.h"
#include "main_window.h"
#include "report_page.h"
#include "run_state.h"
#include "skin_setup.h"
#include "utf16_text.h"
#include "window_fixture.h"

namespace {

// Pixels of the picture in one of the tile colours of a kind (its 11 x 7 texture).
int PixelsOfTile(const PixelBuffer& picture, const PixelBuffer& tile) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      Rgb p = picture.At(x, y);
      if (p == tile.At(0, 0) || p == tile.At(1, 0)) ++count;
    }
  return count;
}

// Pixels of the top of the screenshot at path that differ from picture (the
// whole picture is compared; a screenshot too small for it counts every pixel).
int PixelsUnlike(const std::string& path, const PixelBuffer& picture) {
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxImage shot;
  if (path.empty() || !shot.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG) ||
      shot.GetWidth() < picture.width() || shot.GetHeight() < picture.height())
    return picture.width() * picture.height();
  int unlike = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const Rgb p = picture.At(x, y);
      if (shot.GetRed(x, y) != p.red || shot.GetGreen(x, y) != p.green || shot.GetBlue(x, y) != p.blue) ++unlike;
    }
  return unlike;
}

}  // namespace

class AnalyseDefragmentTest : public WindowTest {};

// The page shows the back buffer as its timer last found it, whatever else
// makes the toolkit draw the page: after a run, and after the map changed
// while nothing but the timer asked for a repaint.
TEST_F(AnalyseDefragmentTest, TheMapPageShowsTheBackBufferOnceItsTimerCame) {
  Press(kIdAnalyze);
  ASSERT_TRUE(WaitForIdle());
  auto* subTab = static_cast<wxNotebook*>(window_->FindWindow(kIdSubTab));
  subTab->SetSelection(0);
  CClusterMapDialog* page = main()->mapPage();
  const PixelBuffer analysed = TheRunState().canvas->Snapshot();
  EXPECT_EQ(PixelsUnlike(wx_.SaveScreenshot(page, "map-page-analysed"), analysed), 0);
  // A map emptied without a reset, as the worker does before a drive, is
  // shown by the next tick (the screenshot waits longer than one).
  TheRunState().canvas->DrawEmptyGrid();
  const PixelBuffer empty = TheRunState().canvas->Snapshot();
  ASSERT_NE(empty.bytes(), analysed.bytes());
  EXPECT_EQ(PixelsUnlike(wx_.SaveScreenshot(page, "map-page-emptied"), empty), 0);
}

TEST_F(AnalyseDefragmentTest, AnalyseThenDefragmentKeepsEveryFile) {
  auto before = quarn_test::ManifestOf(drive_.image);
  Press(kIdAnalyze);
  ASSERT_TRUE(WaitForIdle());
  EXPECT_TRUE(boxes_.empty());
  std::string report = ReportText();
  EXPECT_NE(report.find("name='C:'"), std::string::npos) << report.substr(0, 400);
  std::array<PixelBuffer, 8> tiles = LoadMapTiles();
  PixelBuffer analysed = TheRunState().canvas->Snapshot();
  EXPECT_GT(PixelsOfTile(analysed, tiles[kTileFragmentedFull - 1]) +
                PixelsOfTile(analysed, tiles[kTileFragmentedPartial - 1]), 0);
  EXPECT_GT(PixelsOfTile(analysed, tiles[kTileMetadataFull - 1]) +
                PixelsOfTile(analysed, tiles[kTileMetadataPartial - 1]), 0);
  // The drive's row keeps the map: loaded over an empty grid it comes back.
  TheRunState().canvas->DrawEmptyGrid();
  TheRunState().canvas->LoadStoredMap(0);
  EXPECT_EQ(TheRunState().canvas->Snapshot().bytes(), analysed.bytes());
  EXPECT_EQ(Pane(0), "    Ready");
  auto* subTab = static_cast<wxNotebook*>(window_->FindWindow(kIdSubTab));
  EXPECT_EQ(subTab->GetSelection(), 1);
  // The view loads the report once it has drawn after coming into sight.
  wxWebView* browser = main()->reportPage()->browser();
  EXPECT_TRUE(wx_.RunUntil(
      [&] { return browser->GetCurrentURL().Contains("QuarnDefrag.html") && !browser->IsBusy(); },
      std::chrono::seconds(20)))
      << browser->GetCurrentURL().utf8_str().data();
  wx_.SaveScreenshot(window_, "main-window-analysed");

  subTab->SetSelection(0);
  Press(kIdStart);
  ASSERT_TRUE(WaitForIdle());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(quarn_test::VolumeIsSound(drive_.image));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(drive_.image)));
  PixelBuffer replayed = TheRunState().canvas->Snapshot();
  EXPECT_LT(PixelsOfTile(replayed, tiles[kTileFragmentedFull - 1]),
            PixelsOfTile(analysed, tiles[kTileFragmentedFull - 1]));
  EXPECT_NE(ReportText().find("name='C:'"), std::string::npos);
  subTab->SetSelection(0);
  wx_.SaveScreenshot(window_, "main-window-defragmented");
}

TEST_F(AnalyseDefragmentTest, StopDuringTheRunWritesNoReport) {
  auto before = quarn_test::ManifestOf(drive_.image);
  const wxSize stopSize = window_->FindWindow(kIdStop)->GetSize();
  Press(kIdStart);
  // The worker's own status, not the status bar: the bar shows it only once
  // the window thread has handled the refresh, which on a loaded machine can
  // come after the pass has ended.
  auto defragmenting = [] { return Utf8FromUtf16(TheRunState().status.Peek().pane0).find("Defragmenting"); };
  ASSERT_TRUE(wx_.RunUntil([&] { return defragmenting() != std::string::npos || !main()->WorkerRunning(); }));
  ASSERT_TRUE(main()->WorkerRunning()) << "the run ended before Stop could be pressed";
  // While it runs the window keeps its size (the map would be reset).
  const wxSize size = window_->GetSize();
  window_->SetSize(size.x + 120, size.y + 80);
  EXPECT_EQ(window_->GetSize(), size);
  // The map's legend stays readable while the tabs are locked.
  wxWindow* legend = main()->mapPage()->FindWindow(kIdLegendFragmentedLabel);
  ASSERT_NE(legend, nullptr);
  EXPECT_TRUE(legend->IsEnabled()) << "the legend is greyed out during the run";
  Press(kIdStop);
  EXPECT_FALSE(window_->FindWindow(kIdStop)->IsEnabled());
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(ReportText(), "");
  auto* subTab = static_cast<wxNotebook*>(window_->FindWindow(kIdSubTab));
  EXPECT_EQ(subTab->GetSelection(), 0);
  EXPECT_EQ(window_->FindWindow(kIdStop)->GetLabel(), "Stop");
  EXPECT_EQ(window_->FindWindow(kIdStop)->GetSize(), stopSize) << "Stop keeps the width of its longer caption";
  window_->SetSize(size.x + 120, size.y + 80);
  EXPECT_EQ(window_->GetSize(), wxSize(size.x + 120, size.y + 80)) << "an idle window takes any size";
  EXPECT_TRUE(quarn_test::VolumeIsSound(drive_.image));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(drive_.image)));
  wx_.SaveScreenshot(window_, "main-window-stopped");
}

// Stop without a run does nothing, and presses that reach the page while a
// request is starting (a double click, Start after Analyze) start no second
// worker on the one job.
TEST_F(AnalyseDefragmentTest, OnlyOneRequestRunsAndStopNeedsOne) {
  Press(kIdStop);
  EXPECT_EQ(window_->FindWindow(kIdStop)->GetLabel(), "Stop");
  EXPECT_TRUE(window_->FindWindow(kIdAnalyze)->IsEnabled());
  Press(kIdAnalyze);
  Press(kIdAnalyze);
  Press(kIdStart);
  EXPECT_TRUE(main()->WorkerRunning());
  ASSERT_TRUE(WaitForIdle());
  EXPECT_TRUE(boxes_.empty());
  const std::string report = ReportText();
  size_t sections = 0;
  for (size_t at = report.find("name='C:'"); at != std::string::npos; at = report.find("name='C:'", at + 1))
    ++sections;
  EXPECT_EQ(sections, 1u);
  EXPECT_EQ(report.find("Analysis Report For C: After"), std::string::npos) << "only the first press's analysis ran";
}
