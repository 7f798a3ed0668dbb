// The system pass on a built volume: the listed files end one after another
// in list order at the start of the system zone, which is first cleared of
// other files; files that must stay keep their clusters and grow the zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine_strings.h"
#include "recording_hooks.h"
#include "system_pass.h"
#include "system_volume.h"
#include "prefetch_layout.h"

namespace {

using quarn_test::ClearHookEvents;
using quarn_test::EventsOf;
using quarn_test::HookEvents;
using quarn_test::SystemVolume;
using Paths = std::vector<std::u16string>;
using Percents = std::vector<ULONGLONG>;

constexpr const char16_t* kExplorer = u"C:\\Windows\\explorer.exe";
constexpr const char16_t* kNtdll = u"C:\\Windows\\system32\\ntdll.dll";  // in pieces
constexpr const char16_t* kKernel32 = u"C:\\Windows\\system32\\kernel32.dll";
constexpr const char16_t* kUser32 = u"C:\\Windows\\system32\\user32.dll";
constexpr const char16_t* kGdi32 = u"C:\\Windows\\system32\\gdi32.dll";  // in pieces
constexpr const char16_t* kShell32 = u"C:\\Windows\\system32\\shell32.dll";
constexpr const char16_t* kLimit7680 = u"C:\\Windows\\system32\\limit7680.dat";

// Where the tests put the system zone: inside the free area the volume
// keeps for its MFT, behind the MFT's last run and far from the files the
// builder wrote.
constexpr uint64_t kZone = 5000;

class SystemPass : public SystemVolume {
 protected:
  void WriteList(const Paths& listed) {
    Paths lines{u"[OptimalLayoutFile]", u"Version=1"};
    lines.insert(lines.end(), listed.begin(), listed.end());
    WriteLayout(lines);
  }

  uint64_t ClustersOfAll(const Paths& paths) {
    uint64_t sum = 0;
    for (const auto& path : paths) sum += ClustersOf(path);
    return sum;
  }

  // Each path in one piece, the first at lcn, each next one right behind it.
  void ExpectOneAfterAnother(const Paths& paths, uint64_t lcn) {
    for (const auto& path : paths) {
      SCOPED_TRACE(std::string(path.begin(), path.end()));
      EXPECT_EQ(RunsOf(path).size(), 1u);
      EXPECT_EQ(FirstLcnOf(path), lcn);
      lcn += ClustersOf(path);
    }
  }

