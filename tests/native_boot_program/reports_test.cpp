// The boot screen's progress lines and stage reports, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "boot_program.h"
#include "boot_screen.h"
#include "engine_hooks.h"
#include "stage_progress.h"

namespace {

// The fixture fills one job with fixed figures and catches the boot screen's output, so each test
// compares exact bytes.
class BootReports : public ::testing::Test {
 protected:
  // The figures give round results: 5 GiB is 5120 MB, and 3 GiB plus 12345 bytes shows as 3072 MB
  // because the remainder is dropped. 2560 of 25600 clusters is 10% by size, and 30 fragmented
  // items of 1240 is 2.4%, shown as 2%.
  void SetUp() override {
    boottime::displayFlag = 1;
    job_.path = u"C:\\";
    job_.optimizeDir = 1;
    job_.freeSpace = 1;
    job_.volumeBytes = 5ULL << 30;
    job_.freeBytes = (3ULL << 30) + 12345;
    job_.bytesPerCluster = 4096;
    job_.fileCount = 1200;
    job_.directoryCount = 40;
    job_.excludedCount = 3;
    job_.fragmentedFileCount = 25;
    job_.fragmentedDirectoryCount = 5;
    job_.fragmentedClusters = 2560;  // 10 MB
    job_.fileClusters = 25600;
    job_.itemCount = 1240;
  }

  // A special-file record whose runs make `fragments` pieces.
  FileRecord* Special(const char16_t* path, int fragments) {
    // Each call uses the next of the eight slots, so a test may make at most eight records, each
    // of at most 64 pieces. Piece i starts at cluster 1000 + 10i, is i + 1 clusters long and links
    // to piece i + 1.
    auto& held = records_[count_];
    held.path = path;
    for (int i = 0; i < fragments; ++i)
      held.extents[i] = {static_cast<ULONGLONG>(1000 + 10 * i), static_cast<ULONGLONG>(i + 1),
                         i + 1 < fragments ? &held.extents[i + 1] : nullptr};
    held.record.openPath = held.path.data();
    held.record.extents = &held.extents[0];
    held.node.record = &held.record;
    held.node.next = nullptr;
    // The first record hangs off the head node and each later one off the one before, so the list
    // keeps the order of the calls.
    if (count_ == 0) head_.next = &held.node;
    else records_[count_ - 1].node.next = &held.node;
    ++count_;
    return &held.record;
  }

