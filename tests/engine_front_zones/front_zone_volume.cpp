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
    name += static_cast<char16_t>(u'a' + i % 26);
    name += static_cast<char16_t>(u'a' + i / 26);
    WriteWhole(name, "");
  }
}

HANDLE FrontZoneVolume::OpenFolder(const std::u16string& path, DWORD share) {
  return CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool FrontZoneVolume::PlaceFolder(const std::u16string& path, uint64_t vcn, uint64_t lcn,
                                  uint64_t count) {
  HANDLE folder = OpenFolder(path, kShareAll);
  if (folder == INVALID_HANDLE_VALUE) return false;
  MOVE_FILE_DATA move{};
  move.FileHandle = folder;
  move.StartingVcn.QuadPart = static_cast<LONGLONG>(vcn);
  move.StartingLcn.QuadPart = static_cast<LONGLONG>(lcn);
  move.ClusterCount = static_cast<DWORD>(count);
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(job_->volume, FSCTL_MOVE_FILE, &move, sizeof move, nullptr, 0,
                                  &returned, nullptr);
  CloseHandle(folder);
  return ok != FALSE;
}

Runs FrontZoneVolume::RunsOfAny(const std::u16string& path) {
  Runs runs;
  HANDLE handle = OpenFolder(path, kShareAll);
  if (handle == INVALID_HANDLE_VALUE) return runs;
  STARTING_VCN_INPUT_BUFFER start{};
  alignas(8) BYTE answer[16 + 16 * 64];
  DWORD returned = 0;
  if (DeviceIoControl(handle, FSCTL_GET_RETRIEVAL_POINTERS, &start, sizeof start, answer,
                      sizeof answer, &returned, nullptr)) {
    const auto* pointers = reinterpret_cast<const RETRIEVAL_POINTERS_BUFFER*>(answer);
    for (DWORD i = 0; i < pointers->ExtentCount; ++i) {
      runs.emplace_back(static_cast<uint64_t>(pointers->Extents[i].Lcn.QuadPart),
                        static_cast<uint64_t>(pointers->Extents[i].NextVcn.QuadPart));
    }
  }
  CloseHandle(handle);
  return runs;
}

void FrontZoneVolume::Reanalyze() {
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

FileRecord* FrontZoneVolume::RecordOf(const std::u16string& path) {
  for (FileRecord* record : Records()) {
    if (record->openPath != nullptr && path == record->openPath) return record;
  }
  return nullptr;
}

std::vector<FileRecord*> FrontZoneVolume::Records() {
  std::vector<FileRecord*> records;
  for (FileRecord* r = FirstFileRecord(job_->fileTree); r != nullptr; r = NextFileRecord(r)) {
    records.push_back(r);
  }
  return records;
}

void FrontZoneVolume::CloseVolume() {
  // The last handle of the process unmounts the volume.
  ASSERT_TRUE(CloseHandle(job_->volume));
  job_->volume = nullptr;
}

void FrontZoneVolume::OpenVolume() {
  job_->volume = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(job_->volume, INVALID_HANDLE_VALUE) << GetLastError();
}

quarn::ntfs_image::Manifest FrontZoneVolume::Snapshot() {
  CloseVolume();
  quarn::ntfs_image::Manifest manifest = ManifestOf(image_.string());
  EXPECT_FALSE(manifest.entries.empty());
  OpenVolume();
  return manifest;
}

void FrontZoneVolume::ExpectIntact(const quarn::ntfs_image::Manifest& before) {
  CloseVolume();
  EXPECT_TRUE(VolumeIsSound(image_.string()));
  EXPECT_TRUE(SameContent(before, ManifestOf(image_.string())));
  OpenVolume();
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
  for (const HookEvent& event : EventsOf("started")) moves += event.record == record ? 1 : 0;
  return moves;
}

std::vector<std::pair<uint64_t, uint64_t>> Pieces(const Runs& runs) {
  std::vector<std::pair<uint64_t, uint64_t>> pieces;
  uint64_t vcn = 0;
  for (const auto& [lcn, nextVcn] : runs) {
    pieces.emplace_back(lcn, nextVcn - vcn);
    vcn = nextVcn;
  }
  return pieces;
}

}  // namespace quarn_test
