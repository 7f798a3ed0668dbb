// The volume checker and the content manifest find planted damage and pass
// sound volumes.

#include <gtest/gtest.h>

#include <fstream>

#include "mounted_volume.h"
#include "ntfs_image.h"
#include "temp_dir.h"
#include "volume_fixture.h"

namespace {

namespace ni = quarn::ntfs_image;
using quarn_test::BuildTestVolume;
using quarn_test::FindData;
using quarn_test::LayoutOf;
using quarn_test::TempDir;

// Runs `change` on the image mounted read-write, then unmounts.
template <typename Change>
void Damage(const std::string& image, Change change) {
  // A failed ASSERT here returns from this helper only; the calling test goes on and its later
  // checks then fail.
  std::string error;
  auto mounted = ni::MountedVolume::Mount(image, false, &error);
  ASSERT_TRUE(mounted) << error;
  // change edits the raw volume; its edits reach the image through the unmount that follows.
  change(mounted->vol());
  ASSERT_TRUE(mounted->Unmount(&error)) << error;
}

ni::VolumeCheck Check(const std::string& image) {
  ni::VolumeCheck check;
  std::string error;
  // A failure to check is reported but not fatal, so the caller still gets the returned result to
  // test.
  EXPECT_TRUE(ni::CheckVolume(image, ni::CheckOptions{}, &check, &error)) << error;
  return check;
}

// Opens the unnamed data of a file by path, with its run list mapped.
struct OpenData {
  ntfs_inode* ni = nullptr;
  ntfs_attr* na = nullptr;
  // The attribute is opened only when the path resolved, and its whole run list is mapped so tests
  // can read and edit rl; either pointer stays null on failure, which callers check.
  OpenData(ntfs_volume* vol, const char* path) {
    ni = ntfs_pathname_to_inode(vol, nullptr, path);
    if (ni) na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
    if (na) ntfs_attr_map_whole_runlist(na);
  }
  // Closes the attribute before the inode it was opened from.
  ~OpenData() {
    if (na) ntfs_attr_close(na);
    if (ni) ntfs_inode_close(ni);
  }
};

class VolumeChecker : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test in the fixture starts from its own 48M small-shape image built from seed 21.
    image_ = BuildTestVolume(dir_.path(), "small", 21, {{"size", "48M"}});
    ASSERT_FALSE(image_.empty());
  }
  TempDir dir_;
  std::string image_;
};

TEST_F(VolumeChecker, PassesBuiltVolumesOfEveryShape) {
  for (const char* shape : {"empty", "fragmented", "windows"}) {
    std::string image = BuildTestVolume(dir_.path(), shape, 2, {}, std::string(shape) + ".img");
    ASSERT_FALSE(image.empty());
    ni::VolumeCheck check = Check(image);
    EXPECT_TRUE(check.clean()) << shape << "\n" << ni::FormatCheck(check);
    EXPECT_EQ(check.leaked, 0u) << shape;
    // Clusters marked used in the bitmap must equal the clusters the run lists cover.
    EXPECT_EQ(check.bitmapClusters, check.runClusters) << shape;
    EXPECT_TRUE(quarn_test::VolumeIsSound(image)) << shape;
  }
}

TEST_F(VolumeChecker, ClusterFreedUnderAFileIsLost) {
  std::vector<ni::StreamLayout> layout = LayoutOf(image_);
  const ni::StreamLayout* file = FindData(layout, "/Windows/system32/config/SAM");
  ASSERT_NE(file, nullptr);
  // Clearing the bitmap bit of SAM's first cluster leaves it owned by a run yet marked free: one
  // lost cluster, named by the file's path.
  Damage(image_, [&](ntfs_volume* vol) { ASSERT_EQ(ntfs_bitmap_clear_run(vol->lcnbmp_na, file->firstLcn, 1), 0); });
  ni::VolumeCheck check = Check(image_);
  EXPECT_FALSE(check.clean());
  EXPECT_EQ(check.lost, 1u);
  ASSERT_FALSE(check.errors.empty());
  EXPECT_NE(check.errors[0].find("/Windows/system32/config/SAM"), std::string::npos) << check.errors[0];
  EXPECT_FALSE(ni::RunOutsideJudge(image_).clean);
}

