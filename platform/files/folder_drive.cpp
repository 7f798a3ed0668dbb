// The file calls on a folder drive: a Linux folder whose files and folders
// the drive shows. Every name is looked up one component at a time from a
// descriptor of the drive's folder, never following a symbolic link, so that
// no path reaches outside the folder: ".." is resolved by name before a path
// gets here (and refused here besides), links are refused with
// ERROR_ACCESS_DENIED, and names are matched without regard to case as on
// Windows.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "files/drive_fs.h"
#include "files/file_errno.h"
#include "files/file_sharing.h"
#include "files/folder_file.h"
#include "quarn/utf16_convert.h"
#include "win/errors.h"
#include "win/files.h"

namespace quarn {
namespace {

// Rights that change a file's data or metadata. Open refuses them on a regular file whose
// owner-write bit is clear.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES |
                                      FILE_WRITE_EA | DELETE | WRITE_DAC | WRITE_OWNER;

// Owns one descriptor, with -1 meaning none, and closes it on destruction. It can only be moved:
// the user-declared move members delete the copies.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  // The current descriptor is closed before the other's is taken. The self-move check keeps a
  // descriptor from being closed and then kept.
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  // Gives up ownership without closing, as when the descriptor passes to a FolderFile.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// A name that could step out of its folder or is no name at all.
bool IsUnsafeName(const std::u16string& name) {
  // Separators and ':' could make one name reach another folder or a stream, and a NUL would cut
  // the C string Linux receives.
  return name.empty() || name == u"." || name == u".." ||
         name.find_first_of(u"/\\:", 0) != std::u16string::npos ||
         name.find(u'\0') != std::u16string::npos;
}

DWORD AttributesOf(const struct stat& st) {
  // A link is reported only as a reparse point, with no other attribute.
  if (S_ISLNK(st.st_mode)) return FILE_ATTRIBUTE_REPARSE_POINT;
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  // The read-only attribute comes from the owner-write bit; for example, a regular file of mode
  // 0444 gives ARCHIVE | READONLY.
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

EntryInfo InfoOf(const struct stat& st, std::u16string name) {
  EntryInfo info;
  info.name = std::move(name);
  info.attributes = AttributesOf(st);
  // Directories and any other kind report size 0.
  info.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  // Linux stat has no creation time, so the last status change (st_ctim) is shown as creation.
  info.creation = FileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  info.last_access = FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  info.last_write = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return info;
}

// Calls visit(name) for each entry of the directory but "." and "..".
bool ForEachName(int dir, const std::function<bool(const char*)>& visit, DWORD* error) {
  // Reopening "." gives a readable descriptor with its own position, even when dir is an O_PATH
  // descriptor that cannot be read. closedir then closes only the copy, and dir stays open.
  const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = Win32ErrorFromErrno(errno);
    return false;
  }
  DIR* stream = fdopendir(fd);
  if (!stream) {
    *error = Win32ErrorFromErrno(errno);
    // fdopendir did not take the descriptor when it failed, so it is closed here.
    close(fd);
    return false;
  }
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // visit returning false stops the scan early, and the call still succeeds. A readdir error
    // ends the loop like the end of the directory.
    if (!visit(entry->d_name)) break;
  }
  closedir(stream);
  return true;
}

class FolderDriveFs : public DriveFs {
 public:
  explicit FolderDriveFs(Drive drive) : drive_(std::move(drive)) {}

  std::shared_ptr<KernelObject> Open(const Win32Path& path, ACCESS_MASK access, DWORD share,
                                     DWORD disposition, DWORD flags_and_attributes, bool* existed,
                                     DWORD* error) override;
  bool Stat(const Win32Path& path, EntryInfo* info, DWORD* error) override;
  bool List(const Win32Path& directory, std::vector<EntryInfo>* entries, DWORD* error) override;
  bool MakeDirectory(const Win32Path& path, DWORD* error) override;
  bool Delete(const Win32Path& path, DWORD* error) override;
  bool Space(uint64_t* total, uint64_t* free, DWORD* error) override;
  bool Describe(std::u16string* label, DWORD* serial, std::u16string* file_system,
                DWORD* error) override;

 private:
  // The drive's folder.
  bool OpenRoot(Fd* root, DWORD* error) const;
  // The directory of the first count names; ERROR_PATH_NOT_FOUND when one is
  // missing or no directory, ERROR_ACCESS_DENIED for a link.
  bool WalkTo(const std::vector<std::u16string>& names, size_t count, Fd* dir,
              DWORD* error) const;
  // The Linux name of an entry of dir equal to name without regard to case
  // (the exact spelling first); FALSE when there is none.
  bool FindName(int dir, const std::u16string& name, std::string* found) const;
  // A stream part other than the unnamed data stream is refused.
  bool CheckNoStream(const Win32Path& path, DWORD* error) const;
  // Share keys carry the device number, so equal inode numbers on different file systems do not
  // collide.
  std::string Store(const struct stat& st) const { return "folder:" + std::to_string(st.st_dev); }

