// The file window on a built volume: a folder and a single file defragmented
// through it, Report opening the report, Cancel stopping a run, an
// analyse-only run under the marquee, and the requests that end without a
// window. The volume stays sound with every file's content unchanged.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/statusbr.h>

#include "ntfs/volume.h"
#include "quarn/machine_log.h"
#include "file_window_dialog.h"
#include "file_window_ids.h"
#include "file_window_fixture.h"
#include "file_window_state.h"
#include "file_window_texts.h"
#include "message_box.h"
#include "settings.h"
#include "utf16_text.h"
#include "volume_fixture.h"

namespace {

// The first fragmented file of the built volume, as a drive path ("C:\Fragmented\...").
std::u16string FirstFragmentedFile(const std::vector<quarn::ntfs_image::StreamLayout>& layout) {
  for (const auto& stream : layout) {
    if (stream.type != "$DATA" || !stream.stream.empty() || stream.runs < 2) continue;
    if (stream.path.rfind("/Fragmented/", 0) != 0) continue;
    std::string path = "C:" + stream.path;
    for (char& c : path)
      if (c == '/') c = '\\';
    return Utf16FromUtf8(path);
  }
  return u"";
}

}  // namespace

TEST_F(FileWindowTest, AFolderIsDefragmentedAndReportOpensItsReport) {
  auto before = quarn_test::ManifestOf(drive_.image);
  Open({u"C:\\Fragmented"});
  ASSERT_TRUE(WaitForRequestEnd());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(window_->IsShown());
  EXPECT_EQ(ButtonCaption(), "Report");
  EXPECT_EQ(Title(), "Quarn Defrag");
  EXPECT_EQ(Pane(0), "  Finished");
  EXPECT_EQ(Pane(1), " ");
  EXPECT_FALSE(window_->MarqueeRunning());
  EXPECT_EQ(window_->progress()->GetValue(), 100);
  const std::string report = ReportText();
  EXPECT_NE(report.find("name='C:\\Fragmented'"), std::string::npos) << report.substr(0, 400);
  EXPECT_NE(report.find("File Defrag Report"), std::string::npos);
  EXPECT_TRUE(quarn_test::VolumeIsSound(drive_.image));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(drive_.image)));
  wx_.SaveScreenshot(window_, "file-window-finished");

  PressButton();
  EXPECT_TRUE(window_->Ended());
  const std::vector<quarn::MachineLogRecord> shell = quarn::ReadMachineLog("shell");
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].Field("verb"), "Open");
  EXPECT_EQ(shell[0].Field("file"), "Q:\\QuarnDefrag.html");
  EXPECT_EQ(shell[0].Field("show"), "5");
}

TEST_F(FileWindowTest, ASingleFileEndsInOneRunAndReportNeedsTheInstallFolder) {
  const std::u16string file = FirstFragmentedFile(drive_.layout);
  ASSERT_FALSE(file.empty());
  auto before = quarn_test::ManifestOf(drive_.image);
  Open({file});
  ASSERT_TRUE(WaitForRequestEnd());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(ButtonCaption(), "Report");
  EXPECT_TRUE(quarn_test::VolumeIsSound(drive_.image));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(drive_.image)));
  std::string path = Utf8FromUtf16(file).substr(2);
  for (char& c : path)
    if (c == '\\') c = '/';
  const auto after = quarn_test::LayoutOf(drive_.image);
  const auto* data = quarn_test::FindData(after, path);
  ASSERT_NE(data, nullptr) << path;
  EXPECT_EQ(data->runs, 1u);

  // With no install folder to find the report in, Report only closes the window.
  WriteSetting(u"", u"Path", u"");
  PressButton();
  EXPECT_TRUE(window_->Ended());
  EXPECT_TRUE(quarn::ReadMachineLog("shell").empty());
}