  // Each slot owns the path text that openPath points into. The slots sit in a fixed array, so
  // these pointers stay valid for the fixture's life.
  struct Held {
    std::u16string path;
    Extent extents[64];
    FileRecord record{};
    SpecialFileList node{};
  };
  DefragJob job_{};
  Held records_[8];
  int count_ = 0;
  SpecialFileList head_{};
  boot_test::BootScreen screen_;
};

TEST_F(BootReports, AnalysisOfADriveThenDefragmentation) {
  job_.specialFiles = &head_;
  Special(u"C:\\$Mft", 3);
  Special(u"C:\\pagefile.sys", 2);
  // The registry row takes every piece beyond each hive's first, the
  // fourth hive's too, as the HTML report does: 1 + 15 + 49 + 22 + 8.
  Special(u"C:\\Windows\\system32\\config\\SAM", 16);
  Special(u"C:\\Windows\\system32\\config\\SECURITY", 50);
  Special(u"C:\\Windows\\system32\\config\\software", 23);
  Special(u"C:\\Windows\\system32\\config\\system", 9);
  // Stage 0 prints the analysis report. Since analyzeOnly is 0, it ends with the ESC hint and the
  // 0% line of the defragmenting pass.
  FinishStage(0, &job_);
  EXPECT_EQ(screen_.Take(),
            "\r\n\r\nAnalysis Report For C:\\\r\n\r\n"
            " Volume Size - 5120 MB\r\n Free Space - 3072 MB\r\n"
            "\r\n Total Files - 1200\r\n Total Directories - 40\r\n Total Excluded - 3\r\n"
            "\r\n Total Fragmented Files - 25\r\n Total Fragmented Directories - 5"
            "\r\n Total Fragmented Bytes - 10 MB\r\n"
            "\r\n MFT Fragments - 3\r\n Pagefile Fragments - 2\r\n Registry Fragments - 95\r\n"
            "\r\n Fragmentation Percentage By Size - 10%"
            "\r\n Fragmentation Percentage By Count - 2%\r\n"
            "\n\nYou can press ESC key any time to exit...  \r\n\r\nDefragmenting... 0%");

  // The counter is reset so that the next progress report of 42 is printed.
  job_.progressCounter = 0;
  OnProgress(1, 42, &job_);
  job_.defragmentedFileCount = 20;
  job_.defragmentedDirectoryCount = 5;
  // What remains is 25 - 20 = 5 files, 5 - 5 = 0 directories and 2560 - 2304 = 256 clusters, which
  // is 1 MB. That gives 256/25600 = 1% by size, and 5/1240 rounds down to 0% by count.
  job_.defragmentedClusters = 2304;  // 1 MB left
  FinishStage(1, &job_);
  EXPECT_EQ(screen_.Take(),
            "\rDefragmenting... 42%\rDefragmenting... 100%"
            "\rAnalysis Report For C:\\ After Defragmentation\r\n"
            "\r\n Total Fragmented Files - 5\r\n Total Fragmented Directories - 0"
            "\r\n Total Fragmented Bytes - 1 MB\r\n"
            "\r\n MFT Fragments - 3\r\n Pagefile Fragments - 2\r\n Registry Fragments - 95\r\n"
            "\r\n Fragmentation Percentage By Size - 1%"
            "\r\n Fragmentation Percentage By Count - 0%\r\n"
            "\n\nYou can press ESC key any time to exit...  \r\n\r\nOptimizing Directories... 0%");
  // The next target's analysis counts its own hives again.
  FinishStage(0, &job_);
  EXPECT_NE(screen_.Take().find(" Pagefile Fragments - 2\r\n Registry Fragments - 95\r\n"),
            std::string::npos);
}

// Each stage call first closes the line on screen at 100%, then opens the header of the next pass
// that is switched on; the last call opens nothing.
TEST_F(BootReports, TheHeadersOfTheLaterPasses) {
  job_.optimizeSystem = 1;
  job_.fillGaps = 1;
  FinishStage(2, &job_);
  FinishStage(5, &job_);
  FinishStage(7, &job_);
  FinishStage(6, &job_);
  EXPECT_EQ(screen_.Take(),
            "\rOptimizing Directories... 100%\r\n\r\nOptimizing System... 0%"
            "\rOptimizing System... 100%\r\n\r\nFreeing Space... 0%"
            "\rFreeing Space... 100%\r\n\r\nFilling Gaps... 0%"
            "\rFilling Gaps... 100%");
  // With every later pass switched off, the report after defragmentation ends with a plain line
  // break and no hint follows.
  job_.optimizeDir = job_.optimizeSystem = job_.freeSpace = job_.fillGaps = 0;
  FinishStage(1, &job_);
  const std::string after = screen_.Take();
  EXPECT_EQ(after.substr(after.size() - 2), "\r\n");  // no hint and no header
}

// A folder target reports Total Size instead of Volume Size and Free Space, and shows no
// special-file rows. With zero clusters and zero items, both percentages come out as 0%.
TEST_F(BootReports, AFolderAnalysedOnlyAndEmptyVolumes) {
  job_.path = u"C:\\Data";
  job_.analyzeOnly = 1;
  job_.fileClusters = 0;
  job_.itemCount = 0;
  FinishStage(0, &job_);
  EXPECT_EQ(screen_.Take(),
            "\r\n\r\nAnalysis Report For C:\\Data\r\n\r\n Total Size - 0 MB\r\n"
            "\r\n Total Files - 1200\r\n Total Directories - 40\r\n Total Excluded - 3\r\n"
            "\r\n Total Fragmented Files - 25\r\n Total Fragmented Directories - 5"
            "\r\n Total Fragmented Bytes - 10 MB\r\n"
            "\r\n Fragmentation Percentage By Size - 0%"
            "\r\n Fragmentation Percentage By Count - 0%\r\n");
}

// Once stop is set, neither progress nor stage reports write anything.
TEST_F(BootReports, NothingOnceTheJobStopped) {
  job_.stop = 1;
  OnProgress(1, 50, &job_);
  FinishStage(0, &job_);
  FinishStage(1, &job_);
  EXPECT_EQ(screen_.Take(), "");
}

}  // namespace
