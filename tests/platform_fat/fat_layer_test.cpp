// The file calls and control codes on a FAT drive held against what the
// independent tools and the test's own reader find on the image.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fat_test_image.h"
#include "file_test_util.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "win/errors.h"
#include "win/ioctl.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;
using quarn_fat_test::IndependentView;

// Widens each byte to one UTF-16 unit, which is right only for ASCII paths.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A machine whose E: is a fragmented FAT image made for the test.
class FatDrive {
 public:
  explicit FatDrive(int fat_bits)
      : image_(dir_.path() / "e.img"),
        machine_("[drives]\nE: = " + image_.string() + "\nQ: = install/\n") {
    quarn_fat_test::MakeFragmentedImage(image_, fat_bits, 7);
  }
  const fs::path& image() const { return image_; }

 private:
  // Declared first so the folder exists when image_ and machine_ are built from its path.
  quarn_test::TempDir dir_{"quarn-fat-layer"};
  fs::path image_;
  quarn_test::TestMachine machine_;
};

HANDLE OpenForQuery(const std::u16string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS lets folders, the root included, be opened as well as files.
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

HANDLE OpenVolume() {
  // Opens the volume itself, the target of the bitmap and move control codes.
  return CreateFileW(u"\\\\.\\E:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// The clusters (numbers 2 and up) the layer's retrieval pointers give;
// *error the failure, ERROR_SUCCESS for a full answer.
std::vector<uint32_t> LayerClusters(HANDLE file, DWORD* error) {
  std::vector<uint32_t> clusters;
  STARTING_VCN_INPUT_BUFFER start{};
  // Room for the 16-byte header and four 16-byte extents, so a longer chain comes back with
  // ERROR_MORE_DATA and the loop asks again from where it stopped.
  alignas(8) uint8_t out[16 + 16 * 4];
  *error = ERROR_SUCCESS;
  while (true) {
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(file, FSCTL_GET_RETRIEVAL_POINTERS, &start, sizeof start, out,
                                    sizeof out, &returned, nullptr);
    const DWORD code = ok ? ERROR_SUCCESS : GetLastError();
    // Any other failure returns the clusters gathered so far with its code; an empty file gives
    // ERROR_HANDLE_EOF.
    if (code != ERROR_SUCCESS && code != ERROR_MORE_DATA) {
      *error = code;
      return clusters;
    }
    RETRIEVAL_POINTERS_BUFFER header;
    std::memcpy(&header, out, 16);
    int64_t vcn = header.StartingVcn.QuadPart;
    for (DWORD i = 0; i < header.ExtentCount; ++i) {
      LARGE_INTEGER pair[2];  // next VCN, LCN of the extent that starts at vcn
      std::memcpy(pair, out + 16 + 16 * i, sizeof pair);
      for (int64_t at = vcn; at < pair[0].QuadPart; ++at) {
        // LCN 0 is FAT cluster 2, hence + 2: an extent from VCN 0 to next VCN 3 at LCN 10 yields
        // clusters 12, 13, 14.
        clusters.push_back(static_cast<uint32_t>(pair[1].QuadPart + (at - vcn) + 2));
      }
      vcn = pair[0].QuadPart;
    }
    // The next call resumes at the first VCN not yet returned.
    start.StartingVcn.QuadPart = vcn;
    if (code == ERROR_SUCCESS) return clusters;
  }
}

DWORD Move(HANDLE volume, HANDLE file, int64_t vcn, int64_t lcn, DWORD count) {
  MOVE_FILE_DATA move{};
  move.FileHandle = file;
  move.StartingVcn.QuadPart = vcn;
  move.StartingLcn.QuadPart = lcn;
  move.ClusterCount = count;
  DWORD returned = 0;
  // Returns ERROR_SUCCESS or the failure code, so callers compare one value.
  return DeviceIoControl(volume, FSCTL_MOVE_FILE, &move, sizeof move, nullptr, 0, &returned,
                         nullptr)
             ? ERROR_SUCCESS
             : GetLastError();
}

// The first run of n free clusters (LCN) in the independent view.
int64_t FreeRun(const IndependentView& view, uint32_t n) {
  uint32_t run = 0;
  for (uint32_t c = 2; c < view.cluster_count + 2; ++c) {
    run = view.entries[c] == 0 ? run + 1 : 0;
    // c + 1 - n is the run's first cluster and - 2 turns it into an LCN: with clusters 10 to 12
    // free and n = 3, c = 12 gives LCN 8. Returns -1 when no run is long enough.
    if (run == n) return c + 1 - n - 2;
  }
  return -1;
}

class FatLayerTest : public ::testing::TestWithParam<int> {};

TEST_P(FatLayerTest, AnswersAsTheImageHoldsIt) {
  FatDrive drive(GetParam());
  const IndependentView view = quarn_fat_test::ReadIndependently(drive.image());

  WCHAR label[64] = {}, file_system[16] = {};
  DWORD serial = 0;
  ASSERT_TRUE(GetVolumeInformationW(u"E:\\", label, 64, &serial, nullptr, nullptr, file_system, 16));
  EXPECT_EQ(std::u16string(file_system), GetParam() == 32 ? u"FAT32" : u"FAT");
  EXPECT_EQ(std::u16string(label), u"QUARNFAT");
  EXPECT_EQ(serial, 0x1234ABCDu);

  ULARGE_INTEGER caller{}, total{}, free_bytes{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"E:\\", &caller, &total, &free_bytes));
  uint64_t free_clusters = 0;
  // FAT entries of 0 are free clusters; total and free bytes must come from the same counts.
  for (uint32_t c = 2; c < view.cluster_count + 2; ++c) free_clusters += view.entries[c] == 0;
  EXPECT_EQ(total.QuadPart, uint64_t{view.cluster_count} * view.bytes_per_cluster);
  EXPECT_EQ(free_bytes.QuadPart, free_clusters * view.bytes_per_cluster);

  // The listing of the folder: "." and "..", then the long names.
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(u"E:\\Deep Folder\\*", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::string> names;
  // do/while because FindFirstFileW has already filled in the first name.
  do names.push_back(quarn_test::Narrow(found.cFileName));
  while (FindNextFileW(search, &found));
  FindClose(search);
  // "." and ".." plus 61 more names.
  ASSERT_EQ(names.size(), 63u);
  EXPECT_EQ(names[0], ".");
  EXPECT_EQ(names[1], "..");
  EXPECT_EQ(names[2], "A long file name number 0.txt");
  EXPECT_EQ(names.back(), "Big nested file.bin");

  // Every chain, as the retrieval pointers give it; file contents as read.
  const auto contents = quarn_fat_test::ReadAllFiles(drive.image());
  size_t fragmented = 0;
  for (const auto& [path, entry] : view.files) {
    SCOPED_TRACE(path);
    HANDLE file = OpenForQuery(u"E:" + Wide(path));
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD error = 0;
    std::vector<uint32_t> clusters = LayerClusters(file, &error);
    CloseHandle(file);
    // A chain with no clusters must answer ERROR_HANDLE_EOF; any other must match the independent
    // reader exactly.
    if (entry.clusters.empty()) {
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_HANDLE_EOF));
    } else {
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
      EXPECT_EQ(clusters, entry.clusters);
    }
    for (size_t i = 1; i < entry.clusters.size(); ++i) {
      // Counts every break in every chain, folders included, so one file with three gaps adds
      // three.
      if (entry.clusters[i] != entry.clusters[i - 1] + 1) ++fragmented;
    }
    if (!entry.directory) {
      std::string unix_path = path;
      // The contents map is keyed by paths with forward slashes.
      for (char& c : unix_path) c = c == '\\' ? '/' : c;
      EXPECT_EQ(quarn_test::ReadWhole(u"E:" + Wide(path)), contents.at(unix_path));
    }
  }
  EXPECT_GT(fragmented, 3u) << "the image is meant to be fragmented";

  // The bitmap is the FAT's free entries; the NTFS query fails as on FAT.
  HANDLE volume = OpenVolume();
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  STARTING_LCN_INPUT_BUFFER from{};
  // 16-byte header plus one bit per cluster, with a spare byte for rounding up.
  std::vector<uint8_t> bitmap(16 + view.cluster_count / 8 + 1);
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(volume, FSCTL_GET_VOLUME_BITMAP, &from, sizeof from, bitmap.data(),
                              static_cast<DWORD>(bitmap.size()), &returned, nullptr));
  VOLUME_BITMAP_BUFFER header;
  std::memcpy(&header, bitmap.data(), 16);
  EXPECT_EQ(header.BitmapSize.QuadPart, view.cluster_count);
  for (uint32_t lcn = 0; lcn < view.cluster_count; ++lcn) {
    // LCN n is bit n % 8 of byte n / 8 after the header and matches FAT entry n + 2: LCN 10 is bit
    // 2 of byte 1 and entry 12.
    const bool used = (bitmap[16 + lcn / 8] >> (lcn % 8)) & 1;
    ASSERT_EQ(used, view.entries[lcn + 2] != 0) << "LCN " << lcn;
  }
  alignas(8) uint8_t data[96];
  // An NTFS-only query must fail with ERROR_INVALID_FUNCTION on this FAT drive.
  EXPECT_FALSE(DeviceIoControl(volume, FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, data, sizeof data,
                               &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  CloseHandle(volume);
}

TEST_P(FatLayerTest, MovesWhatWindowsMovesAndRefusesTheRest) {
  FatDrive drive(GetParam());
  const auto before = quarn_fat_test::ReadAllFiles(drive.image());
  const IndependentView view = quarn_fat_test::ReadIndependently(drive.image());
  const auto& folder = view.files.at("\\Deep Folder");
  const auto& big = view.files.at("\\Big File One.dat");
  ASSERT_GT(folder.clusters.size(), 2u);
  ASSERT_GT(big.clusters.size(), 10u);
  const std::string pristine = quarn_fat_test::FileBytes(drive.image());

  HANDLE volume = OpenVolume();
  HANDLE folder_handle = OpenForQuery(u"E:\\Deep Folder");
  HANDLE big_handle = OpenForQuery(u"E:\\Big File One.dat");
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  ASSERT_NE(folder_handle, INVALID_HANDLE_VALUE);
  ASSERT_NE(big_handle, INVALID_HANDLE_VALUE);
  // A free run long enough for the whole large file.
  const int64_t room = FreeRun(view, static_cast<uint32_t>(big.clusters.size()));
  ASSERT_GE(room, 0);

  // Refused, changing nothing: a folder's first cluster, clusters in use,
  // a range past the chain's end, the root folder.
  EXPECT_EQ(Move(volume, folder_handle, 0, room, 1), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The target is the folder's first cluster, which is in use.
  EXPECT_EQ(Move(volume, big_handle, 0, folder.clusters[0] - 2, 1),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // One cluster more than the chain holds.
  EXPECT_EQ(Move(volume, big_handle, 0, room, static_cast<DWORD>(big.clusters.size() + 1)),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE root = OpenForQuery(u"E:\\");
  ASSERT_NE(root, INVALID_HANDLE_VALUE);
  // The root folder may not move.
  EXPECT_EQ(Move(volume, root, 1, room, 1), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(root);
  // All four refusals left the image byte for byte as it was.
  EXPECT_EQ(quarn_fat_test::FileBytes(drive.image()), pristine);

  // Moved: the whole large file (its first cluster with it), then a folder's
  // later clusters, the folder's handle following its chain.
  ASSERT_EQ(Move(volume, big_handle, 0, room, static_cast<DWORD>(big.clusters.size())),
            static_cast<DWORD>(ERROR_SUCCESS));
  DWORD error = 0;
  std::vector<uint32_t> now = LayerClusters(big_handle, &error);
  ASSERT_EQ(now.size(), big.clusters.size());
  // The moved file now sits in consecutive clusters from room + 2.
  for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], room + 2 + i);
  const IndependentView middle = quarn_fat_test::ReadIndependently(drive.image());
  // Room is looked for again in a fresh view, since the large file now holds the first run found.
  const int64_t folder_room = FreeRun(middle, static_cast<uint32_t>(folder.clusters.size() - 1));
  // Moves every folder cluster but the first, through the handle opened before the large file
  // moved.
  ASSERT_EQ(Move(volume, folder_handle, 1, folder_room,
                 static_cast<DWORD>(folder.clusters.size() - 1)),
            static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(big_handle);
  CloseHandle(folder_handle);
  CloseHandle(volume);

  const IndependentView after = quarn_fat_test::ReadIndependently(drive.image());
  EXPECT_EQ(after.files.at("\\Big File One.dat").clusters, now);
  // The folder's first cluster stays put and its second now starts the new run.
  EXPECT_EQ(after.files.at("\\Deep Folder").clusters[0], folder.clusters[0]);
  EXPECT_EQ(after.files.at("\\Deep Folder").clusters[1], folder_room + 2);
  std::string report;
  // fsck must be satisfied and every file's content kept.
  EXPECT_TRUE(quarn_fat_test::FsckClean(drive.image(), &report)) << report;
  EXPECT_EQ(quarn_fat_test::ReadAllFiles(drive.image()), before);
}

TEST_P(FatLayerTest, DeletesAFileWithItsLongName) {
  FatDrive drive(GetParam());
  const IndependentView view = quarn_fat_test::ReadIndependently(drive.image());
  const auto& doomed = view.files.at("\\Deep Folder\\A long file name number 7.txt");
  // Held open with read sharing only, so deleting it must fail with a sharing violation.
  HANDLE held = CreateFileW(u"E:\\Deep Folder\\A long file name number 7.txt", GENERIC_READ,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(u"E:\\Deep Folder\\A long file name number 7.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
  // DeleteFileW refuses a folder with ERROR_ACCESS_DENIED.
  EXPECT_FALSE(DeleteFileW(u"E:\\Deep Folder"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  ASSERT_TRUE(DeleteFileW(u"E:\\Deep Folder\\A long file name number 7.txt")) << GetLastError();
  EXPECT_EQ(GetFileAttributesW(u"E:\\Deep Folder\\A long file name number 7.txt"),
            INVALID_FILE_ATTRIBUTES);
  const IndependentView after = quarn_fat_test::ReadIndependently(drive.image());
  EXPECT_EQ(after.files.count("\\Deep Folder\\A long file name number 7.txt"), 0u);
  // Exactly one file is gone from the independent view, and every cluster of its chain is marked
  // free.
  EXPECT_EQ(after.files.size(), view.files.size() - 1);
  for (uint32_t cluster : doomed.clusters) EXPECT_EQ(after.entries[cluster], 0u);
  std::string report;
  EXPECT_TRUE(quarn_fat_test::FsckClean(drive.image(), &report)) << report;
}

// Runs each test on FAT16 and FAT32 images, named Fat16 and Fat32.
INSTANTIATE_TEST_SUITE_P(Fat, FatLayerTest, ::testing::Values(16, 32),
                         [](const auto& param_info) { return "Fat" + std::to_string(param_info.param); });

}  // namespace