TEST_F(FileWindowTest, CancelStopsTheRunWithoutAReportSection) {
  auto before = quarn_test::ManifestOf(drive_.image);
  Open({u"C:\\"});
  ASSERT_TRUE(wx_.RunUntil([this] {
    return Pane(0).find("Defragmenting") != std::string::npos || !FileDefragWorkerRunning();
  }));
  ASSERT_TRUE(FileDefragWorkerRunning()) << "the run ended before Cancel could be pressed";
  {
    // The worker's next call on the volume waits while this thread holds
    // the volume, so that the run, whose moves take a millisecond or two,
    // is still under way when Cancel is pressed.
    DWORD error = 0;
    std::shared_ptr<quarn::ntfs::Volume> volume = quarn::ntfs::Volume::Acquire(drive_.image, &error);
    ASSERT_TRUE(volume) << error;
    auto held = volume->Lock();
    ASSERT_TRUE(FileDefragWorkerRunning()) << "the run ended before Cancel could be pressed";
    EXPECT_EQ(ButtonCaption(), "Cancel");
    EXPECT_NE(Title().find("% Defragmenting (C:\\)..."), std::string::npos) << Title();
    EXPECT_FALSE(window_->MarqueeRunning());
    wx_.SaveScreenshot(window_, "file-window-defragmenting");
    // The pass line fits its pane.
    auto* bar = static_cast<wxStatusBar*>(window_->FindWindow(kIdFileStatusBar));
    ASSERT_NE(bar, nullptr);
    wxRect pane;
    ASSERT_TRUE(bar->GetFieldRect(0, pane));
    EXPECT_LE(bar->GetTextExtent(bar->GetStatusText(0)).x, pane.width) << Pane(0) << " is cut off";

    PressButton();
    EXPECT_TRUE(window_->Ended());
    EXPECT_FALSE(window_->IsShown());
  }
  JoinFileDefragWorker();
  EXPECT_EQ(ReportText(), "");
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(quarn_test::VolumeIsSound(drive_.image));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(drive_.image)));
}

TEST_F(FileWindowTest, AnAnalyseOnlyRunKeepsTheMarqueeUntilTheEnd) {
  auto before = quarn_test::ManifestOf(drive_.image);
  Open({u"C:\\Fragmented", u"-ao"});
  bool marqueeStopped = false;
  ASSERT_TRUE(wx_.RunUntil([&] {
    const bool ended = !FileDefragWorkerRunning() && ButtonCaption() == "Report";
    if (!ended && !window_->MarqueeRunning()) marqueeStopped = true;
    return ended;
  }));
  EXPECT_FALSE(marqueeStopped);
  EXPECT_FALSE(window_->MarqueeRunning());
  EXPECT_EQ(window_->progress()->GetValue(), 100);
  EXPECT_NE(ReportText().find("name='C:\\Fragmented'"), std::string::npos);
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(drive_.image)));
}

// Requests that end the window: what box each shows, and whether the window
// was ever on the screen.
TEST_F(FileWindowTest, RequestsThatCloseTheWindow) {
  struct Case {
    std::vector<std::u16string> words;
    std::u16string box;  // empty: no box
    bool shown;
  };
  const Case cases[] = {
      {{u"-?"}, FileWindowUsageText(), false},
      {{u"C:\\", u"-exf"}, kInvalidArgumentsMessage, false},
      {{u"-xsl", u"5"}, kInvalidArgumentsMessage, false},
      {{u"-exf"}, u"", false},
      // The window shows for the run, then goes before the box.
      {{u"C:\\NoSuchFolder", u"C:\\Fragmented"}, kPathErrorMessage, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8FromUtf16(c.words[0]));
    boxes_.clear();
    everShown_ = false;
    Open(c.words);
    ASSERT_TRUE(WaitForRequestEnd());
    EXPECT_TRUE(window_->Ended());
    EXPECT_FALSE(window_->IsShown());
    EXPECT_EQ(everShown_, c.shown);
    if (c.box.empty()) {
      EXPECT_TRUE(boxes_.empty());
    } else {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, c.box);
      EXPECT_EQ(boxes_[0].caption, u"Quarn Defrag");
      EXPECT_EQ(boxes_[0].type, MB_OK);
      EXPECT_FALSE(boxes_[0].owned);
    }
    JoinFileDefragWorker();
    window_->Destroy();
    window_ = nullptr;
    wx_.RunFor(std::chrono::milliseconds(20));
  }
  // No path was run: the report was never written.
  EXPECT_EQ(ReportText(), "");
  const std::vector<quarn::MachineLogRecord> shell = quarn::ReadMachineLog("shell");
  ASSERT_EQ(shell.size(), 1u);
  EXPECT_EQ(shell[0].Field("file"), "notepad.exe");
}
