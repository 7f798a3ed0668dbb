#include "foreign_driver.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "ntfs3g_library.h"
#include "ntfs_names.h"
#include "prng.h"

namespace quarn_test {

namespace {

namespace ni = quarn::ntfs_image;

constexpr uint64_t kFileBytes = 256 << 10;  // many files: records and index entries too
constexpr uint64_t kMaxFiles = 4096;        // far more than a test volume holds

// Makes `name` in the folder `dir` (a file or, with S_IFDIR, a folder);
// null with errno set on failure.
ntfs_inode* Create(ntfs_inode* dir, const std::string& name, mode_t type) {
  const std::u16string wide = ni::Utf16FromUtf8(name);
  return ntfs_create(dir, 0, ni::AsNtfs(wide), static_cast<u8>(wide.size()), type);
}

// Writes up to kFileBytes of seeded bytes into the new file's data; adds
// what got written to *fill. False (with errno set) when a write failed.
bool WriteContent(ntfs_inode* file, ni::Prng* rng, ForeignFill* fill) {
  ntfs_attr* data = ntfs_attr_open(file, AT_DATA, AT_UNNAMED, 0);
  if (data == nullptr) return false;
  std::vector<unsigned char> buffer(64 << 10);
  bool written = true;
  for (uint64_t at = 0; at < kFileBytes && written; at += buffer.size()) {
    rng->Fill(buffer.data(), buffer.size());
    for (size_t done = 0; done < buffer.size();) {
      const s64 n = ntfs_attr_pwrite(data, static_cast<s64>(at + done),
                                     static_cast<s64>(buffer.size() - done), buffer.data() + done);
      if (n <= 0) {
        if (n == 0) errno = ENOSPC;  // the library wrote nothing: no cluster was free
        written = false;
        break;
      }
      done += static_cast<size_t>(n);
      fill->bytes += static_cast<uint64_t>(n);
    }
  }
  const int saved = errno;
  ntfs_attr_close(data);
  errno = saved;
  return written;
}

}  // namespace

ForeignFill FillFreeSpace(const std::string& image, uint64_t seed) {
  ForeignFill fill;
  // The options ntfs-3g mounts with by default: a $LogFile left unclean is
  // reset rather than refused.
  ntfs_volume* vol = ntfs_mount(image.c_str(), NTFS_MNT_RECOVER);
  if (vol == nullptr) {
    fill.note = std::string("the library refused the volume: ") + std::strerror(errno);
    return fill;
  }
  fill.mounted = true;
  ni::Prng rng(seed);
  ntfs_inode* root = ntfs_inode_open(vol, FILE_root);
  ntfs_inode* folder = root != nullptr ? Create(root, kForeignFolder, S_IFDIR) : nullptr;
  if (folder == nullptr) {
    fill.note = std::string("cannot make \\Foreign: ") + std::strerror(errno);
    fill.full = errno == ENOSPC;
  }
  for (uint64_t i = 0; folder != nullptr && i < kMaxFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file%05llu.bin", static_cast<unsigned long long>(i));
    ntfs_inode* file = Create(folder, name, S_IFREG);
    if (file == nullptr) {
      fill.full = errno == ENOSPC;
      if (!fill.full) fill.note = std::string("cannot make ") + name + ": " + std::strerror(errno);
      break;
    }
    ++fill.files;
    const bool written = WriteContent(file, &rng, &fill);
    const int saved = errno;
    ntfs_inode_close_in_dir(file, folder);
    if (!written) {
      fill.full = saved == ENOSPC;
      if (!fill.full) fill.note = std::string("writing ") + name + ": " + std::strerror(saved);
      break;
    }
  }
  if (folder != nullptr) ntfs_inode_close_in_dir(folder, root);
  if (root != nullptr) ntfs_inode_close(root);
  if (ntfs_umount(vol, FALSE) != 0 && fill.note.empty()) {
    fill.note = std::string("unmount: ") + std::strerror(errno);
  }
  return fill;
}

}  // namespace quarn_test
