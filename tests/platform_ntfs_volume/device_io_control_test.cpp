#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "sync/kernel_object.h"
#include "ntfs/move_policy.h"
#include "ntfs/ntfs_file.h"
#include "ntfs_test_volume.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "win/read_ahead.h"
#include "windows.h"

namespace {

using quarn::ntfs::NtfsFile;
using quarn::ntfs::Volume;

// Handles made the way CreateFileW makes them, for a volume and a file.
HANDLE VolumeHandle(const std::shared_ptr<Volume>& volume) {
  NtfsFile::Target target;
  target.kind = NtfsFile::Kind::volume;
  target.volume = volume;
  target.physical_drive = 2;
  target.volume_bytes = volume->total_clusters() * volume->bytes_per_cluster();
  return quarn::InsertHandle(std::make_shared<NtfsFile>(u"\\\\.\\C:", GENERIC_READ,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                                                        std::move(target), nullptr));
}

HANDLE FileHandle(const std::shared_ptr<Volume>& volume, uint64_t mft) {
  NtfsFile::Target target;
  DWORD error = 0;
  target.volume = volume;
  target.inode = volume->OpenInode(mft, &error);
  target.attribute = target.inode->OpenAttribute(AT_DATA, u"", &error);
  return quarn::InsertHandle(std::make_shared<NtfsFile>(u"C:\\f.bin", FILE_READ_ATTRIBUTES, 7,
                                                        FILE_FLAG_NO_BUFFERING, std::move(target),
                                                        nullptr));
}

TEST(DeviceIoControl, MovesAndQueriesThroughHandles) {
  quarn_test::TempDir dir;
  auto image = quarn_test::MakeNtfsImage(dir.path(), "h.img", 24);
  quarn_test::TestMachine machine("[drives]\nC: = " + image.string() + "\n[disk queue]\nC: = 3\n");
  quarn::ntfs::SetMovePolicy(std::nullopt);
  DWORD error = 0;
  auto volume = Volume::Acquire(image.string(), &error);
  ASSERT_TRUE(volume) << error;
  uint64_t mft = quarn_test::CreateEntry(*volume, FILE_root, u"f.bin");
  auto data = quarn_test::PatternBytes(12 * 4096, 8);
  quarn_test::WriteStream(*volume, mft, 0, data);
  HANDLE hv = VolumeHandle(volume);
  HANDLE hf = FileHandle(volume, mft);

  // Move the file to a free place through the volume handle.
  const int64_t target = quarn_test::FindFree(*volume, 12, 4000);
  MOVE_FILE_DATA move{};
  move.FileHandle = hf;
  move.StartingVcn.QuadPart = 0;
  move.StartingLcn.QuadPart = target;
  move.ClusterCount = 12;
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(hv, FSCTL_MOVE_FILE, &move, sizeof move, nullptr, 0, &returned,
                              nullptr));
  // The next retrieval query sees it at once.
  STARTING_VCN_INPUT_BUFFER vcn{};
  uint8_t pointers[16 + 16 * 4];
  ASSERT_TRUE(DeviceIoControl(hf, FSCTL_GET_RETRIEVAL_POINTERS, &vcn, sizeof vcn, pointers,
                              sizeof pointers, &returned, nullptr));
  RETRIEVAL_POINTERS_BUFFER answer;
  std::memcpy(&answer, pointers, 32);
  EXPECT_EQ(answer.ExtentCount, 1u);
  EXPECT_EQ(answer.Extents[0].NextVcn.QuadPart, 12);
  EXPECT_EQ(answer.Extents[0].Lcn.QuadPart, target);
  // Moving onto clusters now in use fails with the Windows code.
  EXPECT_FALSE(DeviceIoControl(hv, FSCTL_MOVE_FILE, &move, sizeof move, nullptr, 0, &returned,
                               nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(quarn_test::ReadStream(*volume, mft), data);

  // A partial bitmap answer is a failure with ERROR_MORE_DATA, buffer filled.
  STARTING_LCN_INPUT_BUFFER lcn{};
  uint8_t bitmap[16 + 8];
  EXPECT_FALSE(DeviceIoControl(hv, FSCTL_GET_VOLUME_BITMAP, &lcn, sizeof lcn, bitmap,
                               sizeof bitmap, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(returned, sizeof bitmap);
  // The bitmap is asked of a volume handle, the runs of a file handle.
  EXPECT_FALSE(DeviceIoControl(hf, FSCTL_GET_VOLUME_BITMAP, &lcn, sizeof lcn, bitmap,
                               sizeof bitmap, &returned, nullptr));

  STORAGE_DEVICE_NUMBER number{};
  ASSERT_TRUE(DeviceIoControl(hv, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                              sizeof number, &returned, nullptr));
  EXPECT_EQ(returned, 12u);
  EXPECT_EQ(number.DeviceType, static_cast<DWORD>(FILE_DEVICE_DISK));
  EXPECT_EQ(number.DeviceNumber, 2u);
  HANDLE hd = quarn::InsertHandle(std::make_shared<quarn::ntfs::PhysicalDriveFile>(
      2, 'C', image.string(), false, GENERIC_READ | GENERIC_WRITE));
  DISK_PERFORMANCE performance{};
  ASSERT_TRUE(DeviceIoControl(hd, IOCTL_DISK_PERFORMANCE, nullptr, 0, &performance,
                              sizeof performance, &returned, nullptr));
  EXPECT_EQ(returned, 88u);
  EXPECT_EQ(performance.QueueDepth, 3u);  // as machine.ini fixes it
  machine.WriteIni("[drives]\nC: = " + image.string() + "\n");
  ASSERT_TRUE(DeviceIoControl(hd, IOCTL_DISK_PERFORMANCE, nullptr, 0, &performance,
                              sizeof performance, &returned, nullptr));
  EXPECT_EQ(performance.QueueDepth, 0u);  // an image file has nothing in flight
  EXPECT_FALSE(DeviceIoControl(hd, IOCTL_DISK_PERFORMANCE, nullptr, 0, &performance, 87,
                               &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_FALSE(DeviceIoControl(hd, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, &performance,
                               sizeof performance, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));

  EXPECT_TRUE(CloseHandle(hf));
  EXPECT_TRUE(CloseHandle(hv));
  EXPECT_TRUE(CloseHandle(hd));
}

// Whether every page of [offset, offset + length) of the file is in the
// page cache.
bool PagesCached(int fd, uint64_t offset, uint64_t length) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t first = offset / page * page;
  const size_t span = static_cast<size_t>(offset + length - first);
  void* map = mmap(nullptr, span, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(first));
  if (map == MAP_FAILED) return false;
  std::vector<unsigned char> resident((span + page - 1) / page);
  const bool asked = mincore(map, span, resident.data()) == 0;
  munmap(map, span);
  if (!asked) return false;
  for (unsigned char r : resident) {
    if ((r & 1) == 0) return false;
  }
  return true;
}

// The read-ahead code starts reading the volume's ranges into the page cache
// (the bytes of the image at the same offsets); it is a volume handle's
// alone and takes whole ranges only.
TEST(DeviceIoControl, ReadAheadBringsVolumeRangesIntoTheCache) {
  quarn_test::TempDir dir;
  auto image = quarn_test::MakeNtfsImage(dir.path(), "r.img", 24);
  quarn_test::TestMachine machine("[drives]\nC: = " + image.string() + "\n");
  DWORD error = 0;
  auto volume = Volume::Acquire(image.string(), &error);
  ASSERT_TRUE(volume) << error;
  uint64_t mft = quarn_test::CreateEntry(*volume, FILE_root, u"f.bin");
  quarn_test::WriteStream(*volume, mft, 0, quarn_test::PatternBytes(4096, 3));
  HANDLE hv = VolumeHandle(volume);
  HANDLE hf = FileHandle(volume, mft);
  const uint64_t volumeBytes = volume->total_clusters() * volume->bytes_per_cluster();

  const QUARN_READ_AHEAD_RANGE two[2] = {{3 << 20, 64 << 10}, {(17 << 20) + 512, 8 << 10}};
  const QUARN_READ_AHEAD_RANGE pastTheEnd{volumeBytes - 4096, 1 << 20};
  struct Case {
    const char* what;
    HANDLE handle;
    const void* in;
    DWORD inBytes;
    DWORD error;  // ERROR_SUCCESS: the ranges are asked for
  };
  const Case cases[] = {
      {"two ranges", hv, two, sizeof two, ERROR_SUCCESS},
      {"a range past the volume's end", hv, &pastTheEnd, sizeof pastTheEnd, ERROR_SUCCESS},
      {"a file handle", hf, two, sizeof two, ERROR_INVALID_PARAMETER},
      {"part of a range", hv, two, sizeof two - 1, ERROR_INVALID_PARAMETER},
      {"no input", hv, nullptr, 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    DWORD returned = 7;
    const BOOL done = DeviceIoControl(c.handle, FSCTL_QUARN_READ_AHEAD, const_cast<void*>(c.in), c.inBytes,
                                      nullptr, 0, &returned, nullptr);
    EXPECT_EQ(done != FALSE, c.error == ERROR_SUCCESS) << c.what;
    if (!done) {
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_EQ(returned, 0u) << c.what;
  }

  // The ranges' pages leave the cache (where the file system lets them go),
  // then come back at the request alone.
  const int fd = open(image.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fdatasync(fd), 0);
  for (const QUARN_READ_AHEAD_RANGE& r : two) posix_fadvise(fd, r.Offset, r.Length, POSIX_FADV_DONTNEED);
  const bool dropped = !PagesCached(fd, two[0].Offset, two[0].Length) && !PagesCached(fd, two[1].Offset, two[1].Length);
  if (dropped) {
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(hv, FSCTL_QUARN_READ_AHEAD, const_cast<QUARN_READ_AHEAD_RANGE*>(two), sizeof two,
                                nullptr, 0, &returned, nullptr));
    // The request only starts the reads: their pages are looked for until
    // they are all there (for 20 seconds at most, on a loaded host).
    auto allCached = [&] {
      return PagesCached(fd, two[0].Offset, two[0].Length) && PagesCached(fd, two[1].Offset, two[1].Length);
    };
    for (int look = 0; look < 2000 && !allCached(); ++look) usleep(10000);
    EXPECT_TRUE(allCached());
  }
  close(fd);
  EXPECT_TRUE(CloseHandle(hf));
  EXPECT_TRUE(CloseHandle(hv));
  if (!dropped) GTEST_SKIP() << "the image's file system keeps its pages cached";
}

}  // namespace