  // Where every stream but the layout list's lies.
  std::vector<std::tuple<std::string, std::string, int64_t, uint64_t>> Streams() {
    std::vector<std::tuple<std::string, std::string, int64_t, uint64_t>> streams;
    for (const auto& s : quarn_test::LayoutOf(image_.string())) {
      if (s.path == "/Windows/prefetch/layout.ini") continue;
      streams.emplace_back(s.path + ":" + s.type, s.stream, s.firstLcn, s.runs);
    }
    return streams;
  }
};

struct Placement {
  const char* name;
  Paths listed;
  int runs;          // of the pass, one after the other
  Percents percents;  // stage 5, as the last run reported it
};

class ListedFilesPlacement : public SystemPass, public ::testing::WithParamInterface<Placement> {};

// Two files of no list lie in the zone (one right behind its start, one
// near its end); every case ends with the listed files, each once, from
// the zone's start in list order and the two files behind the zone.
TEST_P(ListedFilesPlacement, ListedFilesEndOneAfterAnotherInListOrderFromTheZoneStart) {
  const Placement& c = GetParam();
  Paths order;
  for (const auto& path : c.listed) {
    const bool seen = std::any_of(order.begin(), order.end(), [&](const std::u16string& p) {
      return EqualsNoCase(p.c_str(), path.c_str()) == 1;
    });
    if (!seen) order.push_back(path);
  }
  const uint64_t total = ClustersOfAll(order);
  ASSERT_TRUE(AllFree(kZone, 2 * total + 200));
  WriteList(c.listed);
  LayFile(u"C:\\first.bin", 40, kZone + 1);
  LayFile(u"C:\\last.bin", 40, kZone + total - 50);
  AnalyzeWithZoneAt(kZone);
  const auto before = quarn_test::ManifestOf(image_.string());

  for (int run = 0; run < c.runs; ++run) {
    if (run > 0) AnalyzeAgainWithZoneAt(kZone);
    ClearHookEvents();
    OptimizeSystemPass(job_);
  }

  ExpectOneAfterAnother(order, kZone);
  EXPECT_GE(FirstLcnOf(u"C:\\first.bin"), kZone + total);
  EXPECT_GE(FirstLcnOf(u"C:\\last.bin"), kZone + total);
  // The first step reports up to 49, the second from 50 on: only growing.
  EXPECT_EQ(StagePercents(), c.percents);
  ExpectSoundAndUnchanged(before);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListedFilesPlacement,
    ::testing::Values(
        Placement{"SixFilesTwoInPieces", {kExplorer, kNtdll, kKernel32, kGdi32, kLimit7680, kShell32}, 1,
                  {25, 49, 58, 66, 75, 83, 91, 99}},
        // The second line finds the file in its place behind the first.
        Placement{"AFileListedTwice", {kKernel32, kUser32, u"C:\\WINDOWS\\SYSTEM32\\KERNEL32.DLL"}, 1,
                  {25, 49, 66, 83, 99}},
        // The second run clears the files behind the zone's first one out
        // of the zone and places them again; the first one stays.
        Placement{"ASecondRunKeepsTheOrder", {kExplorer, kNtdll, kKernel32}, 2, {25, 49, 66, 83, 99}}),
    [](const ::testing::TestParamInfo<Placement>& param) { return std::string(param.param.name); });

TEST_F(SystemPass, WithoutAListOrAFileInItNothingMoves) {
  WriteList({u"C:\\Windows\\system32\\missing.dll", u"C:\\$MFT", u"C:\\Windows\\system32\\empty.dll"});
  AnalyzeWithZoneAt(kZone);
  const auto before = quarn_test::ManifestOf(image_.string());
  const auto streams = Streams();
  OptimizeSystemPass(job_);
  EXPECT_EQ(job_->layoutFiles, 0u);
  EXPECT_TRUE(HookEvents().empty());
  EXPECT_EQ(Streams(), streams);

  ASSERT_TRUE(DeleteFileW(quarn_test::kLayoutIni)) << GetLastError();
  OptimizeSystemPass(job_);
  EXPECT_EQ(job_->layoutFiles, 0u);
  EXPECT_TRUE(HookEvents().empty());
  EXPECT_EQ(Streams(), streams);

  auto after = quarn_test::ManifestOf(image_.string());
  const auto diff = quarn::ntfs_image::CompareManifests(before, after);
  EXPECT_TRUE(diff.changed.empty());
  EXPECT_TRUE(diff.added.empty());
  EXPECT_EQ(diff.missing, std::vector<std::string>{"/Windows/prefetch/layout.ini"});
  CloseVolume();
  EXPECT_TRUE(quarn_test::VolumeIsSound(image_.string()));
}

// A fragmented file the defragment pass did not mend keeps its clusters in
// the zone, and the zone grows by its clusters there: a file just behind
// the zone as listed is then inside it and moves out too.
TEST_F(SystemPass, FragmentedFileInTheZoneStaysAndPushesTheZoneOut) {
  const Paths listed{kKernel32, kUser32};
  const uint64_t total = ClustersOfAll(listed);
  ASSERT_TRUE(AllFree(kZone, 2 * total));
  WriteList(listed);
  constexpr const char16_t* kFrag = u"C:\\frag.bin";
  WriteWhole(kFrag, quarn_test::PatternText(30 * kClusterBytes, 30));
  ASSERT_TRUE(AllFree(kZone + 40000, 10));
  ASSERT_TRUE(Place(kFrag, 0, kZone + 1, 20));
  ASSERT_TRUE(Place(kFrag, 20, kZone + 40000, 10));
  LayFile(u"C:\\late.bin", 10, kZone + total + 5);
  AnalyzeWithZoneAt(kZone);
  ASSERT_EQ(RecordOf(kFrag)->fragmented, 1);
  const auto fragRuns = RunsOf(kFrag);
  const auto before = quarn_test::ManifestOf(image_.string());

  LayoutQueue* queue = NewLayoutQueue();
  ASSERT_NE(queue, nullptr);
  ASSERT_EQ(ReadPrefetchLayout(queue, job_), 1);
  ASSERT_EQ(job_->layoutClusters, total);
  ClearSystemZone(job_, queue);
  EXPECT_EQ(job_->layoutClusters, total + 20);
  EXPECT_EQ(RunsOf(kFrag), fragRuns);
  EXPECT_GT(FirstLcnOf(u"C:\\late.bin"), kZone + total + 20);
  PlaceLayoutFiles(queue, job_);
  FreeLayoutQueue(queue);

  ExpectOneAfterAnother(listed, kZone + 21);
  EXPECT_EQ(RunsOf(kFrag), fragRuns);
  ExpectSoundAndUnchanged(before);
}

// The file whose first cluster is the zone's start is neither counted nor
// moved: one file is counted, so its move reports 49 at once.
TEST_F(SystemPass, AFileRightAtTheZoneStartIsNeitherCountedNorMoved) {
  WriteList({kKernel32});
  LayFile(u"C:\\atstart.bin", 10, kZone);
  LayFile(u"C:\\inside.bin", 10, kZone + 50);
  AnalyzeWithZoneAt(kZone);
  const auto before = quarn_test::ManifestOf(image_.string());

  OptimizeSystemPass(job_);

  EXPECT_EQ(FirstLcnOf(u"C:\\atstart.bin"), kZone);
  EXPECT_GT(FirstLcnOf(u"C:\\inside.bin"), kZone + ClustersOf(kKernel32));
  EXPECT_EQ(RunsOf(kKernel32).size(), 1u);
  EXPECT_GT(FirstLcnOf(kKernel32), kZone);
  EXPECT_EQ(StagePercents(), (Percents{49, 99}));
  ExpectSoundAndUnchanged(before);
}

// Where a test lays the one listed file before the pass, with the zone
// holding just that file's clusters (zone end = Z + its clusters).
enum class Laid { kInsideBehindAGap, kInPiecesFromTheZoneStart, kAtTheZoneEnd };

struct KeptCase {
  const char* name;
  Laid laid;
  int keep;           // the job's policy: keep the zone's listed files
  bool stays;         // the file keeps its runs
  uint64_t placedAt;  // otherwise: its one piece begins at Z + placedAt
};

class ZoneLayoutFiles : public SystemPass, public ::testing::WithParamInterface<KeptCase> {};

// The service keeps a listed file that begins in the system zone, its
// first cluster included, where it is; the console places it again. A file
// at the zone's end is outside it and is placed by both.
TEST_P(ZoneLayoutFiles, AListedFileInTheZoneStaysOnlyUnderThePolicyThatKeepsIt) {
  const KeptCase& c = GetParam();
  WriteList({kKernel32});
  const uint64_t clusters = ClustersOf(kKernel32);
  ASSERT_GE(clusters, 2u);
  ASSERT_TRUE(AllFree(kZone, 2 * clusters + 10));
  switch (c.laid) {
    case Laid::kInsideBehindAGap:
      ASSERT_TRUE(Place(kKernel32, 0, kZone + clusters / 2, clusters));
      break;
    case Laid::kInPiecesFromTheZoneStart:
      ASSERT_TRUE(AllFree(kZone + 40000, clusters));
      ASSERT_TRUE(Place(kKernel32, 0, kZone, 1));
      ASSERT_TRUE(Place(kKernel32, 1, kZone + 40000, clusters - 1));
      break;
    case Laid::kAtTheZoneEnd:
      ASSERT_TRUE(Place(kKernel32, 0, kZone + clusters, clusters));
      break;
  }
  AnalyzeWithZoneAt(kZone);
  job_->policy.keepZoneLayoutFiles = c.keep;
  const auto runs = RunsOf(kKernel32);
  const auto before = quarn_test::ManifestOf(image_.string());

  OptimizeSystemPass(job_);

  if (c.stays) {
    EXPECT_EQ(RunsOf(kKernel32), runs);
  } else {
    EXPECT_EQ(RunsOf(kKernel32).size(), 1u);
    EXPECT_EQ(FirstLcnOf(kKernel32), kZone + c.placedAt);
  }
  ExpectSoundAndUnchanged(before);
}

INSTANTIATE_TEST_SUITE_P(
    Policies, ZoneLayoutFiles,
    ::testing::Values(KeptCase{"InsideKeptByTheService", Laid::kInsideBehindAGap, 1, true, 0},
                      KeptCase{"InsidePlacedByTheConsole", Laid::kInsideBehindAGap, 0, false, 0},
                      KeptCase{"AtTheZoneStartKeptByTheService", Laid::kInPiecesFromTheZoneStart, 1, true, 0},
                      KeptCase{"AtTheZoneStartPlacedByTheConsole", Laid::kInPiecesFromTheZoneStart, 0, false, 1},
                      KeptCase{"AtTheZoneEndPlacedByTheService", Laid::kAtTheZoneEnd, 1, false, 0},
                      KeptCase{"AtTheZoneEndPlacedByTheConsole", Laid::kAtTheZoneEnd, 0, false, 0}),
    [](const ::testing::TestParamInfo<KeptCase>& param) { return std::string(param.param.name); });

// A stop request ends the pass inside the first file's move, after the
// chunk in flight: the file keeps its content though it moved only partly.
TEST_F(SystemPass, AStopRequestEndsThePassAfterTheChunkInFlight) {
  WriteList({kExplorer, kKernel32, kUser32});
  AnalyzeWithZoneAt(kZone);
  const auto before = quarn_test::ManifestOf(image_.string());
  quarn_test::g_onStatus = [](const std::u16string& text, DefragJob* job) {
    if (!text.empty()) job->stop.store(1);
  };

  OptimizeSystemPass(job_);

  EXPECT_EQ(EventsOf("started").size(), 1u);
  EXPECT_EQ(FirstLcnOf(kExplorer), kZone);
  EXPECT_EQ(RunsOf(kExplorer).size(), 2u);  // 1,600 clusters moved of 2,048
  ExpectSoundAndUnchanged(before);
}

}  // namespace
