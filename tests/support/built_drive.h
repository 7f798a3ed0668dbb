// A test machine whose drive C: is a freshly built NTFS image (Q: is its
// install folder), with the checker's layout of every stream taken before
// the test process opens the drive: the checker mounts the image itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_machine.h"
#include "volume_fixture.h"

namespace quarn_test {

struct BuiltDrive {
  BuiltDrive(const std::string& shape, uint64_t seed);

  TestMachine machine;
  std::string image;  // "" when the build failed (the test has failed then)
  std::vector<quarn::ntfs_image::StreamLayout> layout;
};

}  // namespace quarn_test
