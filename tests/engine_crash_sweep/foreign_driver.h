// Another driver on a volume QuarnDC left: libntfs-3g mounts the raw image
// read-write, as ntfs-3g would (knowing nothing of the journal beside it),
// and new files fill the volume's free space.
#pragma once

#include <cstdint>
#include <string>

namespace quarn_test {

// The folder the foreign files are made in, and the prefix of their paths
// in a content manifest.
inline constexpr char kForeignFolder[] = "Foreign";
inline constexpr char kForeignPrefix[] = "/Foreign/";

struct ForeignFill {
  bool mounted = false;  // the library took the volume read-write
  uint64_t files = 0;    // files made (the last one may be cut short)
  uint64_t bytes = 0;    // bytes written into them
  bool full = false;     // writing ended because the volume had no room left
  std::string note;      // why the mount or the writing ended otherwise
};

// Mounts `image` read-write with libntfs-3g and writes files of seeded bytes
// into \Foreign until the volume is full (or a file cannot be made), then
// unmounts. A volume the library refuses to mount is left as it is
// (mounted false, note saying why); nothing here fails the current test.
ForeignFill FillFreeSpace(const std::string& image, uint64_t seed);

}  // namespace quarn_test