TEST_F(VolumeChecker, ClusterSetWithoutOwnerIsLeakedNotAnError) {
  int64_t target = -1;
  Damage(image_, [&](ntfs_volume* vol) {
    // The last free cluster of the volume.
    unsigned char byte = 0;
    // Scans down from the last cluster for a clear bit; cluster c is bit c & 7 of bitmap byte c >>
    // 3, so cluster 1000 is bit 0 of byte 125. Cluster 0 is never picked.
    for (int64_t c = vol->nr_clusters - 1; c > 0 && target < 0; --c) {
      ASSERT_EQ(ntfs_attr_pread(vol->lcnbmp_na, c >> 3, 1, &byte), 1);
      if (!(byte >> (c & 7) & 1)) target = c;
    }
    ASSERT_GE(target, 0);
    // A set bit with no run owning it is a leak, reported as a note naming the LCN while the check
    // stays clean.
    ASSERT_EQ(ntfs_bitmap_set_run(vol->lcnbmp_na, target, 1), 0);
  });
  ni::VolumeCheck check = Check(image_);
  EXPECT_TRUE(check.clean()) << ni::FormatCheck(check);
  EXPECT_EQ(check.leaked, 1u);
  ASSERT_FALSE(check.notes.empty());
  EXPECT_NE(check.notes[0].find("LCN " + std::to_string(target)), std::string::npos) << check.notes[0];
}

TEST_F(VolumeChecker, TwoFilesSharingClustersAreCrossLinked) {
  uint64_t moved = 0;
  Damage(image_, [&](ntfs_volume* vol) {
    // Point SECURITY's first run at SAM's clusters, leaving the bitmap alone.
    OpenData sam(vol, "/Windows/system32/config/SAM");
    OpenData security(vol, "/Windows/system32/config/SECURITY");
    ASSERT_TRUE(sam.na && security.na);
    // SECURITY's first run must be no longer than SAM's, so every moved cluster lands in SAM's
    // first run and the cross-link count equals the run length.
    ASSERT_LE(security.na->rl[0].length, sam.na->rl[0].length);
    moved = static_cast<uint64_t>(security.na->rl[0].length);
    security.na->rl[0].lcn = sam.na->rl[0].lcn;
    // Only the mapping pairs are rewritten from the edited run list; the bitmap keeps its old
    // bits.
    ASSERT_EQ(ntfs_attr_update_mapping_pairs(security.na, 0), 0);
  });
  ni::VolumeCheck check = Check(image_);
  EXPECT_FALSE(check.clean());
  EXPECT_EQ(check.crossLinked, moved);
  EXPECT_EQ(check.leaked, moved);  // SECURITY's old clusters now belong to nobody
  bool namesBoth = false;
  for (const std::string& e : check.errors) namesBoth |= e.find("SECURITY") != std::string::npos;
  EXPECT_TRUE(namesBoth) << ni::FormatCheck(check);
}

TEST_F(VolumeChecker, FreedExtensionRecordOfALongRunListIsAnError) {
  std::vector<ni::StreamLayout> layout = LayoutOf(image_);
  const ni::StreamLayout* many = FindData(layout, "/Fragmented/manyruns00.dat");
  ASSERT_NE(many, nullptr);
  ASSERT_TRUE(many->inAttributeList);
  uint64_t freed = 0;
  Damage(image_, [&](ntfs_volume* vol) {
    // Mark the first extension record of the file free, as a run-list
    // rewrite that stopped half-way could leave it.
    std::vector<unsigned char> buffer(vol->mft_record_size);
    auto* record = reinterpret_cast<MFT_RECORD*>(buffer.data());
    // Records in the MFT's initialized part; for example 1 MiB with 1024-byte records gives 1024.
    int64_t records = vol->mft_na->initialized_size >> vol->mft_record_size_bits;
    // The loop ends after the first extension record found, since freed is then nonzero.
    for (int64_t n = FILE_first_user; n < records && !freed; ++n) {
      ASSERT_EQ(ntfs_mft_records_read(vol, static_cast<MFT_REF>(n), 1, record), 0);
      // An extension record names the file's record as its base.
      if ((record->flags & MFT_RECORD_IN_USE) && MREF(le64_to_cpu(record->base_mft_record)) == many->mftRecord) {
        // Only the in-use flag is cleared; the record keeps its content.
        record->flags = static_cast<MFT_RECORD_FLAGS>(record->flags & ~MFT_RECORD_IN_USE);
        ASSERT_EQ(ntfs_mft_records_write(vol, static_cast<MFT_REF>(n), 1, record), 0);
        freed = static_cast<uint64_t>(n);
      }
    }
  });
  ASSERT_NE(freed, 0u);
  ni::VolumeCheck check = Check(image_);
  EXPECT_FALSE(check.clean());
  std::string all = ni::FormatCheck(check);
  EXPECT_NE(all.find("names record " + std::to_string(freed) + ", which is not in use"), std::string::npos) << all;
}

