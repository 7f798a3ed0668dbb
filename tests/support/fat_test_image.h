// FAT test volumes made and judged by the independent tools of dosfstools
// and mtools: the FAT builder (tools/fat_image, what qmachine mkvol --fat
// makes) formats and fills them, fragmented on purpose; mcopy reads every
// file back, fsck.fat -n judges the volume. A small reader of its own (not
// the platform's) gives each file's cluster chain.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quarn_fat_test {

// Runs a shell command line; its exit status (-1 when it did not exit).
int Shell(const std::string& command);

// Makes a fragmented FAT12, FAT16 or FAT32 image at path (fat_image.h):
// small files in the root, a folder with long names whose own chain is
// fragmented, large files in pieces. Seeded: the same each time.
void MakeFragmentedImage(const std::filesystem::path& path, int fat_bits, uint32_t seed);

// Every file's content by its path ("/Some Folder/A long name.bin"), read
// with mcopy.
std::map<std::string, std::string> ReadAllFiles(const std::filesystem::path& image);

// What fsck.fat -n says and whether it found the volume clean (exit 0).
bool FsckClean(const std::filesystem::path& image, std::string* report);

// The whole content of a file.
std::string FileBytes(const std::filesystem::path& path);

// One entry as the test's own reader finds it.
struct ChainEntry {
  bool directory = false;
  uint64_t size = 0;
  std::vector<uint32_t> clusters;  // cluster numbers (2 and up) in chain order
};

// Geometry and chains of a FAT12/16/32 image, read independently.
struct IndependentView {
  uint32_t cluster_count = 0;
  uint32_t bytes_per_cluster = 0;
  uint64_t fat_offset = 0;         // of FAT 1
  uint64_t fat_bytes = 0;          // of one FAT
  uint32_t fat_bits = 0;
  std::vector<uint32_t> entries;   // FAT 1, per cluster number
  std::map<std::string, ChainEntry> files;  // by path ("\Some Folder\x.bin"), folders too
};
IndependentView ReadIndependently(const std::filesystem::path& image);

// Writes a FAT16 or FAT32 image's entry of a cluster into FAT copy 1, copy 2
// or both, damaging the volume on purpose (a FAT32 entry keeps its top four
// bits).
void SetFatEntry(const std::filesystem::path& image, const IndependentView& view,
                 uint32_t cluster, uint32_t value, bool first, bool second);

// The end-of-chain mark of the view's FAT type.
uint32_t EndOfChain(const IndependentView& view);

}  // namespace quarn_fat_test
