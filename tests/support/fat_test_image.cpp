/*
 * Builds fragmented FAT images through a cache and reads them back, both with mtools and fsck.fat
 * and with a parser of its own. ReadIndependently decodes the boot sector, loads every FAT entry
 * into a table, then has Reader walk the directories from the root, filling a map from backslash
 * paths to each file's cluster chain. SetFatEntry rewrites chosen entries in either FAT copy so a
 * test can damage an image, and EndOfChain gives the marker to write. ReadAllFiles and FsckClean
 * check results with the outside tools.
 */
#include "fat_test_image.h"

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "command_run.h"
#include "fat_image.h"
#include "temp_dir.h"
#include "volume_cache.h"
#include "volume_fixture.h"

namespace quarn_fat_test {

namespace fs = std::filesystem;

namespace {

// Copies width bytes into the low end of a zeroed word, which is the little-endian value on a
// little-endian host; width must be at most 4.
uint32_t Load(const std::string& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, width);
  return value;
}

// Holds the image bytes and the view it fills; data_offset must be set before any cluster is read.
struct Reader {
  const std::string& image;
  IndependentView* view;
  uint64_t root_offset = 0;
  uint32_t root_entries = 0;
  uint32_t root_cluster = 0;
  uint64_t data_offset = 0;

  uint64_t ClusterAt(uint32_t cluster) const {
    // Cluster 2 is the first data cluster: with data at 0x8000 and 4096-byte clusters, cluster 5
    // starts at 0x8000 + 3 * 4096 = 0xB000.
    return data_offset + uint64_t{cluster - 2} * view->bytes_per_cluster;
  }
  std::vector<uint32_t> ChainOf(uint32_t first) const {
    std::vector<uint32_t> chain;
    // Any value at or above the type's end range ends the chain, and so does a value below 2; the
    // size bound stops a looping chain after cluster_count + 1 clusters.
    const uint32_t end = view->fat_bits == 12 ? 0xFF8 : view->fat_bits == 16 ? 0xFFF8 : 0x0FFFFFF8;
    for (uint32_t c = first; c >= 2 && c < end && chain.size() <= view->cluster_count;
         c = view->entries[c]) {
      chain.push_back(c);
    }
    return chain;
  }
  void Walk(const std::string& bytes, const std::string& path) {
    std::u16string long_name;
    // Entries are 32 bytes: a first byte of 0 ends the directory, and 0xE5 marks a deleted entry,
    // which also drops long-name pieces gathered before it.
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
      const auto first = static_cast<uint8_t>(bytes[at]);
      if (first == 0) return;
      if (first == 0xE5) {
        long_name.clear();
        continue;
      }
      const auto attributes = static_cast<uint8_t>(bytes[at + 11]);
      // Attribute 0x0F marks a long-name entry whose 13 UTF-16 units sit at these offsets, ending
      // at a 0 or 0xFFFF unit; pieces are stored last piece first, so each one is prepended.
      if (attributes == 0x0F) {
        std::u16string piece;
        for (size_t o : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
          char16_t unit = static_cast<char16_t>(Load(bytes, at + o, 2));
          if (unit == 0 || unit == 0xFFFF) break;
          piece.push_back(unit);
        }
        long_name = piece + long_name;
        continue;
      }
      // Volume labels and the dot entries are skipped; without the dot check Walk would recurse
      // into the folder itself and its parent.
      if ((attributes & 0x08) != 0 || first == '.') {
        long_name.clear();
        continue;
      }
      std::string name;
      if (!long_name.empty()) {
        for (char16_t unit : long_name) name.push_back(static_cast<char>(unit));  // ASCII names only
      } else {
        std::string base = bytes.substr(at, 8), extension = bytes.substr(at + 8, 3);
        while (!base.empty() && base.back() == ' ') base.pop_back();
        while (!extension.empty() && extension.back() == ' ') extension.pop_back();
        // Bits 0x08 and 0x10 of byte 12 lower-case the base name and the extension: "README  TXT"
        // with 0x10 set reads as README.txt.
        const auto case_flags = static_cast<uint8_t>(bytes[at + 12]);
        for (char& c : base) c = (case_flags & 0x08) ? static_cast<char>(std::tolower(c)) : c;
        for (char& c : extension) c = (case_flags & 0x10) ? static_cast<char>(std::tolower(c)) : c;
        name = extension.empty() ? base : base + "." + extension;
      }
      long_name.clear();
      ChainEntry entry;
      entry.directory = (attributes & 0x10) != 0;
      entry.size = Load(bytes, at + 28, 4);
      uint32_t cluster = Load(bytes, at + 26, 2);
      // FAT32 keeps the high 16 bits of the first cluster at offset 20; FAT12 and FAT16 have only
      // the low word at 26.
      if (view->fat_bits == 32) cluster |= Load(bytes, at + 20, 2) << 16;
      // A first cluster of 0, as an empty file has, leaves the chain empty.
      if (cluster != 0) entry.clusters = ChainOf(cluster);
      // Keys start with a backslash: FOO.TXT in the root becomes \FOO.TXT, and a file in DIR
      // becomes \DIR\FILE.
      const std::string child = path + "\\" + name;
      view->files[child] = entry;
      // A subfolder's bytes come from its chain's clusters and are walked depth first.
      if (entry.directory) Walk(FolderBytes(entry.clusters), child);
    }
  }
  std::string FolderBytes(const std::vector<uint32_t>& chain) const {
    std::string bytes;
    for (uint32_t c : chain) bytes += image.substr(ClusterAt(c), view->bytes_per_cluster);
    return bytes;
  }
};


}  // namespace

