/*
 * Takes the volume's sector, cluster and record sizes out of an NTFS boot sector and keeps one
 * geometry for the whole module, which ActiveNtfsGeometry hands out by pointer. ReadNtfsGeometry
 * writes only when every figure passes, so a refused sector leaves the geometry as it was.
 */
#include "ntfs_geometry.h"

#include <cstring>

#include "mft_reader.h"
#include "ntfs_layout.h"

namespace boot = ntfs_layout::boot;

namespace {

NtfsGeometry g_geometry{};

bool PowerOfTwo(ULONGLONG value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

NtfsGeometry* ActiveNtfsGeometry() { return &g_geometry; }

// Every figure later divides or multiplies offsets, so a boot sector with a
// zero, odd-sized or absurd figure is refused as a whole.
INT32 ReadNtfsGeometry(const BYTE* bootSector, SIZE_T size, NtfsGeometry* geometry) {
  if (bootSector == nullptr || geometry == nullptr || size < boot::kSize) return 0;
  if (std::memcmp(bootSector + boot::kOemId, boot::kOemText, 8) != 0) return 0;
  ntfs_layout::ByteSpan span{bootSector, size};
  WORD bytesPerSector = 0;
  BYTE sectorsField = 0;
  BYTE recordField = 0;
  span.U16(boot::kBytesPerSector, &bytesPerSector);
  span.U8(boot::kSectorsPerCluster, &sectorsField);
  span.U8(boot::kClustersPerRecord, &recordField);
  if (!PowerOfTwo(bytesPerSector) || bytesPerSector < 256 || bytesPerSector > 4096) return 0;
  ULONGLONG sectorsPerCluster = 0;
  // Above 0x80 the byte is a shift: 0xF4 gives 256 - 244 = 12, so 4096 sectors. A shift past 12
  // leaves 0, which is refused.
  if (sectorsField <= 0x80) {
    sectorsPerCluster = sectorsField;
  } else if (256 - sectorsField <= 12) {
    sectorsPerCluster = 1ULL << (256 - sectorsField);
  }
  if (!PowerOfTwo(sectorsPerCluster)) return 0;
  const ULONGLONG bytesPerCluster = bytesPerSector * sectorsPerCluster;
  if (bytesPerCluster > (2ULL << 20)) return 0;
  const int recordValue = static_cast<signed char>(recordField);
  ULONGLONG recordSize = 0;
  // The byte is signed: 0xF6 is -10, so 1024-byte records, and 1 with 4096-byte clusters gives
  // 4096. Zero stays 0 and is refused.
  if (recordValue > 0) {
    recordSize = static_cast<ULONGLONG>(recordValue) * bytesPerCluster;
  } else if (recordValue < 0 && -recordValue <= 16) {
    recordSize = 1ULL << -recordValue;
  }
  if (!PowerOfTwo(recordSize) || recordSize < 512 || recordSize > 65536) return 0;
  geometry->bytesPerSector = bytesPerSector;
  geometry->bytesPerCluster = bytesPerCluster;
  geometry->recordSize = recordSize;
  return 1;
}
