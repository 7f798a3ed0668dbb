// The HTML report: exact bytes of a small run at each level, the file's
// coding and its sections across calls, escaping of names and paths, and
// the lists' choice of rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarn/utf16_convert.h"
#include "engine_strings.h"
#include "html_report.h"
#include "registry_names.h"
#include "report_job.h"
#include "settings.h"
#include "system_file_figures.h"
#include "test_machine.h"
#include "utf16_bytes.h"
#include "record_path.h"

namespace {

using report_test::AddRecord;
using report_test::FreeReportJob;
using report_test::NewDefragmentedDriveJob;
using report_test::NewReportJob;

constexpr const char* kMachineIni =
    "[drives]\nQ: = install/\n[clock]\nlocal = 2026-03-01 02:30:00\nsystem = 2026-03-01 01:30:00\n";
constexpr const char* kHead =
    "<html><head><style> body, td { font-size:13px; font-family: Arial} td.head {color: '#ffffff'; "
    "font-weight: bold}</style></head> <body>";

std::filesystem::path GoldenPath(const std::string& name) {
  return std::filesystem::path(__FILE__).parent_path() / "golden" / name;
}

// What the report file holds for a text: the byte-order mark, then the text
// in UTF-16LE with each line break stored as CR LF.
std::string FileBytesOf(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : quarn::Utf8ToUtf16(text)) {
    if (unit == u'\n') bytes += std::string("\r\0\n\0", 4);
    else bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  }
  return bytes;
}

