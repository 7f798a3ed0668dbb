#include "volume_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "child_process.h"
#include "prng.h"

namespace quarn::ntfs_image {
namespace {

constexpr size_t kSector = 512;
constexpr size_t kSerialOffset = 0x48;
constexpr size_t kChecksumOffset = 0x50;
constexpr size_t kSectorsOffset = 0x28;

uint64_t LoadLe64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void StoreLe64(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Puts the serial number into one boot sector; a non-zero checksum (mkntfs
// writes 0) is recomputed over the bytes before it.
void PatchBootSector(unsigned char* sector, uint64_t serial) {
  StoreLe64(sector + kSerialOffset, serial);
  uint32_t stored = 0;
  std::memcpy(&stored, sector + kChecksumOffset, 4);
  if (stored == 0) return;
  uint32_t sum = 0;
  for (size_t i = 0; i < kChecksumOffset; i += 4) {
    uint32_t word = 0;
    std::memcpy(&word, sector + i, 4);
    sum += word;
  }
  std::memcpy(sector + kChecksumOffset, &sum, 4);
}

// Writes the serial into the boot sector and its copy in the volume's last
// sector (the one behind the sectors the boot sector counts).
bool PatchSerial(const std::string& image, uint64_t serial, std::string* error) {
  int fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    *error = "serial number: cannot open " + image + ": " + std::strerror(errno);
    return false;
  }
  unsigned char sector[kSector];
  bool ok = pread(fd, sector, kSector, 0) == static_cast<ssize_t>(kSector) &&
            std::memcmp(sector + 3, "NTFS    ", 8) == 0;
  uint64_t backupOffset = ok ? LoadLe64(sector + kSectorsOffset) * kSector : 0;
  if (ok) {
    PatchBootSector(sector, serial);
    ok = pwrite(fd, sector, kSector, 0) == static_cast<ssize_t>(kSector);
  }
  unsigned char backup[kSector];
  if (ok && pread(fd, backup, kSector, static_cast<off_t>(backupOffset)) == static_cast<ssize_t>(kSector) &&
      std::memcmp(backup + 3, "NTFS    ", 8) == 0) {
    PatchBootSector(backup, serial);
    ok = pwrite(fd, backup, kSector, static_cast<off_t>(backupOffset)) == static_cast<ssize_t>(kSector);
  }
  if (close(fd) != 0) ok = false;
  if (!ok) *error = "serial number: the boot sectors of " + image + " cannot be rewritten";
  return ok;
}

}  // namespace

bool FormatImage(const std::string& image, const ImageShape& shape, uint64_t seed,
                 uint64_t* serial, std::string* error) {
  if (shape.sizeBytes < (8ull << 20)) {
    *error = "format: a volume needs at least 8 MiB";
    return false;
  }
  int fd = open(image.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(shape.sizeBytes)) != 0) {
    *error = "format: cannot create " + image + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  // -T fixes every time mkntfs writes (and its random numbers) so that the
  // same options give the same bytes.
  ChildResult made = RunChild({"mkntfs", "-F", "-q", "-f", "-T", "-s", "512", "-c",
                               std::to_string(shape.clusterSize), "-L", shape.label, image});
  if (!made.started || made.exitCode != 0) {
    *error = "format: mkntfs failed on " + image + ": " + made.output;
    return false;
  }
  *serial = MixSeed(seed ^ 0x51A8D0C7E3F2B46Dull);
  return PatchSerial(image, *serial, error);
}

}  // namespace quarn::ntfs_image