int Shell(const std::string& command) {
  // MTOOLS_SKIP_CHECK turns off mtools' sanity checks on the image; all output is discarded, so
  // only the exit code comes back.
  const std::string line = "MTOOLS_SKIP_CHECK=1 " + command + " >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MakeFragmentedImage(const fs::path& path, int fat_bits, uint32_t seed) {
  // Made once per run and copied: a few hundred mtools runs each.
  const auto build = [&](const std::string& made, std::string* error) {
    quarn::fat_image::FatSummary summary;
    return quarn::fat_image::BuildFatVolume(made, fat_bits, seed, &summary, error);
  };
  // The key names the FAT width and the seed, so each pair is built once and later calls copy the
  // cached image to path.
  const std::string key = "fat" + std::to_string(fat_bits) + "-seed" + std::to_string(seed);
  std::string error;
  if (!quarn::volume_cache::CopyOfBuiltVolume(quarn_test::VolumeCacheFolder(), key, build, path, &error))
    ADD_FAILURE() << "building the FAT" << fat_bits << " image: " << error;
}

std::map<std::string, std::string> ReadAllFiles(const fs::path& image) {
  quarn_test::TempDir out("quarn-fat-read");
  // -s copies recursively and -n skips overwrite prompts; paths relative to the scratch folder
  // become keys such as /DIR/FILE.TXT.
  Shell("mcopy -s -n -i " + quarn_test::ShellQuoted(image.string()) + " ::/ " + quarn_test::ShellQuoted(out.path().string()));
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(out.path())) {
    if (!item.is_regular_file()) continue;
    files["/" + fs::relative(item.path(), out.path()).string()] = FileBytes(item.path());
  }
  return files;
}

