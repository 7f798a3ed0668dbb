// A directory handle held open while its index grows: the library grows the
// index through an ntfs_attr of its own, so the handle's answers and moves
// must follow the stream's current run list, not the one of its opening.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ntfs/volume.h"
#include "ntfs_test_volume.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "volume_fixture.h"
#include "windows.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Extent {
  int64_t next_vcn, lcn;
};

// The handle's FSCTL_GET_RETRIEVAL_POINTERS answer from VCN 0; empty (and a
// failure) when the call fails.
std::vector<Extent> RetrievalPointers(HANDLE file) {
  STARTING_VCN_INPUT_BUFFER start{};
  std::vector<uint8_t> buffer(16 + 16 * 256);
  DWORD returned = 0;
  std::vector<Extent> extents;
  if (!DeviceIoControl(file, FSCTL_GET_RETRIEVAL_POINTERS, &start, sizeof start, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
    ADD_FAILURE() << "FSCTL_GET_RETRIEVAL_POINTERS: " << GetLastError();
    return extents;
  }
  RETRIEVAL_POINTERS_BUFFER header;
  std::memcpy(&header, buffer.data(), 16);
  for (DWORD i = 0; i < header.ExtentCount; ++i) {
    LARGE_INTEGER pair[2];
    std::memcpy(pair, buffer.data() + 16 + 16 * i, sizeof pair);
    extents.push_back(Extent{pair[0].QuadPart, pair[1].QuadPart});
  }
  return extents;
}

int64_t Clusters(const std::vector<Extent>& extents) {
  return extents.empty() ? 0 : extents.back().next_vcn;
}

// The names FindFirstFileW lists in the folder, "." and ".." left out.
size_t ListedEntries(const std::u16string& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + u"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  size_t count = 0;
  do {
    const std::u16string name = found.cFileName;
    count += name != u"." && name != u"..";
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

HANDLE CreateEmptyFile(const std::u16string& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct HeldCase {
  int files_before;  // files in the folder when the handle is opened
};

class HeldDirectoryHandle : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldDirectoryHandle, AnswersAndMovesTheCurrentRunList) {
  constexpr int kFilesAdded = 600;
  quarn_test::TempDir dir;
  const auto image = quarn_test::MakeNtfsImage(dir.path(), "held.img", 64);
  const std::u16string folder = u"C:\\D";
  int64_t target = 0;
  std::vector<Extent> answered;
  {
    quarn_test::TestMachine machine("[drives]\nC: = " + image.string() + "\n");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    auto name = [](int i) {
      std::string text = "a file of a rather long name, number " + std::to_string(i) + ".txt";
      return std::u16string(text.begin(), text.end());
    };
    for (int i = 0; i < GetParam().files_before; ++i) {
      HANDLE file = CreateEmptyFile(folder + u"\\" + name(i));
      ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
      CloseHandle(file);
    }
    HANDLE held = CreateFileW(folder.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    for (int i = GetParam().files_before; i < GetParam().files_before + kFilesAdded; ++i) {
      HANDLE file = CreateEmptyFile(folder + u"\\" + name(i));
      ASSERT_NE(file, INVALID_HANDLE_VALUE) << i << ": " << GetLastError();
      CloseHandle(file);
    }

    // The whole index, as it is now, moves to a free place through the held
    // handle; the handle then answers where it went.
    const std::vector<Extent> grown = RetrievalPointers(held);
    ASSERT_FALSE(grown.empty());
    DWORD error = 0;
    {
      auto volume = quarn::ntfs::Volume::Acquire(image.string(), &error);
      ASSERT_TRUE(volume) << error;
      target = quarn_test::FindFree(*volume, Clusters(grown), 6000);
    }
    ASSERT_GT(target, 0);
    HANDLE drive = CreateFileW(u"\\\\.\\C:", GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(drive, INVALID_HANDLE_VALUE) << GetLastError();
    MOVE_FILE_DATA move{};
    move.FileHandle = held;
    move.StartingVcn.QuadPart = 0;
    move.StartingLcn.QuadPart = target;
    move.ClusterCount = static_cast<DWORD>(Clusters(grown));
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(drive, FSCTL_MOVE_FILE, &move, sizeof move, nullptr, 0, &returned,
                                nullptr))
        << GetLastError();
    answered = RetrievalPointers(held);
    EXPECT_TRUE(CloseHandle(drive));
    EXPECT_TRUE(CloseHandle(held));
    // Every handle is closed: the drive is mounted afresh for the listing.
    EXPECT_EQ(ListedEntries(folder), static_cast<size_t>(GetParam().files_before + kFilesAdded));
  }

  EXPECT_TRUE(quarn_test::VolumeIsSound(image.string()));
  const quarn::ntfs_image::StreamLayout* index = nullptr;
  const auto layout = quarn_test::LayoutOf(image.string());
  for (const auto& stream : layout) {
    if (stream.path == "/D" && stream.type == "$INDEX_ALLOCATION") index = &stream;
  }
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(Clusters(answered), static_cast<int64_t>(index->clusters));
  EXPECT_EQ(index->firstLcn, target);
  EXPECT_EQ(index->runs, 1u);
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].lcn, target);
}

INSTANTIATE_TEST_SUITE_P(Indexes, HeldDirectoryHandle,
                         ::testing::Values(HeldCase{60},  // grown out of its record already
                                           HeldCase{0}),  // still all in its record
                         [](const auto& test) {
                           return test.param.files_before == 0 ? std::string("ResidentIndex")
                                                               : std::string("GrownIndex");
                         });

}  // namespace