// The text of a report file: after its byte-order mark, UTF-16LE decoded,
// CR LF read as a line break. "" when the file has no mark.
std::string TextOf(const std::string& bytes) {
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return "";
  std::string text = quarn::Utf16ToUtf8(quarn_test::Utf16AfterMark(bytes));
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  return text;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class HtmlReportTest : public ::testing::Test {
 protected:
  HtmlReportTest() : machine_(kMachineIni) { WriteSetting(kSubkeyNone, kValueInstallPath, u"Q:\\"); }

  std::filesystem::path ReportFile() const { return machine_.dir() / "install" / "QuarnDefrag.html"; }
  std::string ReportBytes() const { return quarn_test::ReadWholeFile(ReportFile()); }

  // Compares the report file with a golden text (kept as UTF-8, one line);
  // QUARN_WRITE_GOLDEN=1 writes the golden file from the report instead.
  void ExpectGolden(const std::string& name) const {
    const std::string bytes = ReportBytes();
    if (std::getenv("QUARN_WRITE_GOLDEN") != nullptr) {
      std::filesystem::create_directories(GoldenPath(name).parent_path());
      std::ofstream(GoldenPath(name), std::ios::binary) << TextOf(bytes);
      return;
    }
    const std::string golden = quarn_test::ReadWholeFile(GoldenPath(name));
    ASSERT_FALSE(golden.empty()) << GoldenPath(name);
    EXPECT_EQ(bytes, FileBytesOf(golden)) << TextOf(bytes);
  }

  quarn_test::TestMachine machine_;
};

TEST_F(HtmlReportTest, DriveSectionAtEachLevel) {
  for (INT32 level = 0; level <= 4; ++level) {
    SCOPED_TRACE(level);
    DefragJob* job = NewDefragmentedDriveJob();
    WriteHtmlReport(job, 1, level, u"Console Defrag Report");
    FreeReportJob(job);
    if (level == 0) {
      EXPECT_EQ(ReportBytes(), FileBytesOf(kHead));
    } else {
      // Any level above 3 writes what 3 writes.
      ExpectGolden("drive_level" + std::to_string(level > 3 ? 3 : level) + ".html");
    }
  }
}

// An analysed folder with eleven fragmented files: no special files and no
// after-defragmentation tables; the ten with the most fragments are listed.
TEST_F(HtmlReportTest, AnalysedFolderListsTheTopTen) {
  DefragJob* job = NewReportJob(u"C:\\it's <new> & \"old\"");
  job->analyzeOnly = 1;
  job->fileCount = 11;
  job->itemCount = 12;
  job->fragmentedFileCount = 11;
  job->fragmentedClusters = 300;
  job->fileClusters = 900;
  job->excludedCount = 1;
  for (ULONGLONG i = 0; i < 11; ++i) {
    std::vector<report_test::Run> runs;
    // File i has i % 6 + 2 fragments; i = 0 and 6 have the fewest.
    for (ULONGLONG piece = 0; piece < i % 6 + 2; ++piece) runs.push_back({10000 + i * 1000 + piece * 10, 3});
    const std::u16string name = u"C:\\it's <new> & \"old\"\\f" + quarn::Utf8ToUtf16(std::to_string(i));
    FileRecord* record = AddRecord(job, name.c_str(), 12288 + i, runs);
    record->fragmented = 1;
    record->excluded = i == 3 ? 1 : 0;
  }
  WriteHtmlReport(job, 1, 3, u"- Automatic Defrag Report");
  FreeReportJob(job);
  ExpectGolden("folder_analysis_level3.html");

  const std::string text = TextOf(ReportBytes());
  EXPECT_NE(text.find("<a name='C:\\it&#39;s &lt;new&gt; &amp; &quot;old&quot;'></a>"), std::string::npos);
  EXPECT_EQ(text.find("<new>"), std::string::npos);
  EXPECT_EQ(text.find("After Defragmentation"), std::string::npos);
  EXPECT_EQ(text.find("MFT Fragments"), std::string::npos);
  const size_t excluded = text.find("fragmented and were excluded");
  ASSERT_NE(excluded, std::string::npos);
  const std::string fragmentedList = text.substr(0, excluded);
  EXPECT_EQ(Occurrences(fragmentedList, "\\f"), 10u);
  // f0 and f6 have the fewest fragments; among equals the lower clusters come first.
  EXPECT_NE(fragmentedList.find("\\f0 "), std::string::npos);
  EXPECT_EQ(fragmentedList.find("\\f6 "), std::string::npos);
  EXPECT_EQ(Occurrences(text.substr(excluded), "\\f"), 1u);
}

TEST_F(HtmlReportTest, SectionsAppendUntilTheNextRunStartsAnew) {
  DefragJob* job = NewDefragmentedDriveJob();
  WriteHtmlReport(job, 1, 1, u"Console Defrag Report");
  const std::string firstSection = TextOf(ReportBytes()).substr(std::string(kHead).size());
  WriteHtmlReport(job, 0, 1, u"Console Defrag Report");
  WriteHtmlReport(job, 0, 0, u"Console Defrag Report");
  EXPECT_EQ(ReportBytes(), FileBytesOf(kHead + firstSection + "<br><br>" + firstSection + "<br><br>"));

  WriteHtmlReport(job, 1, 0, u"Console Defrag Report");
  EXPECT_EQ(ReportBytes(), FileBytesOf(kHead));
  FreeReportJob(job);
}

TEST_F(HtmlReportTest, NothingToListGivesTwoLineBreakPairs) {
  DefragJob* job = NewReportJob(u"D:\\");
  job->fileCount = 3;
  job->itemCount = 3;
  WriteHtmlReport(job, 1, 3, u"Console Defrag Report");
  FreeReportJob(job);
  const std::string text = TextOf(ReportBytes());
  EXPECT_EQ(text.substr(text.size() - 4), "\n\n\n\n");
  EXPECT_EQ(text.find("Top 10"), std::string::npos);
  EXPECT_NE(text.find("By Count</td> <td> 0%</td></tr></table>"), std::string::npos);
}

// A stopped run still gets its section; its lists end where the gathering
// stopped, here before the first record.
TEST_F(HtmlReportTest, StoppedRunKeepsItsFiguresWithShortLists) {
  DefragJob* job = NewDefragmentedDriveJob();
  job->stop = 1;
  WriteHtmlReport(job, 1, 3, u"Console Defrag Report");
  FreeReportJob(job);
  const std::string text = TextOf(ReportBytes());
  EXPECT_NE(text.find("<tr><td>Total Files</td> <td> 9 </td></tr>"), std::string::npos);
  EXPECT_NE(text.find("still fragmented - Top 10"), std::string::npos);
  EXPECT_EQ(text.find("big.bin"), std::string::npos);
}

TEST_F(HtmlReportTest, ReportFileThatCannotBeOpenedIsSkipped) {
  WriteSetting(kSubkeyNone, kValueInstallPath, u"Q:\\missing\\");
  DefragJob* job = NewDefragmentedDriveJob();
  WriteHtmlReport(job, 1, 3, u"Console Defrag Report");
  FreeReportJob(job);
  EXPECT_FALSE(std::filesystem::exists(machine_.dir() / "install" / "missing"));
  EXPECT_FALSE(std::filesystem::exists(ReportFile()));
}

// Where the passes may move the special files (the boot-time run), the
// analysis part shows them as the analysis found them and the part after
// the passes shows them again as the passes left them.
TEST_F(HtmlReportTest, BootTimeSectionShowsTheSpecialFilesBeforeAndAfter) {
  DefragJob* job = NewDefragmentedDriveJob();
  job->policy = kBootTimeRunPolicy;
  KeepSpecialFigures(job);
  // The passes made the MFT and the software hive whole.
  for (SpecialFileList* node = job->specialFiles->next; node != nullptr; node = node->next) {
    FileRecord* record = node->record;
    if (FindSubstringNoCase(RecordPathText(record), u"$Mft") != nullptr ||
        FindSubstringNoCase(RecordPathText(record), u"software") != nullptr) {
      ULONGLONG clusters = 0;
      for (const Extent* run = record->extents; run != nullptr; run = run->next) clusters = run->nextVcn;
      record->extents->nextVcn = clusters;
      record->extents->next = nullptr;
    }
  }
  WriteHtmlReport(job, 1, 3, u"- Boot Time Defrag Report");
  FreeReportJob(job);
  ExpectGolden("boot_drive_level3.html");

  const std::string text = TextOf(ReportBytes());
  const size_t after = text.find("After Defragmentation");
  ASSERT_NE(after, std::string::npos);
  EXPECT_NE(text.substr(0, after).find("MFT Fragments</td> <td> 2 </td>"), std::string::npos);
  EXPECT_NE(text.substr(0, after).find("Registry Fragments</td> <td>5</td>"), std::string::npos);
  EXPECT_NE(text.substr(after).find("MFT Fragments</td> <td> 1 </td>"), std::string::npos);
  EXPECT_NE(text.substr(after).find("Registry Fragments</td> <td>3</td>"), std::string::npos);
  EXPECT_LT(text.substr(after).find("MFT Fragments"), text.substr(after).find("Percentage By Size"));
}

// The boot-time report's own form: its head keeps thirty blanks in the
// style, and the size column is cut to hundredths of its text rule (the
// kilobytes beyond the whole megabytes divided by 10, at most 99) where the
// other hosts round.
TEST_F(HtmlReportTest, BootTimeHeadAndSizesFollowTheirOwnRule) {
  struct Case {
    ULONGLONG bytes;
    const char* bootTime;
    const char* windows;
  };
  const Case cases[] = {
      {1048576 + 50 * 1024, "1.05", "1.05"},
      {3ULL << 30, "3072.00", "3072.00"},
      {2 * 1048576 + 665 * 1024, "2.66", "2.65"},
      {2 * 1048576 + 1023 * 1024, "2.99", "3.00"},
      {1048576 + 5 * 1024 + 1023, "1.00", "1.01"},
  };
  for (const Case& c : cases) {
    for (const bool bootTime : {true, false}) {
      SCOPED_TRACE(std::to_string(c.bytes) + (bootTime ? " at boot time" : " while Windows runs"));
      DefragJob* job = NewReportJob(u"C:\\");
      if (bootTime) job->policy = kBootTimeRunPolicy;
      job->analyzeOnly = 1;
      job->fragmentedFileCount = 1;
      AddRecord(job, u"C:\\dism.log", c.bytes, {{5000, 2}, {6000, 2}})->fragmented = 1;
      WriteHtmlReport(job, 1, 2, u"- Boot Time Defrag Report");
      FreeReportJob(job);
      const std::string text = TextOf(ReportBytes());
      EXPECT_NE(text.find(std::string("<td> 5000 </td> <td> ") + (bootTime ? c.bootTime : c.windows) +
                          " </td>"),
                std::string::npos)
          << text;
      const std::string head = bootTime ? "'#ffffff';" + std::string(30, ' ') + "font-weight: bold}"
                                        : "'#ffffff'; font-weight: bold}";
      EXPECT_NE(text.find(head), std::string::npos);
    }
  }
}

// The top list's order among equal fragment counts: while Windows runs they
// keep their cluster order; at boot time the exchanges turn A and B round
// (2, 2 and 3 fragments gathered as A, B, C come out C, B, A).
TEST_F(HtmlReportTest, BootTimeTopListExchangesPastEqualCounts) {
  for (const bool bootTime : {true, false}) {
    SCOPED_TRACE(bootTime ? "at boot time" : "while Windows runs");
    DefragJob* job = NewReportJob(u"C:\\");
    if (bootTime) job->policy = kBootTimeRunPolicy;
    job->analyzeOnly = 1;
    job->fragmentedFileCount = 3;
    AddRecord(job, u"C:\\A.txt", 8192, {{5000, 1}, {5100, 1}})->fragmented = 1;
    AddRecord(job, u"C:\\B.txt", 8192, {{6000, 1}, {6100, 1}})->fragmented = 1;
    AddRecord(job, u"C:\\C.txt", 12288, {{7000, 1}, {7100, 1}, {7200, 1}})->fragmented = 1;
    WriteHtmlReport(job, 1, 2, u"- Boot Time Defrag Report");
    FreeReportJob(job);
    const std::string text = TextOf(ReportBytes());
    const size_t a = text.find("A.txt");
    const size_t b = text.find("B.txt");
    const size_t c = text.find("C.txt");
    ASSERT_NE(a, std::string::npos) << text;
    ASSERT_NE(b, std::string::npos) << text;
    ASSERT_NE(c, std::string::npos) << text;
    EXPECT_LT(c, std::min(a, b));
    if (bootTime) EXPECT_LT(b, a);
    else EXPECT_LT(a, b);
  }
}

}  // namespace
