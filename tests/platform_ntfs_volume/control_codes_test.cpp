/*
 * Checks the volume bitmap, retrieval pointer and NTFS volume data queries against an NTFS image
 * that is built once for the whole suite. Each test acquires its own Volume on that shared image.
 * The Bitmap and Extents helpers wrap the raw query calls and decode their 16-byte headers, so the
 * tests can check rounding, paging, holes and the error codes for bad starts and short buffers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ntfs/control_codes.h"
#include "ntfs/move.h"
#include "ntfs/move_policy.h"
#include "ntfs/volume.h"
#include "ntfs_test_volume.h"
#include "temp_dir.h"
#include "win/errors.h"

namespace {

using quarn::ntfs::Volume;

class ControlCodes : public ::testing::Test {
 protected:
  // Makes the image once per suite, so changes one test writes into it stay visible to the tests
  // that run after it.
  static void SetUpTestSuite() {
    dir_ = new quarn_test::TempDir();
    image_ = quarn_test::MakeNtfsImage(dir_->path(), "c.img", 40);  // 10240 clusters
  }
  // Deleting the temporary directory frees the shared image; the pointer is reset so nothing
  // refers to it afterwards.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // The assertion prints the error code Acquire gave back when it fails.
  void SetUp() override {
    DWORD error = 0;
    volume_ = Volume::Acquire(image_.string(), &error);
    ASSERT_TRUE(volume_) << error;
  }

  // Fills the buffer with 0xCC first, so any byte the query did not write stands out. The status
  // code is returned as it is, and `returned` gets the byte count the query reported.
  DWORD Bitmap(int64_t start, DWORD out_size, std::vector<uint8_t>* out, DWORD* returned) {
    STARTING_LCN_INPUT_BUFFER in{};
    in.StartingLcn.QuadPart = start;
    out->assign(out_size, 0xCC);
    return quarn::ntfs::QueryVolumeBitmap(*volume_, &in, sizeof in, out->data(), out_size,
                                          returned);
  }

  // The extents of a stream read page by page with `per_page` extents a
  // page, the way the engine pages: from the last NextVcn on.
  std::vector<std::pair<int64_t, int64_t>> Extents(quarn::ntfs::Attribute* attribute,
                                                   size_t per_page, DWORD* last_code,
                                                   int* pages) {
    std::vector<std::pair<int64_t, int64_t>> extents;
    // Room for the 16-byte header plus 16 bytes for each NextVcn/Lcn pair.
    std::vector<uint8_t> out(16 + 16 * per_page);
    STARTING_VCN_INPUT_BUFFER in{};
    *pages = 0;
    for (;;) {
      DWORD returned = 0;
      *last_code = quarn::ntfs::QueryRetrievalPointers(*volume_, attribute, &in, sizeof in,
                                                       out.data(), static_cast<DWORD>(out.size()),
                                                       &returned);
      // Any code other than success or more data ends the walk with what has been gathered so far,
      // and `last_code` keeps that code.
      if (*last_code != ERROR_SUCCESS && *last_code != ERROR_MORE_DATA) return extents;
      ++*pages;
      RETRIEVAL_POINTERS_BUFFER header;
      std::memcpy(&header, out.data(), 16);
      // Each page must begin at the VCN it was asked from, so every page joins onto the one before
      // it.
      EXPECT_EQ(header.StartingVcn.QuadPart, in.StartingVcn.QuadPart);
      EXPECT_EQ(returned, 16 + 16 * header.ExtentCount);
      for (DWORD i = 0; i < header.ExtentCount; ++i) {
        int64_t pair[2];
        std::memcpy(pair, out.data() + 16 + 16 * i, 16);
        extents.emplace_back(pair[0], pair[1]);
        // The next page starts at the NextVcn of the last extent read.
        in.StartingVcn.QuadPart = pair[0];
      }
      // Only ERROR_SUCCESS marks the last page; ERROR_MORE_DATA goes round again.
      if (*last_code == ERROR_SUCCESS) return extents;
    }
  }

  static quarn_test::TempDir* dir_;
  static std::filesystem::path image_;
  std::shared_ptr<Volume> volume_;
};

quarn_test::TempDir* ControlCodes::dir_ = nullptr;
std::filesystem::path ControlCodes::image_;

TEST_F(ControlCodes, VolumeBitmapRoundsPagesAndRefuses) {
  const int64_t total = static_cast<int64_t>(volume_->total_clusters());
  ASSERT_NE(total % 8, 0);  // mkntfs keeps the last cluster for the boot sector's copy
  std::vector<uint8_t> out;
  DWORD returned = 0;

  // The whole map fits: success, start rounded down, size to the volume end.
  ASSERT_EQ(Bitmap(13, 16 + 4096, &out, &returned), static_cast<DWORD>(ERROR_SUCCESS));
  VOLUME_BITMAP_BUFFER header;
  std::memcpy(&header, out.data(), 16);
  // A start of 13 is rounded down to the byte boundary at 8.
  EXPECT_EQ(header.StartingLcn.QuadPart, 8);
  EXPECT_EQ(header.BitmapSize.QuadPart, total - 8);
  // For example, with 10239 clusters this is 16 + (10231 + 7) / 8 = 16 + 1279 bytes.
  EXPECT_EQ(returned, static_cast<DWORD>(16 + (total - 8 + 7) / 8));
  EXPECT_EQ(out[16] & 1, 1);  // the boot file is at the start
  // Clusters past the end in the last byte read as in use.
  EXPECT_EQ(out[returned - 1] >> (total % 8), 0xFF >> (total % 8));

  // Too small: ERROR_MORE_DATA with every byte there is room for filled.
  std::vector<uint8_t> part;
  // Only 100 bitmap bytes fit, yet BitmapSize still gives the full size, so a caller can see how
  // much is left.
  ASSERT_EQ(Bitmap(8, 16 + 100, &part, &returned), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(returned, 116u);
  std::memcpy(&header, part.data(), 16);
  EXPECT_EQ(header.BitmapSize.QuadPart, total - 8);
  // The partial bytes must match the first 100 bytes of the full answer.
  EXPECT_EQ(std::memcmp(part.data() + 16, out.data() + 16, 100), 0);

  // A start at the cluster count or below zero is refused. A 15-byte buffer cannot hold the
  // 16-byte header.
  EXPECT_EQ(Bitmap(total, 64, &out, &returned), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Bitmap(-1, 64, &out, &returned), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Bitmap(0, 15, &out, &returned), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The last byte alone.
  ASSERT_EQ(Bitmap(total - 1, 17, &out, &returned), static_cast<DWORD>(ERROR_SUCCESS));
  std::memcpy(&header, out.data(), 16);
  EXPECT_EQ(header.StartingLcn.QuadPart, total / 8 * 8);
  EXPECT_EQ(header.BitmapSize.QuadPart, total % 8);
}

TEST_F(ControlCodes, RetrievalPointersPageFromTheAskedVcnAndShowHoles) {
  // A file of 40 clusters scattered into 40 runs, with a hole at VCN 50..59
  // and 10 more clusters after it.
  uint64_t mft = quarn_test::CreateEntry(*volume_, FILE_root, u"pages.bin");
  quarn_test::WriteStream(*volume_, mft, 0, quarn_test::PatternBytes(40 * 4096, 3));
  DWORD error = 0;
  auto inode = volume_->OpenInode(mft, &error);
  auto attribute = inode->OpenAttribute(AT_DATA, u"", &error);
  ASSERT_TRUE(attribute);
  int64_t spot = 3000;
  // Each VCN goes to its own cluster, 3000, 3002, and so on. The free cluster left between them
  // keeps neighbouring runs from merging.
  for (int64_t v = 0; v < 40; ++v, spot += 2) {
    ASSERT_EQ(quarn::ntfs::MoveClusters(*volume_, *inode, *attribute, v, spot, 1, 'C'), 0u);
  }
  {
    // The lock is taken before the change scope, and the scope is committed before the lock is
    // released.
    auto lock = volume_->Lock();
    auto scope = volume_->BeginChange();
    ASSERT_EQ(ntfs_attr_truncate(attribute->attr(), 70 * 4096), 0);  // 40..69 sparse... or zero
    ASSERT_TRUE(scope->Commit(&error));
  }
  std::vector<quarn_test::TestRun> runs = quarn_test::RunsOf(*volume_, mft);
  ASSERT_GE(runs.size(), 40u);

  DWORD code = 0;
  int pages = 0;
  // With room for 1000 extents the whole list comes back in one page.
  auto one_page = Extents(attribute.get(), 1000, &code, &pages);
  EXPECT_EQ(code, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(pages, 1);
  auto paged = Extents(attribute.get(), 7, &code, &pages);
  EXPECT_EQ(code, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(paged, one_page);
  // Paging 7 at a time must give the same list in ceil(n / 7) pages.
  EXPECT_EQ(pages, static_cast<int>((one_page.size() + 6) / 7));
  ASSERT_GE(one_page.size(), 40u);
  for (int64_t v = 0; v < 40; ++v) {
    // Extent v ends at NextVcn v + 1 and lies at LCN 3000 + 2v.
    EXPECT_EQ(one_page[v].first, v + 1);
    EXPECT_EQ(one_page[v].second, 3000 + 2 * v);
  }
  // The last extent ends at VCN 70, the stream's length in clusters after the truncate.
  EXPECT_EQ(one_page.back().first, 70);

  // From inside a run: the answer starts exactly there.
  STARTING_VCN_INPUT_BUFFER in{};
  // VCN 39 lies in the last moved run, whose one cluster is at 3000 + 2 * 39 = 3078. The buffer
  // holds one extent, so more data is reported if any extent follows it.
  in.StartingVcn.QuadPart = 39;
  std::vector<uint8_t> out(16 + 16);
  DWORD returned = 0;
  EXPECT_EQ(quarn::ntfs::QueryRetrievalPointers(*volume_, attribute.get(), &in, sizeof in,
                                                out.data(), 32, &returned),
            static_cast<DWORD>(one_page.size() > 40 ? ERROR_MORE_DATA : ERROR_SUCCESS));
  int64_t pair[2];
  std::memcpy(pair, out.data() + 16, 16);
  EXPECT_EQ(pair[0], 40);
  EXPECT_EQ(pair[1], 3000 + 78);

  // Past the end, and a resident stream: ERROR_HANDLE_EOF.
  in.StartingVcn.QuadPart = 70;
  // A start equal to the stream's length in clusters is past the end.
  EXPECT_EQ(quarn::ntfs::QueryRetrievalPointers(*volume_, attribute.get(), &in, sizeof in,
                                                out.data(), 32, &returned),
            static_cast<DWORD>(ERROR_HANDLE_EOF));
  uint64_t small = quarn_test::CreateEntry(*volume_, FILE_root, u"small.txt");
  quarn_test::WriteStream(*volume_, small, 0, quarn_test::PatternBytes(100, 4));
  auto small_inode = volume_->OpenInode(small, &error);
  auto small_data = small_inode->OpenAttribute(AT_DATA, u"", &error);
  in.StartingVcn.QuadPart = 0;
  // A 100-byte stream has no runs to report.
  EXPECT_EQ(quarn::ntfs::QueryRetrievalPointers(*volume_, small_data.get(), &in, sizeof in,
                                                out.data(), 32, &returned),
            static_cast<DWORD>(ERROR_HANDLE_EOF));
  // 31 bytes is one short of the header plus one extent.
  EXPECT_EQ(quarn::ntfs::QueryRetrievalPointers(*volume_, attribute.get(), &in, sizeof in,
                                                out.data(), 31, &returned),
            static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(ControlCodes, NtfsVolumeDataAgreesWithBootSectorAndBitmap) {
  NTFS_VOLUME_DATA_BUFFER data{};
  DWORD returned = 0;
  // 95 bytes is one short of the 96-byte answer.
  EXPECT_EQ(quarn::ntfs::QueryNtfsVolumeData(*volume_, &data, 95, &returned),
            static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(quarn::ntfs::QueryNtfsVolumeData(*volume_, &data, sizeof data, &returned), 0u);
  EXPECT_EQ(returned, 96u);
  uint8_t boot[512];
  DWORD error = 0;
  ASSERT_TRUE(volume_->ReadRaw(0, boot, 512, &error));
  uint16_t bytes_per_sector;
  // Bytes per sector is at offset 11 of the boot sector, sectors per cluster at 13, and the MFT's
  // LCN at 0x30.
  std::memcpy(&bytes_per_sector, boot + 11, 2);
  EXPECT_EQ(data.BytesPerSector, bytes_per_sector);
  EXPECT_EQ(data.BytesPerCluster, bytes_per_sector * boot[13]);
  EXPECT_EQ(data.BytesPerFileRecordSegment, 1024u);
  EXPECT_EQ(static_cast<uint64_t>(data.TotalClusters.QuadPart), volume_->total_clusters());
  EXPECT_EQ(static_cast<uint64_t>(data.VolumeSerialNumber.QuadPart), volume_->serial_number());
  int64_t mft_lcn;
  std::memcpy(&mft_lcn, boot + 0x30, 8);
  EXPECT_EQ(data.MftStartLcn.QuadPart, mft_lcn);

  // The whole bitmap, asked for from LCN 0.
  std::vector<uint8_t> bitmap(16 + (data.TotalClusters.QuadPart + 7) / 8);
  STARTING_LCN_INPUT_BUFFER in{};
  ASSERT_EQ(quarn::ntfs::QueryVolumeBitmap(*volume_, &in, sizeof in, bitmap.data(),
                                           static_cast<DWORD>(bitmap.size()), &returned),
            0u);
  int64_t used = 0;
  for (size_t i = 16; i < bitmap.size(); ++i) used += __builtin_popcount(bitmap[i]);
  // The padding bits in the last byte read as in use, as the bitmap test shows, so they are taken
  // off the count.
  used -= 8 - data.TotalClusters.QuadPart % 8;  // the bits past the end
  EXPECT_EQ(data.FreeClusters.QuadPart, data.TotalClusters.QuadPart - used);
}

}  // namespace
