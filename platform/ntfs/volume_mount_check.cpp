/*
 * Decides whether an image file or block device is already mounted by reading /proc/self/mounts
 * line by line. Each mount's source is unescaped and skipped unless it is an absolute path, then
 * matched three ways in turn: its canonical path equals the given one, the file behind it (when it
 * is a loop device) resolves to the given one, or both are block devices with the same device
 * number. The first match ends the scan and reports that mount's unescaped target.
 */
#include "ntfs/volume_mount_check.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quarn::ntfs {

namespace {

// /proc/self/mounts writes blanks and backslashes in names as \ooo.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The test needs three more characters after the backslash, so a backslash among the last
    // three is copied unchanged; "\040" becomes a blank, since 0*64 + 4*8 + 0 = 32.
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (size_t k = 1; k <= 3; ++k) {
        char c = field[i + k];
        if (c < '0' || c > '7') octal = false;
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::string Canonical(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::canonical(path, ec);
  // A path that cannot be resolved gives an empty string, so it matches no non-empty
  // canonical_path.
  return ec ? std::string() : p.string();
}

// The file behind a loop device, or "" when it is none.
std::string LoopBackingFile(const std::string& device) {
  std::string name = std::filesystem::path(device).filename().string();
  // rfind from position 0 is a prefix test: only names beginning with "loop" are looked up under
  // /sys/block.
  if (name.rfind("loop", 0) != 0) return {};
  std::ifstream in("/sys/block/" + name + "/loop/backing_file");
  std::string backing;
  std::getline(in, backing);
  return backing;
}

}  // namespace

bool IsMountedByLinux(const std::string& canonical_path, std::string* where) {
  struct stat own {};
  // Computed once before the scan; the device-number comparison is tried only when the given path
  // is itself a block device.
  bool own_is_block = stat(canonical_path.c_str(), &own) == 0 && S_ISBLK(own.st_mode);
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string source, target;
    if (!(fields >> source >> target)) continue;
    source = Unescape(source);
    // Sources such as "proc" or "tmpfs" name no file and are passed over.
    if (source.empty() || source[0] != '/') continue;
    bool same = Canonical(source) == canonical_path;
    if (!same) {
      std::string backing = LoopBackingFile(source);
      same = !backing.empty() && Canonical(backing) == canonical_path;
    }
    if (!same && own_is_block) {
      struct stat other {};
      same = stat(source.c_str(), &other) == 0 && S_ISBLK(other.st_mode) &&
             other.st_rdev == own.st_rdev;
    }
    if (same) {
      *where = Unescape(target);
      return true;
    }
  }
  return false;
}

}  // namespace quarn::ntfs
