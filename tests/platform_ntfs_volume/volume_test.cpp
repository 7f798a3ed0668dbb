#include <gtest/gtest.h>

#include "ntfs/volume.h"
#include "ntfs_test_volume.h"
#include "temp_dir.h"
#include "win/errors.h"

namespace {

using quarn::ntfs::Volume;

TEST(NtfsVolume, WritesSurviveRemountAndCheckClean) {
  quarn_test::TempDir dir;
  auto image = quarn_test::MakeNtfsImage(dir.path(), "v.img", 32);
  std::vector<uint8_t> data = quarn_test::PatternBytes(300000, 7);
  uint64_t mft = 0;
  {
    DWORD error = 0;
    auto volume = Volume::Acquire(image.string(), &error);
    ASSERT_TRUE(volume) << error;
    EXPECT_EQ(Volume::Acquire(image.string(), &error), volume);  // one mount per process
    mft = quarn_test::CreateEntry(*volume, FILE_root, u"data.bin");
    quarn_test::WriteStream(*volume, mft, 0, data);
  }
  DWORD error = 0;
  auto volume = Volume::Acquire(image.string(), &error);
  ASSERT_TRUE(volume) << error;
  EXPECT_EQ(quarn_test::ReadStream(*volume, mft), data);
  auto check = quarn_test::CheckVolume(*volume);
  EXPECT_TRUE(check.errors.empty()) << check.errors.front();
  EXPECT_EQ(check.leaked, 0u);
}

}  // namespace