  Drive drive_;
};

bool FolderDriveFs::OpenRoot(Fd* root, DWORD* error) const {
  *root = Fd(open(drive_.target.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root->get() < 0) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  return true;
}

bool FolderDriveFs::FindName(int dir, const std::u16string& name, std::string* found) const {
  const std::string exact = Utf16ToUtf8(name);
  struct stat st;
  // The exact spelling is tried first to skip reading the whole directory. AT_SYMLINK_NOFOLLOW
  // makes a link of that name count as found, and callers then refuse it by its mode.
  if (fstatat(dir, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    *found = exact;
    return true;
  }
  bool matched = false;
  DWORD ignored = ERROR_SUCCESS;
  // The first case-insensitive match in readdir order wins. When several entries differ only in
  // case and none is exact, which one is returned depends on directory order. An unreadable
  // directory just means no match.
  ForEachName(dir, [&](const char* candidate) {
    if (NamesEqualNoCase(Utf8ToUtf16(candidate), name)) {
      *found = candidate;
      matched = true;
      return false;
    }
    return true;
  }, &ignored);
  return matched;
}

bool FolderDriveFs::WalkTo(const std::vector<std::u16string>& names, size_t count, Fd* dir,
                           DWORD* error) const {
  // Each name is resolved relative to the descriptor of the previous folder, so no whole path
  // string ever reaches Linux.
  if (!OpenRoot(dir, error)) return false;
  for (size_t i = 0; i < count; ++i) {
    if (IsUnsafeName(names[i])) {
      *error = ERROR_INVALID_NAME;
      return false;
    }
    std::string name;
    struct stat st;
    if (!FindName(dir->get(), names[i], &name) ||
        fstatat(dir->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      *error = ERROR_PATH_NOT_FOUND;
      return false;
    }
    // Links are tested before directories, so a link to a directory is refused instead of walked
    // through.
    if (S_ISLNK(st.st_mode)) {
      *error = ERROR_ACCESS_DENIED;
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      *error = ERROR_PATH_NOT_FOUND;
      return false;
    }
    // O_NOFOLLOW with O_DIRECTORY makes the open fail if the name was replaced by a link after the
    // fstatat, instead of following it.
    Fd next(openat(dir->get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      *error = errno == ELOOP ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
      return false;
    }
    *dir = std::move(next);
  }
  return true;
}

bool FolderDriveFs::CheckNoStream(const Win32Path& path, DWORD* error) const {
  // Only the unnamed data stream passes. For example, "a.txt::$DATA" parses to an empty stream of
  // type "$DATA" (the parser upper-cases the type) and names the file itself.
  if (path.has_stream && !(path.stream.empty() && path.stream_type == u"$DATA")) {
    *error = ERROR_INVALID_NAME;
    return false;
  }
  // WalkTo checks only the names it walks, so the last name is checked here.
  if (!path.components.empty() && IsUnsafeName(path.components.back())) {
    *error = ERROR_INVALID_NAME;
    return false;
  }
  return true;
}

std::shared_ptr<KernelObject> FolderDriveFs::Open(const Win32Path& path, ACCESS_MASK access,
                                                  DWORD share, DWORD disposition,
                                                  DWORD flags_and_attributes, bool* existed,
                                                  DWORD* error) {
  if (!CheckNoStream(path, error)) return nullptr;
  OpenIntent intent;
  if (!ReadOpenIntent(access, disposition, flags_and_attributes, &intent, error)) return nullptr;
  const bool writes = (access & kChangeRights) != 0;
  Fd dir;
  std::string name;
  bool exists = false;
  struct stat st;
  // The root is reached as "." relative to its own descriptor, so the fstatat and openat calls
  // below serve it like any other name.
  if (path.is_root()) {
    if (!OpenRoot(&dir, error)) return nullptr;
    name = ".";
    exists = true;
  } else {
    // Only the parent folders are walked; the last name may not exist yet, and that decides
    // between opening and creating.
    if (!WalkTo(path.components, path.components.size() - 1, &dir, error)) return nullptr;
    exists = FindName(dir.get(), path.components.back(), &name);
  }
  // A name found but gone before fstatat counts as missing, so the create branch may follow.
  if (exists && fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) exists = false;
  *existed = exists;

  Fd fd;
  bool directory = false;
  if (exists) {
    // Links, sockets, FIFOs and devices are refused; only regular files and directories get
    // handles.
    if (S_ISLNK(st.st_mode) || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
      *error = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    if (disposition == CREATE_NEW) {
      *error = ERROR_FILE_EXISTS;
      return nullptr;
    }
    directory = S_ISDIR(st.st_mode);
    if (directory) {
      // Directories open only with FILE_FLAG_BACKUP_SEMANTICS, are never truncated, and refuse
      // delete and security-changing rights.
      if (!(intent.flags & FILE_FLAG_BACKUP_SEMANTICS) || intent.truncates ||
          (access & (DELETE | WRITE_DAC | WRITE_OWNER))) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
      }
      fd = Fd(openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else {
      if (path.trailing_separator) {
        *error = ERROR_INVALID_NAME;
        return nullptr;
      }
      // The owner-write bit plays the read-only attribute, even for a process that Linux itself
      // would let write.
      if ((writes || intent.truncates) && !(st.st_mode & S_IWUSR)) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
      }
      // Data write rights need O_RDWR, and read or execute rights need O_RDONLY. A handle with
      // neither gets an O_PATH descriptor that reads no data.
      int mode = O_PATH;
      if (access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) mode = O_RDWR;
      else if (access & (FILE_READ_DATA | FILE_EXECUTE)) mode = O_RDONLY;
      fd = Fd(openat(dir.get(), name.c_str(), mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    }
  } else {
    if (!intent.creates) {
      *error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    if (path.trailing_separator) {
      *error = ERROR_INVALID_NAME;
      return nullptr;
    }
    // Creation uses the caller's spelling, since FindName found no entry differing only in case.
    name = Utf16ToUtf8(path.components.back());
    // FILE_ATTRIBUTE_READONLY gives mode 0444 and otherwise 0666, both reduced by the umask.
    // O_EXCL makes the call fail if another process created the name in between.
    const mode_t mode = (flags_and_attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    fd = Fd(openat(dir.get(), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC,
                   mode));
  }
  if (fd.get() < 0) {
    *error = errno == ELOOP ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno);
    return nullptr;
  }
  // What was opened is what was looked at: a regular file or a directory.
  if (fstat(fd.get(), &st) != 0 || (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // The key is the store and inode, so two spellings or hard links of one file share one entry.
  // The grant is taken before truncating, so a sharing refusal leaves the contents untouched.
  std::unique_ptr<ShareGrant> grant =
      AcquireShare(ShareKey{Store(st), static_cast<uint64_t>(st.st_ino), 0, u""}, access, share,
                   error);
  if (!grant) return nullptr;
  // Only an existing non-empty file needs cutting; a file made just now with O_EXCL is empty.
  if (intent.truncates && exists && st.st_size != 0) {
    // The handle may be read-only (CREATE_ALWAYS with GENERIC_READ): cut
    // through a writer of the same file.
    Fd writer(openat(dir.get(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat written;
    // Comparing inodes ensures the file cut is the one just opened. When the writer cannot be
    // opened, its errno is mapped; any other failure gives ERROR_ACCESS_DENIED.
    if (writer.get() < 0 || fstat(writer.get(), &written) != 0 || written.st_ino != st.st_ino ||
        ftruncate(writer.get(), 0) != 0) {
      *error = writer.get() < 0 ? Win32ErrorFromErrno(errno) : ERROR_ACCESS_DENIED;
      return nullptr;
    }
  }
  // The descriptor and the grant pass to the FolderFile, which holds both for the handle's life.
  return std::make_shared<FolderFile>(FormatWin32Path(path), access, share, intent.flags, fd.release(), directory,
                                      std::move(grant));
}

bool FolderDriveFs::Stat(const Win32Path& path, EntryInfo* info, DWORD* error) {
  if (!CheckNoStream(path, error)) return false;
  Fd dir;
  struct stat st;
  if (path.is_root()) {
    if (!OpenRoot(&dir, error)) return false;
    if (fstat(dir.get(), &st) != 0) {
      *error = Win32ErrorFromErrno(errno);
      return false;
    }
    *info = InfoOf(st, u"");
    return true;
  }
  if (!WalkTo(path.components, path.components.size() - 1, &dir, error)) return false;
  std::string name;
  // A missing last name gives ERROR_FILE_NOT_FOUND, while a missing folder before it gives
  // WalkTo's ERROR_PATH_NOT_FOUND.
  if (!FindName(dir.get(), path.components.back(), &name) ||
      fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  *info = InfoOf(st, Utf8ToUtf16(name));
  return true;
}

bool FolderDriveFs::List(const Win32Path& directory, std::vector<EntryInfo>* entries,
                         DWORD* error) {
  // Cleared first, so a failure leaves no partial listing.
  entries->clear();
  Fd dir;
  // All components are walked here, because the path names the directory itself; a file as the
  // last name gives ERROR_PATH_NOT_FOUND.
  if (!CheckNoStream(directory, error) ||
      !WalkTo(directory.components, directory.components.size(), &dir, error))
    return false;
  std::vector<EntryInfo> found;
  const int fd = dir.get();
  if (!ForEachName(fd, [&](const char* name) {
        struct stat st;
        // An entry removed between readdir and fstatat is skipped. Links stay in the listing,
        // marked as reparse points.
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
          found.push_back(InfoOf(st, Utf8ToUtf16(name)));
        return true;
      }, error))
    return false;
  // NTFS keeps names in upper-case order; the folder drive shows the same.
  std::sort(found.begin(), found.end(), [](const EntryInfo& a, const EntryInfo& b) {
    // Sorted by upper-cased name, so "b" and "A" become "A" and then "b". std::sort is not stable,
    // so names equal once upper-cased come in no fixed order.
    return UpperName(a.name) < UpperName(b.name);
  });
  // The root gets no "." or ".." entries. Elsewhere both copy the directory's own stat, and both
  // are left out if that fstat fails.
  if (!directory.components.empty()) {
    struct stat st;
    if (fstat(fd, &st) == 0) {
      entries->push_back(InfoOf(st, u"."));
      entries->push_back(InfoOf(st, u".."));
    }
  }
  entries->insert(entries->end(), found.begin(), found.end());
  return true;
}

bool FolderDriveFs::MakeDirectory(const Win32Path& path, DWORD* error) {
  if (path.is_root()) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  // Any stream part is refused here, even "::$DATA", which CheckNoStream would let through.
  if (path.has_stream) {
    *error = ERROR_INVALID_NAME;
    return false;
  }
  Fd dir;
  if (!CheckNoStream(path, error) ||
      !WalkTo(path.components, path.components.size() - 1, &dir, error))
    return false;
  std::string name;
  // A match in any case counts, so "Foo" is refused beside an existing "foo".
  if (FindName(dir.get(), path.components.back(), &name)) {
    *error = ERROR_ALREADY_EXISTS;
    return false;
  }
  // Mode 0777 is reduced by the umask. EEXIST still covers a name created by someone else after
  // the lookup.
  if (mkdirat(dir.get(), Utf16ToUtf8(path.components.back()).c_str(), 0777) != 0) {
    *error = errno == EEXIST ? ERROR_ALREADY_EXISTS : Win32ErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool FolderDriveFs::Delete(const Win32Path& path, DWORD* error) {
  if (path.is_root()) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  Fd dir;
  if (!CheckNoStream(path, error) ||
      !WalkTo(path.components, path.components.size() - 1, &dir, error))
    return false;
  std::string name;
  struct stat st;
  if (!FindName(dir.get(), path.components.back(), &name) ||
      fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  // Directories are never removed here. A link is removed whatever its mode, since unlinkat
  // removes the link, not its target. A file without the owner-write bit counts as read-only.
  if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  // Uses the same store-and-inode key that Open registers grants under.
  if (DeleteWouldViolateSharing(Store(st), static_cast<uint64_t>(st.st_ino))) {
    *error = ERROR_SHARING_VIOLATION;
    return false;
  }
  // Flags 0 make unlinkat remove only non-directories.
  if (unlinkat(dir.get(), name.c_str(), 0) != 0) {
    *error = Win32ErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool FolderDriveFs::Space(uint64_t* total, uint64_t* free, DWORD* error) {
  struct statvfs vfs;
  if (statvfs(drive_.target.c_str(), &vfs) != 0) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  *total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  *free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

bool FolderDriveFs::Describe(std::u16string* label, DWORD* serial, std::u16string* file_system,
                             DWORD* error) {
  struct stat st;
  if (stat(drive_.target.c_str(), &st) != 0) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  label->clear();
  *serial = static_cast<DWORD>(st.st_ino ^ (st.st_dev << 16));
  *file_system = u"FOLDER";
  return true;
}

}  // namespace

// This never fails. A drive folder that cannot be opened shows up at the first call, as
// ERROR_PATH_NOT_FOUND from OpenRoot.
std::unique_ptr<DriveFs> OpenFolderDriveFs(const Drive& drive, DWORD*) {
  return std::make_unique<FolderDriveFs>(drive);
}

}  // namespace quarn
