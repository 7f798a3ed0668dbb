// Reading the prefetch layout list: which lines name files the system pass
// places, and the queue and totals they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_strings.h"
#include "job_heap.h"
#include "system_pass.h"
#include "system_volume.h"
#include "prefetch_layout.h"
#include "utf16_bytes.h"

namespace {

using quarn_test::SystemVolume;
using Paths = std::vector<std::u16string>;

constexpr const char16_t* kExplorer = u"C:\\Windows\\explorer.exe";
constexpr const char16_t* kKernel32 = u"C:\\Windows\\system32\\kernel32.dll";
constexpr const char16_t* kLimit7680 = u"C:\\Windows\\system32\\limit7680.dat";
constexpr const char16_t* kLimit7681 = u"C:\\Windows\\system32\\limit7681.dat";
constexpr const char16_t* kDollarName = u"C:\\Windows\\system32\\a$b.dll";
constexpr const char16_t* kOtherVolume = u"D:\\other.bin";
constexpr const char16_t* kMadeLater = u"C:\\Windows\\system32\\later.dll";

class LayoutList : public SystemVolume {
 protected:
  // Reads the list into a fresh queue from zero totals; the queued paths.
  Paths Read(INT32 expectedAnswer = 1) {
    job_->layoutClusters = 0;
    job_->layoutFiles = 0;
    LayoutQueue* queue = NewLayoutQueue();
    EXPECT_NE(queue, nullptr);
    if (queue == nullptr) return {};
    EXPECT_EQ(ReadPrefetchLayout(queue, job_), expectedAnswer);
    Paths paths = QueuedPaths(queue);
    FreeLayoutQueue(queue);
    return paths;
  }

  // Each path folded to lower case, so that records compare with list lines.
  static Paths Folded(Paths paths) {
    for (auto& path : paths) {
      for (auto& unit : path) unit = FoldCaseAscii(unit);
    }
    return paths;
  }

  uint64_t ClustersOfAll(const Paths& paths) {
    uint64_t sum = 0;
    for (const auto& path : paths) sum += ClustersOf(path);
    return sum;
  }
};

// The list the volume builder wrote: a header, the listed files, and lines
// naming a folder, a missing file, a metadata file, another volume, an
// empty file, one file again in other case and one listed twice, and the
// files of 7,680 and 7,681 clusters.
TEST_F(LayoutList, BuiltListQueuesTheFilesThatQualifyInListOrder) {
  const std::string bytes = ReadWhole(quarn_test::kLayoutIni);
  ASSERT_GE(bytes.size(), 2u);
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const std::u16string text = quarn_test::Utf16AfterMark(bytes);
  const Paths rejected = Folded({u"[OptimalLayoutFile]", u"Version=1", u"C:\\Windows\\system32",
                                 u"C:\\Windows\\system32\\missing.dll", u"C:\\$MFT",
                                 u"D:\\Windows\\system32\\ntdll.dll",
                                 u"C:\\Windows\\system32\\empty.dll", kLimit7681, u""});
  Paths expected;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find(u"\r\n", begin);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string line = text.substr(begin, end - begin);
    if (std::find(rejected.begin(), rejected.end(), Folded({line})[0]) == rejected.end()) {
      expected.push_back(line);
    }
    begin = end + 2;
  }
  ASSERT_GE(expected.size(), 4u);
  ASSERT_EQ(std::count(expected.begin(), expected.end(), kExplorer), 2);
  ASSERT_EQ(std::count(expected.begin(), expected.end(), std::u16string(kLimit7680)), 1);
  ASSERT_EQ(ClustersOf(kLimit7680), 7680u);
  ASSERT_EQ(ClustersOf(kLimit7681), 7681u);

  AnalyzeRoot();
  EXPECT_EQ(Folded(Read()), Folded(expected));
  EXPECT_EQ(job_->layoutFiles, expected.size());
  EXPECT_EQ(job_->layoutClusters, ClustersOfAll(expected));
}

