// The boot-time run's own work on a built volume whose MFT is fragmented and
// whose MFT span holds other files (movable ones, one deleted by the deletion
// list, and one excluded file at the span's end): the MFT ends in one run
// from where it started, the hives, the paging file and the hibernation file
// end contiguous, and the checker, every stream's digest and ntfsresize find
// nothing changed or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boot_program.h"
#include "boot_screen.h"
#include "engine_io.h"
#include "file_layout.h"
#include "native_engine_io.h"
#include "ntfs/move_policy.h"
#include "pattern_list.h"
#include "test_machine.h"
#include "volume_fixture.h"

namespace {

namespace ni = quarn::ntfs_image;

using quarn_test::MoveFileClusters;
using quarn_test::RunsOfPath;

// Real clusters of a run list.
uint64_t ClustersOf(const std::vector<std::pair<uint64_t, uint64_t>>& runs) {
  uint64_t clusters = 0, vcn = 0;
  for (const auto& [lcn, next] : runs) {
    if (lcn != ~0ULL) clusters += next - vcn;
    vcn = next;
  }
  return clusters;
}

// Pieces of a run list that do not continue the one before.
size_t PiecesOf(const std::vector<std::pair<uint64_t, uint64_t>>& runs) {
  size_t pieces = 0;
  uint64_t vcn = 0, expected = ~0ULL;
  for (const auto& [lcn, next] : runs) {
    if (lcn != ~0ULL) {
      if (lcn != expected) ++pieces;
      expected = lcn + (next - vcn);
    }
    vcn = next;
  }
  return pieces;
}

void SetText(const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Quarn Software\\Quarn Defrag", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

class BootMft : public ::testing::Test {
 protected:
  void SetUp() override {
    // 512-byte clusters: an MFT of a few thousand clusters in some fifteen
    // pieces, the Windows folder's hives, paging and hibernation files in
    // pieces, and a layout list.
    image_ = quarn_test::BuildTestVolume(machine_.dir() / "images", "small", 5,
                                         {{"cluster-size", "512"}, {"size", "96M"}, {"files", "1500"},
                                          {"mft-fragments", "12"}},
                                         "c.img");
    ASSERT_FALSE(image_.empty());
    SetText(u"Path", u"Q:\\");
    SetText(u"WindowsDirectory", u"C:\\Windows");
    boottime::displayFlag = 1;
    quarn::ntfs::SetBootTimeContext(true);
  }
  void TearDown() override {
    SetEngineIo(nullptr);
    quarn::ntfs::SetBootTimeContext(false);
  }

  quarn_test::TestMachine machine_{"[drives]\nC: = images/c.img\nQ: = install/\n"};
  std::string image_;
};

// Empties the MFT's span from holeStart up to a little past its end by
// moving the MFT's pieces there to the far part of the volume, then fills the
// room with ordinary files up to the span's end and puts the excluded file
// right at the end (the last cluster the clearing looks at).
void CrowdTheSpan(const std::vector<ni::StreamLayout>& layout, std::u16string* excluded,
                  std::vector<std::u16string>* crowd, uint64_t* mftStart, uint64_t* mftClusters) {
  HANDLE volume = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  const auto mft = RunsOfPath(u"C:\\$MFT");
  ASSERT_GT(PiecesOf(mft), 8u);
  *mftStart = mft.front().first;
  *mftClusters = ClustersOf(mft);
  const uint64_t end = *mftStart + *mftClusters;
  const uint64_t holeStart = end - 400;
  uint64_t far = 150000;
  uint64_t vcn = 0;
  for (const auto& [lcn, next] : mft) {
    const uint64_t length = next - vcn;
    if (vcn >= 16 && lcn + length > holeStart && lcn < end + 40) {
      ASSERT_TRUE(MoveFileClusters(volume, u"C:\\$MFT", vcn, far, length)) << "mft vcn " << vcn;
      far += length + 5;
    }
    vcn = next;
  }
  // Small contiguous files of \Data fill [holeStart, end); one more goes to
  // the end itself.
  uint64_t at = holeStart;
  for (const ni::StreamLayout& s : layout) {
    if (s.type != "$DATA" || !s.stream.empty() || s.runs != 1 || s.clusters == 0 || s.clusters > 40 ||
        s.path.rfind("/Data/", 0) != 0) {
      continue;
    }
    std::u16string path = u"C:";
    for (char c : s.path) path += c == '/' ? u'\\' : static_cast<char16_t>(c);
    if (excluded->empty()) {
      ASSERT_TRUE(MoveFileClusters(volume, path, 0, end, s.clusters)) << s.path;
      *excluded = path;
      continue;
    }
    if (at + s.clusters > end) break;
    ASSERT_TRUE(MoveFileClusters(volume, path, 0, at, s.clusters)) << s.path;
    crowd->push_back(path);
    at += s.clusters + 2;
  }
  CloseHandle(volume);
  ASSERT_GE(crowd->size(), 10u);
}

TEST_F(BootMft, EveryPassLeavesTheMftAndTheSystemFilesInOnePiece) {
  std::u16string excluded;
  std::vector<std::u16string> crowd;
  uint64_t start = 0, clusters = 0;
  CrowdTheSpan(quarn_test::LayoutOf(image_), &excluded, &crowd, &start, &clusters);
  if (HasFatalFailure()) return;
  // The first file of the crowd is on the deletion list: its record keeps
  // the key of clusters it no longer holds, and the clearing goes past it.
  const std::u16string deleted = crowd.front();
  crowd.erase(crowd.begin());
  ni::Manifest before = quarn_test::ManifestOf(image_);
  std::string deletedName;
  for (char16_t unit : deleted.substr(2)) deletedName += unit == u'\\' ? '/' : static_cast<char>(unit);
  std::erase_if(before.entries, [&](const ni::ManifestEntry& e) { return e.path == deletedName; });
  std::vector<std::u16string> system = {u"C:\\pagefile.sys", u"C:\\hiberfil.sys"};
  for (const char16_t* hive : {u"SAM", u"SECURITY", u"SOFTWARE", u"SYSTEM"}) {
    system.push_back(u"C:\\Windows\\system32\\config\\" + std::u16string(hive));
  }
  size_t fragmentedSystem = 0;
  for (const std::u16string& path : system) fragmentedSystem += PiecesOf(RunsOfPath(path)) > 1 ? 1 : 0;
  EXPECT_GE(fragmentedSystem, 4u) << "the built files are in pieces";

  SetEngineIo(&boottime::NativeEngineIo());
  auto* job = new DefragJob();
  boottime::InitBootJob(job);
  job->fillGaps = 1;
  job->optimizeSystem = 1;
  job->reportLevel = 0;
  job->excludeList = NewPatternList();
  AppendPatternNode(job->excludeList, excluded.c_str());
  job->deleteList = NewPatternList();
  AppendPatternNode(job->deleteList, deleted.c_str());
  PatternList* targets = NewPatternList();
  AppendPatternNode(LastPatternNode(targets), u"C:\\");
  {
    boot_test::BootScreen screen;
    boottime::RunTargets(targets, job, false, nullptr);
  }
  FreePathList(targets);
  ReleaseJobData(job, 1);
  delete job;
  SetEngineIo(nullptr);

  const auto mft = RunsOfPath(u"C:\\$MFT");
  EXPECT_EQ(PiecesOf(mft), 1u);
  EXPECT_EQ(mft.front().first, start);
  EXPECT_EQ(ClustersOf(mft), clusters);
  EXPECT_EQ(RunsOfPath(excluded).front().first, start + clusters) << "the excluded file stays";
  EXPECT_TRUE(RunsOfPath(deleted).empty()) << "deleted";
  for (const std::u16string& path : crowd) {
    EXPECT_GE(RunsOfPath(path).front().first, start + clusters) << "left the span";
  }
  for (const std::u16string& path : system) {
    EXPECT_EQ(PiecesOf(RunsOfPath(path)), 1u) << std::string(path.begin(), path.end());
  }
  EXPECT_TRUE(quarn_test::VolumeIsSound(image_));
  EXPECT_TRUE(quarn_test::SameContent(before, quarn_test::ManifestOf(image_)));
}

}  // namespace
