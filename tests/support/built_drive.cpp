/*
 * Builds the machine before the image, which goes in its folder; the layout is taken only after a
 * successful build.
 */
#include "built_drive.h"

namespace quarn_test {

BuiltDrive::BuiltDrive(const std::string& shape, uint64_t seed)
    : machine("[drives]\nC: = images/c.img\nQ: = install/\n"),
      image(BuildTestVolume(machine.dir() / "images", shape, seed, {}, "c.img")) {
  if (!image.empty()) layout = LayoutOf(image);
}

}  // namespace quarn_test
