/*
 * Builds a deliberately fragmented FAT test volume. BuildFatVolume formats the image with
 * mkfs.fat, then Fill copies in seeded files with mcopy, deletes every other small file and some
 * one-cluster fillers to leave gaps, and finally writes large files that must fall into those
 * gaps. On FAT32, RewindNextFree first points the allocator hint back at the start of the data
 * area. LocalFiles rewrites one scratch file for each copy from a single Prng, so the order of
 * Next and Write calls fixes every size, content and place. The summary is then read from the boot
 * sector and from mshowfat output.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fat_image.h"
#include "fat_tools.h"
#include "prng.h"

namespace quarn::fat_image {

namespace fs = std::filesystem;

namespace {

// How each FAT type is formatted: its image size and sectors per cluster
// (512-byte sectors), chosen so that mkfs.fat's cluster count falls in the
// type's range.
struct Format {
  int fatBits;
  uint64_t kilobytes;
  uint32_t sectorsPerCluster;
};
// Sizes are in KiB, as mkfs.fat -C takes them: FAT12 gets 2048 KiB with one 512-byte sector per
// cluster, FAT16 8192 KiB with two.
constexpr Format kFormats[] = {{12, 2048, 1}, {16, 8192, 2}, {32, 40960, 1}};

// Returns a pointer into the static kFormats table, or null for any other width, which is what
// IsFatBits tests.
const Format* FormatOf(int fatBits) {
  for (const Format& format : kFormats) {
    if (format.fatBits == fatBits) return &format;
  }
  return nullptr;
}

// Writes the local files the builder copies in; each gets one fixed time,
// which mcopy -m keeps, so that the directory entries follow from the seed.
class LocalFiles {
 public:
  // Every Write goes to the same file "piece" in the scratch folder, so each file has to be copied
  // onto the image before the next Write.
  LocalFiles(const fs::path& folder, uint64_t seed) : file_(folder / "piece"), random_(seed) {}
  uint64_t Next() { return random_.Next(); }
  // On a write failure *error is set but the path is still returned, so the caller's Put still
  // runs.
  const fs::path& Write(size_t bytes, std::string* error) {
    std::string data(bytes, '\0');
    // Each byte takes one draw, so a file's length also moves the sequence that later sizes are
    // drawn from.
    for (char& c : data) c = static_cast<char>(random_.Next() & 0xFF);
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) *error = "cannot write " + file_.string();
    std::error_code code;
    // An error from setting the time is ignored.
    fs::last_write_time(file_, fs::file_time_type::clock::from_sys(kFixedTime), code);
    return file_;
  }

 private:
  static constexpr std::chrono::sys_seconds kFixedTime{std::chrono::seconds(1577880000)};
  fs::path file_;
  ntfs_image::Prng random_;
};

bool Put(const std::string& image, const fs::path& local, const std::string& target,
         std::string* error) {
  const ntfs_image::ChildResult result =
      RunMtools("mcopy", image, {"-o", "-m", local.string(), OnImage(target)});
  if (result.exitCode != 0) *error = Failure("mcopy to " + target, result);
  return result.exitCode == 0;
}

bool Remove(const std::string& image, const std::string& target, std::string* error) {
  const ntfs_image::ChildResult result = RunMtools("mdel", image, {OnImage(target)});
  if (result.exitCode != 0) *error = Failure("mdel of " + target, result);
  return result.exitCode == 0;
}

// mtools takes the FAT32 FSInfo sector's next-free hint as where to look for
// room; pointed back at the data's start, the large files go into the gaps.
bool RewindNextFree(const std::string& image, std::string* error) {
  // The FSInfo sector number is the 16-bit field at offset 48 of the boot sector and the sector
  // size sits at offset 11; the next-free field is at byte 492 of the FSInfo sector. With FSInfo
  // at sector 1 and 512-byte sectors, 2 is written at byte 1004, and 2 is the first data cluster.
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  uint8_t boot[512] = {};
  file.read(reinterpret_cast<char*>(boot), sizeof boot);
  uint16_t fsInfo = 0, sector = 0;
  std::memcpy(&fsInfo, boot + 48, 2);
  std::memcpy(&sector, boot + 11, 2);
  const uint32_t nextFree = 2;
  file.seekp(static_cast<std::streamoff>(uint64_t{fsInfo} * sector + 492));
  file.write(reinterpret_cast<const char*>(&nextFree), sizeof nextFree);
  if (!file) *error = "cannot set the FSInfo hint of " + image;
  return static_cast<bool>(file);
}

// What mshowfat tells of every entry of a folder: counts of files, folders
// and those in more than one piece ("::/x.bin <2-6> <12-15>").
bool CountChains(const std::string& image, const std::string& folder, FatSummary* summary,
                 std::string* error) {
  const ntfs_image::ChildResult result = RunMtools("mshowfat", image, {OnImage(folder + "/*")});
  if (result.exitCode != 0) {
    *error = Failure("mshowfat of " + folder, result);
    return false;
  }
  size_t start = 0;
  // Only lines that end in a newline are parsed.
  for (size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = result.output.substr(start, end - start);
    const size_t pieces = line.find(" <");
    if (pieces == std::string::npos) continue;  // ".." and empty files
    const std::string name = line.substr(0, pieces);
    // The "." and ".." entries of a subfolder are skipped so they are not counted as files.
    if (name.size() >= 2 && (name.ends_with("/.") || name.ends_with("/.."))) continue;
    size_t groups = 0;
    // Each "<a-b>" group is one contiguous run of the chain; "::/x.bin <2-6> <12-15>" has 2 groups
    // and so counts as fragmented.
    for (size_t at = pieces; (at = line.find('<', at)) != std::string::npos; ++at) ++groups;
    // The bool adds 1 only when the chain has more than one run.
    summary->fragmentedFiles += groups > 1;
    ++summary->files;
  }
  return true;
}

bool Fill(const std::string& image, const Format& format, LocalFiles* local, std::string* error) {
  // The cluster size in bytes, for example 1024 for FAT16's two sectors per cluster.
  const size_t cluster = 512u * format.sectorsPerCluster;
  // The first data cluster holds a file that stays: a file at LCN 0 counts
  // as having no clusters to the engine, and the gaps behind it are to fill.
  if (!Put(image, local->Write(cluster, error), "/keep_first.bin", error)) return false;
  for (int i = 0; i < 40; ++i) {
    // The size is one to three clusters less 0 to 99 bytes; with 512-byte clusters it lies between
    // 413 and 1536 bytes, using two draws.
    const size_t bytes = cluster * (1 + local->Next() % 3) - local->Next() % 100;
    if (!Put(image, local->Write(bytes, error), "/small_" + std::to_string(i) + ".bin", error))
      return false;
  }
  const ntfs_image::ChildResult made = RunMtools("mmd", image, {OnImage("/Deep Folder")});
  if (made.exitCode != 0) {
    *error = Failure("mmd", made);
    return false;
  }
  // A one-cluster filler is copied after every fourth long-name file, so when the folder's
  // directory grows it gets its next cluster behind a filler, and its chain ends up in pieces.
  for (int i = 0; i < 60; ++i) {
    const size_t bytes = 150 + local->Next() % 400;
    const std::string name = "/Deep Folder/A long file name number " + std::to_string(i) + ".txt";
    if (!Put(image, local->Write(bytes, error), name, error)) return false;
    if (i % 4 == 0 &&
        !Put(image, local->Write(cluster, error), "/fill_" + std::to_string(i) + ".bin", error))
      return false;
  }
  // Deletes small_0, small_2, ... small_38: twenty gaps of one to three clusters each.
  for (int i = 0; i < 40; i += 2) {
    if (!Remove(image, "/small_" + std::to_string(i) + ".bin", error)) return false;
  }
  // Removes fill_0, fill_8, ... fill_56 (eight files); each of them exists because fillers were
  // made at every multiple of 4.
  for (int i = 0; i < 60; i += 8) {
    if (!Remove(image, "/fill_" + std::to_string(i) + ".bin", error)) return false;
  }
  if (format.fatBits == 32 && !RewindNextFree(image, error)) return false;
  // 60 clusters plus 123 bytes needs 61 clusters, far more than any single gap, so the file has to
  // spread over several gaps.
  if (!Put(image, local->Write(60 * cluster + 123, error), "/Big File One.dat", error)) return false;
  return Put(image, local->Write(25 * cluster + 7, error), "/Deep Folder/Big nested file.bin",
             error);
}

}  // namespace

bool IsFatBits(int fatBits) { return FormatOf(fatBits) != nullptr; }

bool BuildFatVolume(const std::string& image, int fatBits, uint64_t seed, FatSummary* summary,
                    std::string* error) {
  const Format* format = FormatOf(fatBits);
  if (format == nullptr) {
    *error = "a FAT volume is FAT12, FAT16 or FAT32, not FAT" + std::to_string(fatBits);
    return false;
  }
  std::error_code code;
  // Any existing image is removed first, because mkfs.fat -C creates the file itself; an error
  // here is ignored.
  fs::remove(image, code);
  // The fixed label and volume id, together with --invariant, keep mkfs.fat's output the same on
  // every run; -s sets sectors per cluster and the last argument gives the size in KiB.
  const ntfs_image::ChildResult formatted = ntfs_image::RunChild(
      {"mkfs.fat", "-C", "--invariant", "-F", std::to_string(fatBits), "-s",
       std::to_string(format->sectorsPerCluster), "-n", "QUARNFAT", "-i", "1234ABCD", image,
       std::to_string(format->kilobytes)});
  if (formatted.exitCode != 0) {
    *error = Failure("mkfs.fat", formatted);
    return false;
  }
  char pattern[] = "/tmp/quarn-fat-image-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    *error = "cannot make a scratch folder for the files of " + image;
    return false;
  }
  LocalFiles local(pattern, seed);
  const bool filled = Fill(image, *format, &local, error);
  // The scratch folder is removed whether Fill succeeded or not.
  fs::remove_all(pattern, code);
  if (!filled) return false;

  *summary = FatSummary{};
  summary->fatBits = fatBits;
  summary->clusterSize = 512u * format->sectorsPerCluster;
  uint8_t boot[512] = {};
  // The read is not checked; on failure boot stays all zero.
  std::ifstream(image, std::ios::binary).read(reinterpret_cast<char*>(boot), sizeof boot);
  uint16_t reserved = 0, rootEntries = 0, sectors16 = 0, fatSectors16 = 0;
  uint32_t sectors32 = 0, fatSectors32 = 0;
  std::memcpy(&reserved, boot + 14, 2);
  std::memcpy(&rootEntries, boot + 17, 2);
  std::memcpy(&sectors16, boot + 19, 2);
  std::memcpy(&fatSectors16, boot + 22, 2);
  std::memcpy(&sectors32, boot + 32, 4);
  std::memcpy(&fatSectors32, boot + 36, 4);
  // A zero 16-bit total-sector field means the 32-bit field holds the count; likewise FAT32 stores
  // its FAT size only in the 32-bit field.
  const uint64_t sectors = sectors16 != 0 ? sectors16 : sectors32;
  const uint64_t fatSectors = fatSectors16 != 0 ? fatSectors16 : fatSectors32;
  // The first data sector is the reserved sectors plus the number of FATs (boot[16]) times the FAT
  // size plus the root directory rounded up to whole sectors; 512 root entries take
  // (16384+511)/512 = 32 sectors, and FAT32's 0 entries add none.
  const uint64_t firstData = reserved + boot[16] * fatSectors + (rootEntries * 32u + 511) / 512;
  summary->totalClusters = (sectors - firstData) / format->sectorsPerCluster;
  // Fill only makes files in the root and in /Deep Folder, so these two listings cover every
  // entry.
  if (!CountChains(image, "", summary, error) ||
      !CountChains(image, "/Deep Folder", summary, error)) {
    return false;
  }
  // Fill makes exactly one folder, so the count is set here rather than taken from mshowfat.
  summary->folders = 1;
  summary->files -= summary->folders;  // the folder's own line in the root's listing
  return true;
}

// Every 64-bit field is cast to unsigned long long to match its %llu; the 512-byte buffer holds
// the five lines with room to spare.
std::string FormatFatSummary(const FatSummary& s) {
  char text[512];
  std::snprintf(text, sizeof text,
                "file system       FAT%d\n"
                "clusters          %llu of %u bytes\n"
                "files             %llu\n"
                "folders           %llu\n"
                "fragmented        %llu (files and folders in more than one piece)\n",
                s.fatBits, static_cast<unsigned long long>(s.totalClusters), s.clusterSize,
                static_cast<unsigned long long>(s.files), static_cast<unsigned long long>(s.folders),
                static_cast<unsigned long long>(s.fragmentedFiles));
  return text;
}

}  // namespace quarn::fat_image
