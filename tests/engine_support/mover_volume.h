// A mkntfs volume mapped as drive C: of a test machine, with a job whose
// volume handle is open on it, and helpers that write files through the file
// calls and lay their clusters out where a test wants them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "defrag_job.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "volume_fixture.h"

namespace quarn_test {

class MoverVolume : public ::testing::Test {
 protected:
  // 160 MiB of 512-byte clusters: 327,680 clusters, more than one bitmap page.
  static constexpr uint64_t kClusterBytes = 512;
  static constexpr uint64_t kVolumeMegabytes = 160;

  // A volume of the test-volume builder in place of an empty one: set
  // shape_ (and fields_) before MoverVolume::SetUp runs.
  void SetUp() override;
  void TearDown() override;

  // Writes path (e.g. u"C:\\a.bin") with content through CreateFileW/WriteFile.
  void WriteWhole(const std::u16string& path, const std::string& content);
  // The content read back through ReadFile; "<error N>" when it cannot be
  // opened.
  std::string ReadWhole(const std::u16string& path);
  // Moves `count` clusters of path (a file, or a folder's index) from vcn
  // to lcn with FSCTL_MOVE_FILE on the job's volume handle; false when the
  // layer refuses.
  bool Place(const std::u16string& path, uint64_t vcn, uint64_t lcn, uint64_t count);
  // (lcn, nextVcn) of every run of path (a file, or a folder's index), from
  // FSCTL_GET_RETRIEVAL_POINTERS (empty when the query fails).
  std::vector<std::pair<uint64_t, uint64_t>> RunsOf(const std::u16string& path);
  // True when every cluster of [lcn, lcn + count) is free in the volume bitmap.
  bool AllFree(uint64_t lcn, uint64_t count);
  // Rules for the layer's moves (lines of move_policy.ini), "" for none.
  void SetMoveRules(const std::string& rules);
  // Aims the job at the drive root C:\ as RunJob does before its passes
  // (path, volume path, sizes, NTFS, drive root; fastAreaClusters when
  // freeSpace is 1) and runs the analysis, which fills the FileTree.
  void AnalyzeRoot();
  // The same aim without the analysis, for passes that run it themselves.
  void PrepareRoot();
  // Closes the job's volume handle, so that the layer lets go of the image
  // (the checker and the manifest read it then as it lies on disk).
  void CloseVolume();
  // Opens the job's volume handle (again, after CloseVolume).
  void OpenVolume();
  // Every stream's content, taken with the volume closed; the volume is
  // open again afterwards.
  quarn::ntfs_image::Manifest Snapshot();
  // With the volume closed: the checker finds it sound and no stream's
  // content differs from before; the volume is open again afterwards.
  void ExpectIntact(const quarn::ntfs_image::Manifest& before);
  // The tree's record whose path is path (letters A to Z folded), or null.
  FileRecord* RecordOf(const std::u16string& path);
  // The tree's records in ascending first-cluster order.
  std::vector<FileRecord*> Records();

  std::string shape_;
  ShapeFields fields_;
  TempDir dir_;
  std::filesystem::path image_;
  TestMachine* machine_ = nullptr;
  DefragJob* job_ = nullptr;
};

// Text of n bytes that differs from position to position.
std::string PatternText(size_t n, unsigned seed);

}  // namespace quarn_test
