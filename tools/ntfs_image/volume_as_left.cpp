// CheckVolumeAsLeft: the mirror of the MFT's first records compared with
// them, and the checker run on the image or on a copy with the mirror set
// right.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ntfs_image.h"

namespace quarn::ntfs_image {
namespace {

// Where the boot sector puts the MFT, its mirror and the mirror's bytes.
struct MirrorPlace {
  uint64_t mft = 0, mirror = 0, bytes = 0;
};

bool ReadMirrorPlace(std::fstream& file, MirrorPlace* place) {
  uint8_t boot[512] = {};
  if (!file.seekg(0) || !file.read(reinterpret_cast<char*>(boot), sizeof boot)) return false;
  if (std::memcmp(boot + 3, "NTFS    ", 8) != 0) return false;
  uint16_t bytesPerSector = 0;
  uint64_t mftLcn = 0, mirrorLcn = 0;
  std::memcpy(&bytesPerSector, boot + 0x0B, 2);
  std::memcpy(&mftLcn, boot + 0x30, 8);
  std::memcpy(&mirrorLcn, boot + 0x38, 8);
  const uint8_t sectorsPerCluster = boot[0x0D];
  const uint64_t cluster = static_cast<uint64_t>(bytesPerSector) *
                           (sectorsPerCluster > 128 ? 1u << (256 - sectorsPerCluster) : sectorsPerCluster);
  const int8_t perRecord = static_cast<int8_t>(boot[0x40]);
  const uint64_t record = perRecord < 0 ? uint64_t{1} << -perRecord : perRecord * cluster;
  if (cluster == 0 || record == 0) return false;
  // The mirror holds the first four records, in at least one cluster.
  *place = MirrorPlace{mftLcn * cluster, mirrorLcn * cluster, std::max(4 * record, cluster)};
  return true;
}

}  // namespace

bool CheckVolumeAsLeft(const std::string& image, VolumeCheck* check, bool* mirrorApart,
                       std::string* error) {
  *mirrorApart = false;
  std::vector<char> mft, mirror;
  {
    std::fstream file(image, std::ios::in | std::ios::binary);
    MirrorPlace place;
    if (file && ReadMirrorPlace(file, &place)) {
      mft.resize(place.bytes);
      mirror.resize(place.bytes);
      if (!file.seekg(static_cast<std::streamoff>(place.mft)) || !file.read(mft.data(), mft.size()) ||
          !file.seekg(static_cast<std::streamoff>(place.mirror)) ||
          !file.read(mirror.data(), mirror.size())) {
        mft.clear();
        mirror.clear();
      }
      *mirrorApart = mft != mirror;
      if (*mirrorApart) {
        const std::string copy = image + ".mirror-set";
        std::error_code ec;
        std::filesystem::copy_file(image, copy, std::filesystem::copy_options::overwrite_existing, ec);
        std::fstream fixed(copy, std::ios::in | std::ios::out | std::ios::binary);
        const bool written = !ec && fixed && fixed.seekp(static_cast<std::streamoff>(place.mirror)) &&
                             fixed.write(mft.data(), mft.size()) && fixed.flush();
        fixed.close();
        const bool ok = written && CheckVolume(copy, CheckOptions{}, check, error);
        if (!written) *error = "cannot set the mirror right in a copy of " + image;
        std::filesystem::remove(copy, ec);
        return ok;
      }
    }
  }
  return CheckVolume(image, CheckOptions{}, check, error);
}

}  // namespace quarn::ntfs_image
