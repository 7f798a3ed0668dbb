// A disk that fails QuarnDC's writes part-way through its moves (an I/O
// error, a full disk): the run stops at once, says that the volume may hold
// a pending journal and that QuarnDC must be run on it again first, and ends
// with a failure status; no later pass runs and no report is printed as if
// the run had ended. Run again, QuarnDC completes the volume and nothing is
// lost.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "built_drive_fixture.h"
#include "console_run.h"
#include "ntfs_image.h"
#include "settings.h"
#include "test_machine.h"
#include "volume_fixture.h"

namespace {

constexpr char kFailedWrite[] = "failed a write";
constexpr char kPendingJournal[] =
    "may hold a pending journal of moves not yet complete: run QuarnDC on C:\\ again before any "
    "other tool opens it.\n";

using WriteFailureTest = BuiltDriveTest;

TEST_F(WriteFailureTest, FailedWriteStopsTheRunAndSaysTheVolumeMustBeRunAgain) {
  const std::vector<std::string> words = {"C:\\", "-fg", "-os"};
  const std::string countFile = (machine_.dir() / "writes.count").string();
  FreshImage();
  const auto whole = quarn_test::RunQuarnDc(words, "export QUARN_FAULT_COUNT_FILE=" + countFile);
  ASSERT_EQ(whole.exitCode, 0) << whole.output << whole.errors;
  uint64_t writes = 0;
  std::ifstream(countFile) >> writes;
  ASSERT_GT(writes, 60u) << "the run hardly moved anything";

  struct Case {
    const char* fault;  // the errno the failing writes get
    const char* words;  // how the console names it
  };
  for (const Case& c : {Case{"EIO", "(the disk reported an I/O error)"},
                        Case{"ENOSPC", "(the disk is full)"}}) {
    for (uint64_t from : {writes / 4, writes / 2, writes * 3 / 4}) {
      SCOPED_TRACE(std::string(c.fault) + " from write " + std::to_string(from));
      FreshImage();
      const auto run = quarn_test::RunQuarnDc(
          words, "export QUARN_FAULT_FAIL_WRITES=" + std::to_string(from) + ":" + c.fault);
      EXPECT_EQ(run.exitCode, 1) << run.output;
      const size_t said = run.output.find(kFailedWrite);
      ASSERT_NE(said, std::string::npos) << run.output;
      EXPECT_NE(run.output.find(std::string(kFailedWrite) + " " + c.words), std::string::npos)
          << run.output;
      // The message is the last thing printed: no pass, no progress line, no
      // report and no log come after it.
      const std::string tail = run.output.substr(said);
      EXPECT_NE(tail.find(kPendingJournal), std::string::npos) << run.output;
      EXPECT_EQ(tail.size(), tail.find(kPendingJournal) + std::string(kPendingJournal).size())
          << run.output;
      EXPECT_EQ(run.output.find("Making Log"), std::string::npos) << run.output;
      // The pass the disk failed in does not end as if it had done its work.
      const std::string head = run.output.substr(0, said);
      const size_t lastLine = head.rfind('\r');
      if (lastLine != std::string::npos) {
        EXPECT_EQ(head.find("100%", lastLine), std::string::npos) << run.output;
      }

      // Run again on a sound disk: the journal is applied, the run ends
      // well, and every stream is as it was.
      const auto again = quarn_test::RunQuarnDc(words);
      EXPECT_EQ(again.exitCode, 0) << again.output << again.errors;
      EXPECT_TRUE(quarn_test::VolumeIsSound(image_));
      EXPECT_TRUE(quarn_test::SameContent(pristineManifest_, quarn_test::ManifestOf(image_)));
      if (HasFailure()) return;
    }
  }
}

}  // namespace
