/*
 * Carries out the FrontZoneVolume helpers. SetUp takes the cluster size from the mounted volume
 * itself. Reanalyze rebuilds the job's model while keeping its handle and sizes. PercentsOf and
 * MovesStarted filter the recorded hook events by stage or by record. Pieces turns (lcn, nextVcn)
 * runs into (first lcn, count) pairs.
 */
#include "front_zone_volume.h"

#include "analysis.h"
#include "file_tree.h"
#include "job_heap.h"
#include "volume_fixture.h"

namespace quarn_test {

namespace {
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
}

void FrontZoneVolume::SetUp() {
  MoverVolume::SetUp();
  if (HasFatalFailure()) return;
  ClearHookEvents();
  // A built image chooses its own cluster size.
  NTFS_VOLUME_DATA_BUFFER data{};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(job_->volume, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &data, sizeof data,
                              &returned, nullptr));
  // Later analyses and the fixture's cluster arithmetic read the cluster size from the job.
  job_->bytesPerCluster = data.BytesPerCluster;
}

void FrontZoneVolume::TearDown() {
  ClearHookEvents();
  MoverVolume::TearDown();
}

void FrontZoneVolume::MakeFolder(const std::u16string& path, int entries) {
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
  for (int i = 0; i < entries; ++i) {
    std::u16string name = path + u"\\an_entry_with_a_long_name_to_fill_the_index_";
    // Two letters come from i, i % 26 then i / 26: i = 27 gives "bb". Names stay distinct for
    // fewer than 676 entries.
    name += static_cast<char16_t>(u'a' + i % 26);
    name += static_cast<char16_t>(u'a' + i / 26);
    WriteWhole(name, "");
  }
}

HANDLE FrontZoneVolume::OpenFolder(const std::u16string& path, DWORD share) {
  return CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

void FrontZoneVolume::Reanalyze() {
  // InitJob starts the job over, so the handle and both sizes are saved first and put back before
  // the analysis runs.
  const HANDLE volume = job_->volume;
  const ULONGLONG totalClusters = job_->totalClusters;
  const ULONGLONG bytesPerCluster = job_->bytesPerCluster;
  JobHeapFree(job_->volumePath);
  ReleaseJobData(job_, 0);
  InitJob(job_, 0);
  job_->volume = volume;
  job_->totalClusters = totalClusters;
  job_->bytesPerCluster = bytesPerCluster;
  AnalyzeRoot();
}

std::vector<ULONGLONG> FrontZoneVolume::PercentsOf(INT32 stage) {
  std::vector<ULONGLONG> percents;
  for (const HookEvent& event : EventsOf("progress")) {
    if (event.stage == stage) percents.push_back(event.percent);
  }
  return percents;
}

size_t FrontZoneVolume::MovesStarted(const FileRecord* record) {
  size_t moves = 0;
  // Events are matched by pointer, so the record must come from the current model.
  for (const HookEvent& event : EventsOf("started")) moves += event.record == record ? 1 : 0;
  return moves;
}

std::vector<std::pair<uint64_t, uint64_t>> Pieces(const Runs& runs) {
  std::vector<std::pair<uint64_t, uint64_t>> pieces;
  uint64_t vcn = 0;
  // Each count is the gap between consecutive nextVcn values: runs {(100,3),(500,5)} give (100,3)
  // and (500,2).
  for (const auto& [lcn, nextVcn] : runs) {
    pieces.emplace_back(lcn, nextVcn - vcn);
    vcn = nextVcn;
  }
  return pieces;
}

}  // namespace quarn_test
