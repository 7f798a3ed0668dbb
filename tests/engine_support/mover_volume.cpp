/*
 * Prepares a scratch NTFS image, either formatted empty by mkntfs or made by the test-volume
 * builder, maps it as drive C: of a TestMachine, and gives a fresh DefragJob a read handle on
 * \\.\C: plus the volume's own cluster count and size. Helpers then write, move and inspect files
 * through that handle; those that take or move clusters behind the engine call ForgetFreeSpace so
 * the job's free-space view is rebuilt. Snapshot and ExpectIntact close the handle while the image
 * is read and open a new one afterwards.
 */
#include "mover_volume.h"

#include <cstdlib>
#include <fstream>

#include "analysis.h"
#include "file_layout.h"
#include "file_test_util.h"
#include "engine_strings.h"
#include "file_tree.h"
#include "free_space.h"
#include "job_heap.h"
#include "ntfs/move_policy.h"
#include "record_path.h"

namespace quarn_test {

void MoverVolume::SetUp() {
  if (shape_.empty()) {
    image_ = dir_.path() / "c.img";
    { std::ofstream(image_, std::ios::binary | std::ios::trunc); }
    // 160 << 20 is 167,772,160 bytes; mkntfs formats that file with -F (force on a non-device), -q
    // (quiet), -f (fast) and 512-byte clusters, and any non-zero exit fails the setup.
    std::filesystem::resize_file(image_, kVolumeMegabytes << 20);
    const std::string command = "mkntfs -F -q -f -c " + std::to_string(kClusterBytes) + " '" +
                                image_.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  } else {
    image_ = BuildTestVolume(dir_.path(), shape_, 1, fields_);
    ASSERT_FALSE(image_.empty());
  }
  machine_ = new TestMachine("[drives]\nC: = " + image_.string() + "\n");
  job_ = new DefragJob();
  InitJob(job_, 1);
  InitJob(job_, 0);
  OpenVolume();
  // An ASSERT inside OpenVolume returns only from OpenVolume, so SetUp must stop here before
  // querying a failed handle.
  if (HasFatalFailure()) return;
  NTFS_VOLUME_DATA_BUFFER data{};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(job_->volume, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &data, sizeof data,
                              &returned, nullptr));
  job_->totalClusters = static_cast<ULONGLONG>(data.TotalClusters.QuadPart);
  job_->bytesPerCluster = data.BytesPerCluster;  // a built shape may have its own
}

void MoverVolume::TearDown() {
  if (job_ != nullptr) {
    if (job_->volume != nullptr && job_->volume != INVALID_HANDLE_VALUE) CloseHandle(job_->volume);
    job_->volume = nullptr;
    ReleaseJobData(job_, 0);
    ReleaseJobData(job_, 1);
    // job_ stays null when an assertion in SetUp returned before it was created.
    delete job_;
  }
  delete machine_;
}

void MoverVolume::WriteWhole(const std::u16string& path, const std::string& content) {
  ForgetFreeSpace(job_);  // a new file takes clusters behind the search's back
  ASSERT_TRUE(quarn_test::WriteWhole(path, content)) << GetLastError();
}

std::string MoverVolume::ReadWhole(const std::u16string& path) { return quarn_test::ReadWhole(path); }

bool MoverVolume::Place(const std::u16string& path, uint64_t vcn, uint64_t lcn, uint64_t count) {
  const bool moved = MoveFileClusters(job_->volume, path, vcn, lcn, count);
  ForgetFreeSpace(job_);  // a move the mover did not make
  return moved;
}

std::vector<std::pair<uint64_t, uint64_t>> MoverVolume::RunsOf(const std::u16string& path) {
  return RunsOfPath(path);
}

