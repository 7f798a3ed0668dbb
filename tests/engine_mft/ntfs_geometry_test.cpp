// The volume geometry from a boot sector: record sizes of both encodings,
// and boot sectors with figures that would divide by zero or overflow
// refused as a whole.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mft_reader.h"
#include "ntfs_geometry.h"

namespace {

// Lays out a 512-byte sector with the OEM name at 3, bytes per sector at 11, sectors per cluster
// at 13 and the record-size field at 0x40, every other byte zero.
std::vector<BYTE> Boot(WORD bytesPerSector, BYTE sectorsPerCluster, BYTE recordField) {
  std::vector<BYTE> b(512, 0);
  std::memcpy(&b[3], "NTFS    ", 8);
  std::memcpy(&b[11], &bytesPerSector, 2);
  b[13] = sectorsPerCluster;
  b[0x40] = recordField;
  return b;
}

TEST(ReadNtfsGeometry, TakesTheFiguresOfSoundBootSectors) {
  struct Case {
    WORD sector;
    BYTE sectorsPerCluster;
    BYTE recordField;
    ULONGLONG cluster, record;
  };
  // Fields below 0x80 count clusters, for example 2 × 4096 = 8192, while higher ones are negative
  // powers of two: 0xF6 is −10, giving 2^10 = 1024. The same holds for sectors per cluster: 0xF8
  // is −8, so 256 × 512 = 128 KiB.
  for (const Case& c : {Case{512, 8, 0xF6, 4096, 1024}, Case{512, 8, 2, 4096, 8192},
                        Case{4096, 1, 0xF6, 4096, 1024}, Case{512, 1, 2, 512, 1024},
                        Case{512, 128, 0xF6, 65536, 1024}, Case{512, 0xF8, 0xF6, 128 << 10, 1024},
                        Case{4096, 16, 0xF4, 65536, 4096}}) {
    NtfsGeometry g{};
    ASSERT_EQ(ReadNtfsGeometry(Boot(c.sector, c.sectorsPerCluster, c.recordField).data(), 512, &g), 1)
        << c.sector << " " << int(c.sectorsPerCluster) << " " << int(c.recordField);
    EXPECT_EQ(g.bytesPerSector, c.sector);
    EXPECT_EQ(g.bytesPerCluster, c.cluster);
    EXPECT_EQ(g.recordSize, c.record);
  }
}

TEST(ReadNtfsGeometry, RefusesDamagedBootSectors) {
  struct Case {
    const char* what;
    std::vector<BYTE> boot;
  };
  // Each case breaks one figure only, for example 0xF4 sectors per cluster gives 2^12 × 4096 = 16
  // MiB clusters.
  std::vector<Case> cases = {
      {"zero bytes per sector", Boot(0, 8, 0xF6)},
      {"odd sector size", Boot(520, 8, 0xF6)},
      {"sector size past 4096", Boot(8192, 1, 0xF6)},
      {"zero sectors per cluster", Boot(512, 0, 0xF6)},
      {"three sectors per cluster", Boot(512, 3, 0xF6)},
      {"cluster past 2 MiB", Boot(4096, 0xF4, 0xF6)},
      {"zero record field", Boot(512, 8, 0)},
      {"record of three clusters", Boot(512, 8, 3)},
      {"record of 2 bytes", Boot(512, 8, 0xFF)},
      {"record of 2^31 bytes", Boot(512, 8, 0xE1)},
      {"record past 64 KiB", Boot(4096, 16, 2)},
  };
  std::vector<BYTE> notNtfs = Boot(512, 8, 0xF6);
  std::memcpy(&notNtfs[3], "MSDOS5.0", 8);
  cases.push_back({"another file system", notNtfs});
  for (const Case& c : cases) {
    // Filled with nonzero figures so the check below can show that a refused sector leaves the
    // output as it was.
    NtfsGeometry g{1, 2, 3, 4, nullptr};
    EXPECT_EQ(ReadNtfsGeometry(c.boot.data(), c.boot.size(), &g), 0) << c.what;
    EXPECT_EQ(g.bytesPerSector, 1u) << c.what;  // untouched
  }
  NtfsGeometry g{};
  // A buffer shorter than one 512-byte sector is refused, as is a null one.
  EXPECT_EQ(ReadNtfsGeometry(Boot(512, 8, 0xF6).data(), 100, &g), 0);
  EXPECT_EQ(ReadNtfsGeometry(nullptr, 512, &g), 0);
}

}  // namespace