// One list per case; each line is taken or left on its own merits.
TEST_F(LayoutList, EachLineIsTakenOnlyWhenItNamesAPlaceableFileOfTheVolume) {
  WriteWhole(kDollarName, quarn_test::PatternText(4096, 1));
  // A volume D: with a file that passes every test but the volume's.
  const std::string other = quarn_test::BuildTestVolume(dir_.path(), "empty", 2, {}, "d.img");
  ASSERT_FALSE(other.empty());
  machine_->WriteIni("[drives]\nC: = " + image_.string() + "\nD: = " + other +
                     "\n[windows]\ndirectory = C:\\Windows\\\n");
  WriteWhole(kOtherVolume, quarn_test::PatternText(8192, 2));
  ASSERT_GT(ClustersOf(kOtherVolume), 0u);
  AnalyzeRoot();
  WriteWhole(kMadeLater, quarn_test::PatternText(2048, 3));
  ASSERT_EQ(RecordOf(kMadeLater), nullptr);
  ASSERT_NE(RecordOf(kDollarName), nullptr);

  const std::u16string longLine(40000, u'x');
  struct Case {
    const char* name;
    std::string bytes;  // layout.ini
    Paths queued;
    Paths counted;  // what the totals hold afterwards
  };
  const auto lines = [](std::u16string text) { return LayoutBytes(text); };
  const Case cases[] = {
      {"a file of 7,680 clusters", lines(u"[x]\r\n" + std::u16string(kLimit7680) + u"\r\n"),
       {kLimit7680}, {kLimit7680}},
      {"a file of 7,681 clusters", lines(u"[x]\r\n" + std::u16string(kLimit7681) + u"\r\n"), {}, {}},
      {"an empty file", lines(u"[x]\r\nC:\\Windows\\system32\\empty.dll\r\n"), {}, {}},
      {"a folder", lines(u"[x]\r\nC:\\Windows\\system32\r\n"), {}, {}},
      {"a missing file", lines(u"[x]\r\nC:\\Windows\\system32\\missing.dll\r\n"), {}, {}},
      {"a name with a dollar", lines(u"[x]\r\n" + std::u16string(kDollarName) + u"\r\n"), {}, {}},
      {"a file of another volume", lines(u"[x]\r\n" + std::u16string(kOtherVolume) + u"\r\n"), {}, {}},
      {"a registry hive, which cannot move",
       lines(u"[x]\r\nC:\\Windows\\system32\\config\\SAM\r\n"), {}, {}},
      {"a file the analysis did not see", lines(u"[x]\r\n" + std::u16string(kMadeLater) + u"\r\n"),
       {}, {kMadeLater}},
      {"a file listed twice, once in other case",
       lines(u"[x]\r\n" + std::u16string(kKernel32) + u"\r\nc:\\WINDOWS\\SYSTEM32\\KERNEL32.DLL\r\n"),
       {kKernel32, kKernel32}, {kKernel32, kKernel32}},
      {"the byte-order mark stays part of the first line",
       lines(std::u16string(kExplorer) + u"\r\n" + kKernel32 + u"\r\n"), {kKernel32}, {kKernel32}},
      {"a list without a byte-order mark",
       LayoutBytes(std::u16string(kExplorer) + u"\r\n", false), {kExplorer}, {kExplorer}},
      {"lines ended by CR alone", lines(u"[x]\r" + std::u16string(kExplorer) + u"\r" + kKernel32 + u"\r"),
       {kExplorer, kKernel32}, {kExplorer, kKernel32}},
      {"a LF is dropped wherever it stands", lines(u"[x]\r\nC:\\Windows\\\nexplorer.exe\n\r\n"),
       {kExplorer}, {kExplorer}},
      {"a last line without its end", lines(u"[x]\r\n" + std::u16string(kExplorer)), {kExplorer},
       {kExplorer}},
      {"a line past the longest is cut, the next one read",
       lines(u"[x]\r\n" + std::u16string(kExplorer) + longLine + u"\r\n" + kKernel32 + u"\r\n"),
       {kKernel32}, {kKernel32}},
      {"a list of nothing but a mark", lines(u""), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWhole(quarn_test::kLayoutIni, c.bytes);
    EXPECT_EQ(Folded(Read()), Folded(c.queued));
    EXPECT_EQ(job_->layoutFiles, c.counted.size());
    EXPECT_EQ(job_->layoutClusters, ClustersOfAll(c.counted));
  }
}

// At boot time the hives move: a file listed under system32\config is taken
// whatever its size; any other file still only up to 7,680 clusters.
TEST_F(LayoutList, AtBootTimeAListedHiveIsTakenWhateverItsSize) {
  const std::u16string big = u"C:\\Windows\\system32\\config\\BIGHIVE";
  WriteWhole(big, quarn_test::PatternText(7681 * job_->bytesPerCluster, 4));
  job_->policy = kBootTimeRunPolicy;
  AnalyzeRoot();
  ASSERT_EQ(ClustersOf(big), 7681u);
  const std::u16string sam = u"C:\\Windows\\system32\\config\\SAM";
  const FileRecord* hive = RecordOf(sam);
  ASSERT_NE(hive, nullptr);
  EXPECT_EQ(hive->unmovable, 0);
  WriteWhole(quarn_test::kLayoutIni, LayoutBytes(u"[x]\r\n" + sam + u"\r\n" + big + u"\r\n" + kLimit7681 +
                                                 u"\r\n" + kKernel32 + u"\r\n"));
  EXPECT_EQ(Folded(Read()), Folded({sam, big, kKernel32}));
  EXPECT_EQ(job_->layoutClusters, hive->clusters + 7681 + ClustersOf(kKernel32));
}

TEST_F(LayoutList, NoListAnswersZeroAndQueuesNothing) {
  AnalyzeRoot();
  ASSERT_TRUE(DeleteFileW(quarn_test::kLayoutIni)) << GetLastError();
  EXPECT_EQ(Read(0), Paths{});
  EXPECT_EQ(job_->layoutFiles, 0u);
  EXPECT_EQ(job_->layoutClusters, 0u);
}

}  // namespace