TEST_F(VolumeChecker, ManifestNoticesOneChangedByteAndNothingElse) {
  ni::Manifest before = quarn_test::ManifestOf(image_);
  Damage(image_, [&](ntfs_volume* vol) {
    OpenData file(vol, "/Streams/streams1.txt");
    ASSERT_TRUE(file.na);
    char byte = 0;
    // Flips the low bit of the byte at offset 7 of the unnamed data; the manifest must report just
    // this file as changed.
    ASSERT_EQ(ntfs_attr_pread(file.na, 7, 1, &byte), 1);
    byte ^= 1;
    ASSERT_EQ(ntfs_attr_pwrite(file.na, 7, 1, &byte), 1);
  });
  ni::ManifestDiff diff = ni::CompareManifests(before, quarn_test::ManifestOf(image_));
  ASSERT_EQ(diff.changed.size(), 1u) << ni::FormatDiff(diff);
  EXPECT_EQ(diff.changed[0], "/Streams/streams1.txt");
  EXPECT_TRUE(diff.missing.empty() && diff.added.empty());
  EXPECT_TRUE(quarn_test::VolumeIsSound(image_));
}

TEST_F(VolumeChecker, ManifestFileRoundTripsAndListsMissingAndAdded) {
  ni::Manifest manifest = quarn_test::ManifestOf(image_);
  std::string file = (dir_.path() / "manifest.txt").string(), error;
  ASSERT_TRUE(ni::WriteManifest(file, manifest, &error)) << error;
  ni::Manifest read;
  ASSERT_TRUE(ni::ReadManifest(file, &read, &error)) << error;
  EXPECT_EQ(read.entries, manifest.entries);  // names outside ASCII and named streams included

  ni::Manifest changed = manifest;
  // Dropping the second entry and adding one gives one missing and one added; an added named
  // stream is listed as path:stream.
  changed.entries.erase(changed.entries.begin() + 1);
  changed.entries.push_back(ni::ManifestEntry{"/new.txt", "s", 1, "00"});
  ni::ManifestDiff diff = ni::CompareManifests(manifest, changed);
  EXPECT_EQ(diff.missing.size(), 1u);
  ASSERT_EQ(diff.added.size(), 1u);
  EXPECT_EQ(diff.added[0], "/new.txt:s");

  std::ofstream(file) << "not a manifest line\n";
  EXPECT_FALSE(ni::ReadManifest(file, &read, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
}

TEST(VolumeCheckerInput, RefusesWhatIsNotAnNtfsVolume) {
  TempDir dir;
  std::string file = (dir.path() / "zeros.img").string();
  // One MiB of zeros holds no NTFS boot sector; the error names the file, and a path that does not
  // exist also fails.
  std::ofstream(file) << std::string(1 << 20, '\0');
  ni::VolumeCheck check;
  std::string error;
  EXPECT_FALSE(ni::CheckVolume(file, ni::CheckOptions{}, &check, &error));
  EXPECT_NE(error.find(file), std::string::npos);
  EXPECT_FALSE(ni::CheckVolume((dir.path() / "missing.img").string(), ni::CheckOptions{}, &check, &error));
}

}  // namespace