bool FsckClean(const fs::path& image, std::string* report) {
  // fsck.fat -n only checks and never repairs; exit 0 means it found no errors, and the report
  // keeps its output either way.
  const quarn_test::CommandOutcome run =
      quarn_test::RunCommandLine("fsck.fat -n " + quarn_test::ShellQuoted(image.string()));
  *report = run.output;
  return run.exit_code == 0;
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

IndependentView ReadIndependently(const fs::path& image_path) {
  const std::string image = FileBytes(image_path);
  IndependentView view;
  // Boot sector fields: bytes per sector at 11, sectors per cluster at 13, reserved sectors at 14,
  // FAT count at 16, root entries at 17.
  const uint32_t sector = Load(image, 11, 2), per_cluster = Load(image, 13, 1);
  const uint32_t reserved = Load(image, 14, 2), fats = Load(image, 16, 1);
  const uint32_t root_entries = Load(image, 17, 2);
  // The 16-bit total and FAT-size fields are zero on large or FAT32 volumes, which use the 32-bit
  // fields at 32 and 36 instead.
  const uint32_t total = Load(image, 19, 2) != 0 ? Load(image, 19, 2) : Load(image, 32, 4);
  const uint32_t fat_sectors = Load(image, 22, 2) != 0 ? Load(image, 22, 2) : Load(image, 36, 4);
  // Rounded up: 512 root entries of 32 bytes in 512-byte sectors take 32 sectors; FAT32 has 0 root
  // entries and so 0 sectors.
  const uint32_t root_sectors = (root_entries * 32 + sector - 1) / sector;
  const uint32_t first_data = reserved + fats * fat_sectors + root_sectors;
  view.cluster_count = (total - first_data) / per_cluster;
  view.bytes_per_cluster = sector * per_cluster;
  // The type follows from the cluster count alone: 4084 clusters is FAT12 and 4085 is FAT16.
  view.fat_bits = view.cluster_count < 4085 ? 12 : view.cluster_count < 65525 ? 16 : 32;
  view.fat_offset = uint64_t{reserved} * sector;
  view.fat_bytes = uint64_t{fat_sectors} * sector;
  // Two extra slots, since entries 0 and 1 are reserved and cluster numbers start at 2.
  view.entries.resize(view.cluster_count + 2);
  for (uint32_t c = 0; c < view.cluster_count + 2; ++c) {
    if (view.fat_bits == 12) {
      // FAT12 entries take 1.5 bytes, so entry c starts at byte c + c / 2: entry 3 reads bytes 4
      // and 5 and keeps the high 12 bits, while an even entry keeps the low 12.
      const uint32_t pair = Load(image, view.fat_offset + c + c / 2, 2);
      view.entries[c] = (c & 1) ? pair >> 4 : pair & 0xFFF;
    } else if (view.fat_bits == 16) {
      view.entries[c] = Load(image, view.fat_offset + c * 2, 2);
    } else {
      view.entries[c] = Load(image, view.fat_offset + c * 4, 4) & 0x0FFFFFFF;
    }
  }
  Reader reader{image, &view};
  reader.data_offset = uint64_t{first_data} * sector;
  if (view.fat_bits == 32) {
    // FAT32's root is a chain starting at the cluster stored at offset 44; FAT12 and FAT16 keep a
    // fixed root region right after the FATs.
    reader.Walk(reader.FolderBytes(reader.ChainOf(Load(image, 44, 4))), "");
  } else {
    const uint64_t root = view.fat_offset + uint64_t{fats} * fat_sectors * sector;
    reader.Walk(image.substr(root, root_entries * 32), "");
  }
  return view;
}

void SetFatEntry(const fs::path& image, const IndependentView& view, uint32_t cluster,
                 uint32_t value, bool first, bool second) {
  ASSERT_NE(view.fat_bits, 12u) << "FAT12 entries share bytes; not written here";
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(file.is_open()) << image;
  const uint32_t width = view.fat_bits / 8;
  // Each of the first two FAT copies is written only when its flag is set, so a test can make the
  // copies disagree.
  for (uint32_t copy = 0; copy < 2; ++copy) {
    if ((copy == 0 && !first) || (copy == 1 && !second)) continue;
    const auto at = static_cast<std::streamoff>(view.fat_offset + copy * view.fat_bytes +
                                                uint64_t{cluster} * width);
    uint32_t entry = 0;
    file.seekg(at);
    // The old entry is read so FAT32's top bits can be kept; a FAT16 entry is overwritten whole.
    file.read(reinterpret_cast<char*>(&entry), width);
    // A FAT32 entry's top four bits are not the cluster's: they stay.
    entry = width == 2 ? value & 0xFFFF : (entry & 0xF0000000u) | (value & 0x0FFFFFFFu);
    file.seekp(at);
    file.write(reinterpret_cast<const char*>(&entry), width);
  }
  ASSERT_TRUE(file.good()) << image;
}

uint32_t EndOfChain(const IndependentView& view) {
  // The highest end marker of each type; ChainOf treats any value from 0xFF8, 0xFFF8 or 0x0FFFFFF8
  // up as an end.
  return view.fat_bits == 12 ? 0xFFF : view.fat_bits == 16 ? 0xFFFF : 0x0FFFFFFF;
}

}  // namespace quarn_fat_test
