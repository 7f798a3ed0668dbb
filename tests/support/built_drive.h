// A test machine whose drive C: is a freshly built NTFS image (Q: is its
// install folder), with the checker's layout of every stream taken before
// the test process opens the drive: the checker mounts the image itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_machine.h"
#include "volume_fixture.h"

namespace quarn_test {

struct BuiltDrive {
  BuiltDrive(const std::string& shape, uint64_t seed);

  TestMachine machine;
  std::string image;  // "" when the build failed (the test has failed then)
  std::vector<quarn::ntfs_image::StreamLayout> layout;
};

// A test suite whose cases share one drive of the "small" shape built from
// Seed, made once for the suite; a case fails at once when it was not built.
template <uint64_t Seed>
class BuiltDriveSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { drive_ = new BuiltDrive("small", Seed); }
  static void TearDownTestSuite() {
    delete drive_;
    drive_ = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(drive_->image.empty()); }

  static inline BuiltDrive* drive_ = nullptr;
};

}  // namespace quarn_test
