// A request over two drives: each selected drive gets its report section
// (the first starts the file) and its row keeps its own map; a drive that no
// longer opens when the worker reaches it ends the request as Stop does.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/listctrl.h>
#include <wx/notebook.h>

#include "control_ids.h"
#include "main_page.h"
#include "main_window.h"
#include "run_state.h"
#include "volume_fixture.h"
#include "window_fixture.h"

namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

class DriveLoopTest : public WindowTest {
 protected:
  DriveLoopTest() {
    secondImage_ = quarn_test::BuildTestVolume(drive_.machine.dir() / "images", "small", 11, {}, "d.img");
    moreDrives_ = "D: = images/d.img\n";
  }

  void SelectBothRows() {
    wxListCtrl* list = main()->driveList();
    ASSERT_EQ(list->GetItemCount(), 2);
    for (long row = 0; row < 2; ++row) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }

  std::string secondImage_;
};

TEST_F(DriveLoopTest, AnalyseOfTwoDrivesWritesTwoSectionsAndKeepsTwoMaps) {
  ASSERT_FALSE(secondImage_.empty());
  SelectBothRows();
  Press(kIdAnalyze);
  ASSERT_TRUE(WaitForIdle());
  EXPECT_TRUE(boxes_.empty());
  std::string report = ReportText();
  EXPECT_EQ(Occurrences(report, "name='C:'"), 1u) << report.substr(0, 400);
  EXPECT_EQ(Occurrences(report, "name='D:'"), 1u);
  EXPECT_EQ(Occurrences(report, "<html"), 1u) << "the second section is added to the first one's file";
  // The map on show is the last drive's, as its row keeps it; the first
  // row kept a map of its own. Loading a row's map is what selecting the row
  // does.
  ClusterMapCanvas& canvas = *TheRunState().canvas;
  const PixelBuffer shown = canvas.Snapshot();
  canvas.DrawEmptyGrid();
  const PixelBuffer empty = canvas.Snapshot();
  canvas.LoadStoredMap(0);
  const PixelBuffer first = canvas.Snapshot();
  EXPECT_NE(first.bytes(), empty.bytes()) << "the first row kept a map";
  EXPECT_NE(first.bytes(), shown.bytes()) << "each row keeps the map of its own drive";
  canvas.DrawEmptyGrid();
  canvas.LoadStoredMap(1);
  EXPECT_EQ(canvas.Snapshot().bytes(), shown.bytes()) << "an analysis shows no replay";
  EXPECT_EQ(static_cast<wxNotebook*>(window_->FindWindow(kIdSubTab))->GetSelection(), 1);
  EXPECT_EQ(Pane(0), "    Ready");
  wx_.SaveScreenshot(window_, "main-window-two-drives-analysed");
}

TEST_F(DriveLoopTest, ADriveThatNoLongerOpensEndsTheRequestSilently) {
  ASSERT_FALSE(secondImage_.empty());
  SelectBothRows();
  // D: was listed, then its medium went away.
  std::filesystem::remove(secondImage_);
  auto before = quarn_test::ManifestOf(drive_.image);
  Press(kIdStart);
  ASSERT_TRUE(WaitForIdle());
  EXPECT_TRUE(boxes_.empty()) << "no message for a drive that does not open";
  std::string report = ReportText();
  EXPECT_EQ(Occurrences(report, "name='C:'"), 1u) << report.substr(0, 400);
  EXPECT_EQ(Occurrences(report, "name='D:'"), 0u);
  EXPECT_EQ(static_cast<wxNotebook*>(window_->FindWindow(kIdSubTab))->GetSelection(), 0)
      << "a stopped request leaves the map in front";
  EXPECT_EQ(Pane(0), "    Ready");
  EXPECT_TRUE(quarn_test::VolumeIsSound(drive_.image));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(drive_.image)));
  wx_.SaveScreenshot(window_, "main-window-drive-gone");
}

// A drive map change in machine.ini is the machine's device-change notice:
// the list is filled anew with row 0 selected, for drives that go and come.
TEST_F(DriveLoopTest, DrivesThatComeAndGoRefillTheList) {
  wxListCtrl* list = main()->driveList();
  ASSERT_EQ(list->GetItemCount(), 2);
  list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
  list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  const std::string shell = "\n[shell]\nopen = record\n";
  drive_.machine.WriteIni("[drives]\nC: = images/c.img\nQ: = install/\n" + shell);
  EXPECT_TRUE(wx_.RunUntil([&] { return list->GetItemCount() == 1; }, std::chrono::seconds(10)));
  EXPECT_NE(list->GetItemState(0, wxLIST_STATE_SELECTED), 0);
  drive_.machine.WriteIni("[drives]\nC: = images/c.img\nD: = images/d.img\nQ: = install/\n" + shell);
  EXPECT_TRUE(wx_.RunUntil([&] { return list->GetItemCount() == 2; }, std::chrono::seconds(10)));
  EXPECT_NE(list->GetItemText(1, 0).Find("(D:)"), wxNOT_FOUND);
  EXPECT_NE(list->GetItemState(0, wxLIST_STATE_SELECTED), 0);
  EXPECT_EQ(list->GetItemState(1, wxLIST_STATE_SELECTED), 0);
}