bool MoverVolume::AllFree(uint64_t lcn, uint64_t count) {
  STARTING_LCN_INPUT_BUFFER request{};
  // The bitmap query starts on a multiple of 8: lcn 1003 asks from 1000, and cluster 1003 is then
  // bit 3 of the first byte after the 16-byte header of starting LCN and bitmap size.
  request.StartingLcn.QuadPart = static_cast<LONGLONG>(lcn & ~uint64_t{7});
  // (count + 16) / 8 bytes hold the count plus up to 7 leading bits: count 10 gives 3 bytes, 24
  // bits, for at most 17 needed.
  std::vector<BYTE> answer(16 + (count + 16) / 8);
  DWORD returned = 0;
  if (!DeviceIoControl(job_->volume, FSCTL_GET_VOLUME_BITMAP, &request, sizeof request, answer.data(),
                       static_cast<DWORD>(answer.size()), &returned, nullptr) &&
      GetLastError() != ERROR_MORE_DATA) {
    return false;
  }
  const BYTE* bits = answer.data() + 16;
  for (uint64_t c = lcn; c < lcn + count; ++c) {
    const uint64_t bit = c - (lcn & ~uint64_t{7});
    if ((bits[bit / 8] >> (bit % 8)) & 1) return false;
  }
  return true;
}

void MoverVolume::SetMoveRules(const std::string& rules) {
  // An empty rules string truncates the file, leaving the layer no rules after the reload.
  std::ofstream(machine_->dir() / "move_policy.ini", std::ios::trunc) << rules;
  quarn::ntfs::ReloadMovePolicy();
}

void MoverVolume::AnalyzeRoot() {
  PrepareRoot();
  if (HasFatalFailure()) return;
  AnalyzeVolume(job_);
}

void MoverVolume::PrepareRoot() {
  job_->path = u"C:\\";
  job_->volumePath = JobHeapDupString(u"C:");
  ASSERT_NE(job_->volumePath, nullptr);
  ULARGE_INTEGER callerFree{}, total{}, totalFree{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(job_->path, &callerFree, &total, &totalFree)) << GetLastError();
  job_->volumeBytes = total.QuadPart;
  job_->freeBytes = totalFree.QuadPart;
  job_->isNtfs = 1;
  job_->isDriveRoot = 1;
  if (job_->freeSpace == 1) {
    // Half of one percent of the volume in clusters, truncated at each step: 167,772,160 bytes
    // give 167,772, then 838,860, then 1638 clusters of 512 bytes.
    job_->fastAreaClusters = ((job_->volumeBytes / 1000) * 5) / job_->bytesPerCluster;
  }
}

void MoverVolume::CloseVolume() {
  if (job_->volume != nullptr && job_->volume != INVALID_HANDLE_VALUE) CloseHandle(job_->volume);
  job_->volume = nullptr;
}

void MoverVolume::OpenVolume() {
  job_->volume = CreateFileW(u"\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(job_->volume, INVALID_HANDLE_VALUE) << GetLastError();
}

quarn::ntfs_image::Manifest MoverVolume::Snapshot() {
  CloseVolume();
  quarn::ntfs_image::Manifest manifest = ManifestOf(image_.string());
  EXPECT_FALSE(manifest.entries.empty());
  OpenVolume();
  return manifest;
}

void MoverVolume::ExpectIntact(const quarn::ntfs_image::Manifest& before) {
  CloseVolume();
  EXPECT_TRUE(VolumeIsSound(image_.string()));
  EXPECT_TRUE(SameContent(before, ManifestOf(image_.string())));
  OpenVolume();
}

FileRecord* MoverVolume::RecordOf(const std::u16string& path) {
  for (FileRecord* r = FirstFileRecord(job_->fileTree); r != nullptr; r = NextFileRecord(r)) {
    // The first record with an open path whose text matches is returned.
    if (HasOpenPath(r) == 1 && EqualsNoCase(RecordPathText(r), path.c_str()) == 1) return r;
  }
  return nullptr;
}

std::vector<FileRecord*> MoverVolume::Records() {
  std::vector<FileRecord*> records;
  for (FileRecord* r = FirstFileRecord(job_->fileTree); r != nullptr; r = NextFileRecord(r)) {
    records.push_back(r);
  }
  return records;
}

std::string PatternText(size_t n, unsigned seed) {
  std::string text(n, '\0');
  // A linear congruential sequence from a scrambled seed; bits 16 upward pick one of the 26
  // capital letters, so equal n and seed always give the same text.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : text) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('A' + (x >> 16) % 26);
  }
  return text;
}

}  // namespace quarn_test
