// The test-volume builder: deterministic, and each shape holds what it promises.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "mounted_volume.h"
#include "ntfs_image.h"
#include "temp_dir.h"
#include "volume_fixture.h"

namespace {

namespace ni = quarn::ntfs_image;
using quarn_test::BuildTestVolume;
using quarn_test::FindData;
using quarn_test::LayoutOf;
using quarn_test::ManifestOf;
using quarn_test::TempDir;

// What placement means: every stream's record, runs and first cluster.
std::vector<std::tuple<uint64_t, std::string, std::string, uint64_t, uint64_t, int64_t>> Placement(
    const std::vector<ni::StreamLayout>& layout) {
  std::vector<std::tuple<uint64_t, std::string, std::string, uint64_t, uint64_t, int64_t>> out;
  // Each stream becomes one tuple in layout order, so two layouts match only with the same streams
  // in the same order and the same record, type, stream name, run count, cluster count and first
  // LCN; paths and flags such as sparse are not compared.
  for (const auto& s : layout) out.emplace_back(s.mftRecord, s.type, s.stream, s.runs, s.clusters, s.firstLcn);
  return out;
}

// Two builds from seed 11 must agree on content and placement, and a build from seed 12 must
// differ in content; placement is compared only for the equal seeds.
TEST(VolumeBuilder, SameSeedGivesSameContentAndLayoutOtherSeedDiffers) {
  TempDir dir;
  std::string a = BuildTestVolume(dir.path(), "small", 11, {}, "a.img");
  std::string b = BuildTestVolume(dir.path(), "small", 11, {}, "b.img");
  std::string c = BuildTestVolume(dir.path(), "small", 12, {}, "c.img");
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  ni::Manifest ma = ManifestOf(a), mb = ManifestOf(b), mc = ManifestOf(c);
  // More than 100 entries keeps the equality below from holding on a nearly empty volume.
  EXPECT_GT(ma.entries.size(), 100u);
  EXPECT_EQ(ma.entries, mb.entries);
  EXPECT_NE(ma.entries, mc.entries);
  EXPECT_EQ(Placement(LayoutOf(a)), Placement(LayoutOf(b)));
}

TEST(VolumeBuilder, SmallShapeHoldsEveryFeature) {
  TempDir dir;
  std::string image = BuildTestVolume(dir.path(), "small", 5);
  ASSERT_FALSE(image.empty());
  EXPECT_TRUE(quarn_test::VolumeIsSound(image));
  std::vector<ni::StreamLayout> layout = LayoutOf(image);

  int fragmented = 0;
  for (const auto& s : layout)
    if (s.path.rfind("/Fragmented/frag", 0) == 0 && s.type == "$DATA") {
      EXPECT_GE(s.runs, 2u) << s.path;
      ++fragmented;
    }
  EXPECT_EQ(fragmented, 6);

  const ni::StreamLayout* many = FindData(layout, "/Fragmented/manyruns00.dat");
  ASSERT_NE(many, nullptr);
  // The run count, the attribute list and the extent records are checked together: a run list this
  // long is expected to overflow the base record.
  EXPECT_GT(many->runs, 1000u);
  EXPECT_TRUE(many->inAttributeList);
  EXPECT_GT(many->extentRecords, 1u);

  const ni::StreamLayout* mft = FindData(layout, "/$MFT");
  ASSERT_NE(mft, nullptr);
  EXPECT_GT(mft->runs, 3u);

  for (const char* path : {"/Sparse/sparse0.dat", "/Sparse/sparse1.dat"}) {
    const ni::StreamLayout* s = FindData(layout, path);
    ASSERT_NE(s, nullptr) << path;
    EXPECT_TRUE(s->sparse) << path;
    // Allocation is taken as clusters times 4096; below dataSize, it shows the holes hold no
    // clusters.
    EXPECT_LT(s->clusters * 4096, s->dataSize) << path;
  }
  for (const char* path : {"/Compressed/compressed0.txt", "/Compressed/compressed1.bin"}) {
    const ni::StreamLayout* s = FindData(layout, path);
    ASSERT_NE(s, nullptr) << path;
    EXPECT_TRUE(s->compressed) << path;
  }
  const ni::StreamLayout* text = FindData(layout, "/Compressed/compressed0.txt");
  // compressed1.bin only has to be marked compressed, not to shrink.
  EXPECT_LT(text->clusters * 4096, text->dataSize / 2);  // text does shrink
  const ni::StreamLayout* resident = FindData(layout, "/Resident/res0.txt");
  ASSERT_NE(resident, nullptr);
  EXPECT_TRUE(resident->resident);
  ASSERT_NE(FindData(layout, "/Streams/streams0.txt", "payload"), nullptr);
  ASSERT_NE(FindData(layout, "/Streams/streams0.txt", "Zone.Identifier"), nullptr);
  for (const char* hive : {"SAM", "SECURITY", "SOFTWARE", "SYSTEM"})
    EXPECT_NE(FindData(layout, std::string("/Windows/system32/config/") + hive), nullptr) << hive;
  EXPECT_NE(FindData(layout, "/pagefile.sys"), nullptr);

  // Hard links: both names, one content.
  ni::Manifest manifest = ManifestOf(image);
  // Returns the digest of the unnamed-stream entry for a path, or an empty string when there is
  // none; the non-empty check below keeps two absent paths from comparing equal.
  auto digestOf = [&](const std::string& path) {
    for (const auto& e : manifest.entries)
      if (e.path == path && e.stream.empty()) return e.digest;
    return std::string();
  };
  EXPECT_FALSE(digestOf("/Links/linked0.dat").empty());
  EXPECT_EQ(digestOf("/Links/linked0.dat"), digestOf("/Linked/alias0.dat"));

  // Deep paths pass 260 characters (Windows form: one more per separator).
  size_t longest = 0;
  // Length is counted in bytes of the manifest path, names joined by '/'.
  for (const auto& e : manifest.entries) longest = std::max(longest, e.path.size());
  EXPECT_GT(longest, 300u);
  // The spacer-free build leaves no helper folder behind.
  for (const auto& e : manifest.entries) EXPECT_EQ(e.path.find("Spacers"), std::string::npos);
}

// The used shape mixes named streams and long names in among its ordinary
// files, at some thirty files a folder.
TEST(VolumeBuilder, UsedShapeMixesStreamsAndLongNamesAmongFiles) {
  TempDir dir;
  // Four hundred files, four of them fragmented, four hard links and no Windows folder, on a 512M
  // volume.
  std::string image = BuildTestVolume(dir.path(), "used", 3,
                                      {{"size", "512M"}, {"files", "400"}, {"fragmented-files", "4"},
                                       {"hard-links", "4"}, {"windows", "0"}});
  ASSERT_FALSE(image.empty());
  EXPECT_TRUE(quarn_test::VolumeIsSound(image));
  std::vector<ni::StreamLayout> layout = LayoutOf(image);
  size_t folders = 0, longNamed = 0, inFirstFolder = 0;
  for (const auto& s : layout) {
    // Counts unnamed data streams whose path begins with the first folder's prefix.
    if (s.type == "$DATA" && s.stream.empty() && s.path.rfind("/Data/dir0000/", 0) == 0) ++inFirstFolder;
    // A path over 100 characters counts as a long name.
    if (s.type == "$DATA" && s.stream.empty() && s.path.rfind("/Data/dir", 0) == 0 && s.path.size() > 100)
      ++longNamed;
  }
  for (const auto& e : ManifestOf(image).entries)
    if (e.path.rfind("/Data/dir", 0) == 0 && e.path.back() == '/') ++folders;
  // Worked numbers: 400 files in folders of at most 30 need 14 folders, and 400/14 is 28 by
  // integer division, the count expected in dir0000.
  EXPECT_EQ(inFirstFolder, 400u / 14);  // spread evenly over the folders of at most 30
  EXPECT_EQ(folders, 14u);
  // One file in 25 gets a long name: 400/25 is 16.
  EXPECT_EQ(longNamed, 400u / 25);
  // Files 19, 39, ...: a Zone.Identifier each, and every other one a
  // non-resident stream besides.
  EXPECT_NE(FindData(layout, "/Data/dir0000/file0000019.bin", "Zone.Identifier"), nullptr);
  const ni::StreamLayout* summary = FindData(layout, "/Data/dir0000/file0000019.bin", "summary");
  ASSERT_NE(summary, nullptr);
  EXPECT_FALSE(summary->resident);
  EXPECT_NE(FindData(layout, "/Data/dir0001/file0000039.bin", "Zone.Identifier"), nullptr);
  // File 39 has a Zone.Identifier but no summary, and file 18, off the pattern, has neither.
  EXPECT_EQ(FindData(layout, "/Data/dir0001/file0000039.bin", "summary"), nullptr);
  EXPECT_EQ(FindData(layout, "/Data/dir0000/file0000018.bin", "Zone.Identifier"), nullptr);
}

TEST(VolumeBuilder, WindowsFolderHasLayoutListAndSafeHibernationFile) {
  TempDir dir;
  std::string image = BuildTestVolume(dir.path(), "small", 8, {{"drive", "e"}});
  ASSERT_FALSE(image.empty());
  std::string bytes, error;
  ASSERT_TRUE(ni::ReadStream(image, "/Windows/prefetch/layout.ini", "", &bytes, &error)) << error;
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
  std::string text;  // back to 8-bit for the test; the list is ASCII
  // Starts after the mark and steps two bytes at a time; each high byte must be zero, and a
  // trailing odd byte is not read.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    EXPECT_EQ(bytes[i + 1], '\0');
    text.push_back(bytes[i]);
  }
  EXPECT_NE(text.find("\r\nE:\\Windows\\system32\\ntdll.dll\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("E:\\Windows\\explorer.exe\r\n"), std::string::npos);
  // Every line feed in the list must follow a carriage return.
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    EXPECT_EQ(text[at - 1], '\r') << "line feed without carriage return at " << at;
  ASSERT_TRUE(ni::ReadStream(image, "/hiberfil.sys", "", &bytes, &error)) << error;
  // The first 4096 bytes are all zero; the read-write mount below then has to succeed.
  EXPECT_EQ(bytes.substr(0, 4096), std::string(4096, '\0'));
  // A read-write mount refuses a hibernated volume; this one is not.
  auto mounted = ni::MountedVolume::Mount(image, false, &error);
  ASSERT_TRUE(mounted) << error;
  EXPECT_TRUE(mounted->Unmount(&error)) << error;
}

// Shapes too big for their volume: files are left out or cut short, and the
// volume stays sound (a write into a full volume can leave a file's data
// size above its allocation).
TEST(VolumeBuilder, StaysClearOfAFullVolume) {
  struct Case {
    const char* shape;
    quarn_test::ShapeFields fields;
  };
  // Each case overfills its volume: 24M for the fragmented shape, 12M with 512-byte clusters, and
  // 128M with 64K clusters and no compressed files.
  const Case cases[] = {
      {"fragmented", {{"size", "24M"}}},
      {"small", {{"size", "12M"}, {"cluster-size", "512"}}},
      {"small", {{"size", "128M"}, {"cluster-size", "64K"}, {"compressed-files", "0"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ni::ImageShape shape;
    ASSERT_TRUE(ni::NamedShape(c.shape, &shape));
    std::string error;
    // Fields go through the same parser the rejection test uses, so a bad value fails here with
    // its message.
    for (const auto& [field, value] : c.fields) ASSERT_TRUE(ni::SetShapeField(&shape, field, value, &error)) << error;
    ni::BuildSummary summary;
    std::string image = (dir.path() / "full.img").string();
    ASSERT_TRUE(ni::BuildVolume(image, shape, 3, &summary, &error)) << error;
    // skippedForSpace above zero shows the volume really ran short; fields[0] is the size, named
    // in the failure message.
    EXPECT_GT(summary.skippedForSpace, 0u) << c.shape << " " << c.fields[0].second;
    EXPECT_GT(summary.files, 40u);
    EXPECT_TRUE(quarn_test::VolumeIsSound(image)) << c.shape << " " << c.fields[0].second;
  }
}

TEST(VolumeBuilder, RejectsUnknownShapesAndBadFields) {
  ni::ImageShape shape;
  EXPECT_FALSE(ni::NamedShape("huge", &shape));
  std::string error;
  EXPECT_FALSE(ni::SetShapeField(&shape, "colour", "blue", &error));
  EXPECT_NE(error.find("colour"), std::string::npos);
  // Negative counts, a cluster size of 3000 and an unknown size suffix are each rejected.
  EXPECT_FALSE(ni::SetShapeField(&shape, "files", "-3", &error));
  EXPECT_FALSE(ni::SetShapeField(&shape, "cluster-size", "3000", &error));
  EXPECT_FALSE(ni::SetShapeField(&shape, "size", "12Q", &error));
  EXPECT_TRUE(ni::SetShapeField(&shape, "size", "12M", &error));
  // 12M parses to 12 << 20, that is 12582912 bytes.
  EXPECT_EQ(shape.sizeBytes, 12ull << 20);
  // Set directly, bypassing SetShapeField, so BuildVolume itself must refuse 8192-byte clusters
  // with compressed files, in an error mentioning compression.
  shape.clusterSize = 8192;
  shape.compressedFiles = 1;
  ni::BuildSummary summary;
  TempDir dir;
  EXPECT_FALSE(ni::BuildVolume((dir.path() / "x.img").string(), shape, 1, &summary, &error));
  EXPECT_NE(error.find("compress"), std::string::npos);
}

}  // namespace
