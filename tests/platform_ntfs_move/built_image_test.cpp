// The layer's moves on an image of the test-volume builder, judged by the
// builder's own checker, its content manifest and ntfsresize: every
// fragmented stream is gathered into one piece with one move per run, the
// moves of one file grouped into one change.
#include <gtest/gtest.h>

#include "ntfs/move.h"
#include "ntfs/move_policy.h"
#include "ntfs/volume.h"
#include "ntfs_image.h"
#include "ntfs_test_volume.h"
#include "temp_dir.h"
#include "win/errors.h"

namespace {

namespace image_lib = quarn::ntfs_image;
using quarn::ntfs::Volume;

TEST(BuiltImage, FragmentedFilesBecomeContiguousAndTheCheckerAgrees) {
  quarn::ntfs::SetMovePolicy(quarn::ntfs::MovePolicy{});
  quarn_test::TempDir dir;
  const std::string image = (dir.path() / "built.img").string();
  image_lib::ImageShape shape;
  ASSERT_TRUE(image_lib::NamedShape("fragmented", &shape));
  image_lib::BuildSummary summary;
  std::string error;
  ASSERT_TRUE(image_lib::BuildVolume(image, shape, 42, &summary, &error)) << error;

  image_lib::CheckOptions options;
  options.layout = true;
  image_lib::VolumeCheck before;
  ASSERT_TRUE(image_lib::CheckVolume(image, options, &before, &error)) << error;
  ASSERT_TRUE(before.clean()) << image_lib::FormatCheck(before);
  image_lib::Manifest manifest_before;
  ASSERT_TRUE(image_lib::TakeManifest(image, &manifest_before, &error)) << error;

  size_t gathered = 0;
  {
    DWORD code = 0;
    auto volume = Volume::Acquire(image, &code);
    ASSERT_TRUE(volume) << code;
    for (const image_lib::StreamLayout& s : before.layout) {
      if (s.resident || s.runs < 2 || s.mftRecord < 16 || s.type != "$DATA" || s.sparse ||
          s.compressed) {
        continue;
      }
      std::u16string name(s.stream.begin(), s.stream.end());
      auto inode = volume->OpenInode(s.mftRecord, &code);
      ASSERT_TRUE(inode) << s.path;
      auto attribute = inode->OpenAttribute(AT_DATA, name, &code);
      ASSERT_TRUE(attribute) << s.path;
      auto runs = quarn_test::RunsOf(*volume, s.mftRecord, AT_DATA, name);
      const int64_t clusters = runs.back().vcn + runs.back().length;
      const int64_t target = quarn_test::FindFree(*volume, clusters);
      ASSERT_GE(target, 0) << s.path;
      // One file's moves join one change (one commit, three flushes).
      auto lock = volume->Lock();
      auto group = volume->BeginChange();
      for (const auto& r : runs) {
        ASSERT_EQ(quarn::ntfs::MoveClusters(*volume, *inode, *attribute, r.vcn, target + r.vcn,
                                            static_cast<uint64_t>(r.length), 'C'),
                  0u)
            << s.path;
      }
      ASSERT_TRUE(group->Commit(&code)) << code;
      EXPECT_EQ(quarn_test::RunsOf(*volume, s.mftRecord, AT_DATA, name).size(), 1u) << s.path;
      ++gathered;
    }
  }
  EXPECT_GT(gathered, 3u);

  image_lib::VolumeCheck after;
  ASSERT_TRUE(image_lib::CheckVolume(image, options, &after, &error)) << error;
  EXPECT_TRUE(after.clean()) << image_lib::FormatCheck(after);
  EXPECT_EQ(after.leaked, before.leaked);
  image_lib::Manifest manifest_after;
  ASSERT_TRUE(image_lib::TakeManifest(image, &manifest_after, &error)) << error;
  image_lib::ManifestDiff diff = image_lib::CompareManifests(manifest_before, manifest_after);
  EXPECT_TRUE(diff.empty()) << image_lib::FormatDiff(diff);
  image_lib::JudgeVerdict verdict = image_lib::RunOutsideJudge(image);
  EXPECT_TRUE(verdict.ran && verdict.clean) << verdict.output;
  quarn::ntfs::SetMovePolicy(std::nullopt);
}

}  // namespace
