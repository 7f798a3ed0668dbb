// Named objects across processes.
//
// Design. Every named object is one file in MachineRunDir()/named/, named by
// NamedObjectFileName (kind and sanitised name; a name can never leave the
// folder). The file holds the object's shared state: a mapping's bytes, a
// mutex's shared record.
//
// Liveness: each process that holds the object (through a handle, a view or
// the ownership of a mutex) keeps the file open with an OFD read lock on its
// first byte. The kernel drops that lock when the descriptor closes, also
// when the process crashes or is killed, so "some process holds the object"
// is exactly "some other open file description holds a read lock", which
// F_OFD_GETLK answers. A file that nobody locks is a dead object: opening
// it fails with ERROR_FILE_NOT_FOUND, and creating it unlinks the stale file
// and starts a new one, zeroed, as a fresh object on Windows.
//
// Races: every open and create, in every process, runs under an exclusive
// flock on run/named/.lock, so that a new object is initialised completely
// before any other process can open it, and two creators cannot both make
// it. Within a process a second open of the same name returns the object
// this process already holds (one hold per process); a mutex taken through
// one handle is the mutex of every handle of that name.
//
// Security attributes are accepted and ignored: the machine has one user, and
// handles are never inherited (every descriptor is close-on-exec). A live
// object whose file belongs to another user is refused (ERROR_ACCESS_DENIED).

#include "sync/named_object_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "quarn/machine_paths.h"
#include "win/errors.h"

namespace quarn {
namespace {

constexpr size_t kMaxNameUnits = MAX_PATH;
constexpr size_t kMaxFileNameBytes = 200;

// This process's named objects by the path of their file.
struct ProcessObjects {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<KernelObject>> objects;
};

ProcessObjects& TheProcessObjects() {
  static ProcessObjects* objects = new ProcessObjects;  // outlives static destructors
  return *objects;
}

// Holds the exclusive lock of the named-object folder while it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder) {
    fd_ = open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);  // releases the flock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct flock LivenessRange(short type) {
  struct flock range{};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  range.l_pid = 0;  // required for OFD locks
  return range;
}

// Takes this process's hold on an open object file.
bool HoldFile(int fd) {
  struct flock range = LivenessRange(F_RDLCK);
  return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// True when another open file description (another holder) locks the file.
bool OthersHoldFile(int fd) {
  struct flock range = LivenessRange(F_WRLCK);
  if (fcntl(fd, F_OFD_GETLK, &range) != 0) return false;
  return range.l_type != F_UNLCK;
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Opens the object's file on disk under the folder lock: an existing held
// file is joined, a dead one replaced when creating.
std::unique_ptr<NamedObjectFile> OpenObjectFile(const std::filesystem::path& path,
                                                const NamedObjectRequest& request, bool* existed) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    if (!HoldFile(fd)) {
      close(fd);
      SetLastError(ERROR_PATH_NOT_FOUND);
      return nullptr;
    }
    if (OthersHoldFile(fd)) {
      // An object another user made in the machine's folder is a squatter's:
      // joining it would hand that user what this program shares.
      struct stat info;
      if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      *existed = true;
      return std::make_unique<NamedObjectFile>(fd);
    }
    close(fd);
    unlink(path.c_str());  // a dead object: its last holder is gone
  }
  if (!request.create) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
  if (fd < 0 || !HoldFile(fd)) {
    if (fd >= 0) close(fd);
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  if (!request.initialise(fd)) {
    DWORD error = GetLastError();
    close(fd);
    unlink(path.c_str());
    SetLastError(error);
    return nullptr;
  }
  *existed = false;
  return std::make_unique<NamedObjectFile>(fd);
}

}  // namespace

NamedObjectFile::~NamedObjectFile() { close(fd_); }

std::string NamedObjectFileName(const char* kind, const std::u16string& name) {
  std::u16string_view rest(name);
  for (std::u16string_view prefix : {std::u16string_view(u"Global\\"), std::u16string_view(u"Local\\")}) {
    if (rest.substr(0, prefix.size()) == prefix) {
      rest.remove_prefix(prefix.size());
      break;
    }
  }
  std::string file = std::string(kind) + "-";
  static const char kHex[] = "0123456789abcdef";
  for (char16_t unit : rest) {
    bool plain = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                 (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'-' || unit == u'.';
    if (plain) {
      file += static_cast<char>(unit);
    } else {
      file += '%';
      for (int shift = 12; shift >= 0; shift -= 4) file += kHex[(unit >> shift) & 0xF];
    }
  }
  if (file.size() > kMaxFileNameBytes) {
    uint64_t hash = Fnv1a(file);
    file.resize(kMaxFileNameBytes - 17);
    file += '~';
    for (int shift = 60; shift >= 0; shift -= 4) file += kHex[(hash >> shift) & 0xF];
  }
  return file;
}

std::shared_ptr<KernelObject> OpenNamedObject(const NamedObjectRequest& request, bool* existed) {
  if (request.name == nullptr || *request.name == u'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string name(request.name);
  if (name.size() > kMaxNameUnits) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  std::string file_name = NamedObjectFileName(request.kind, name);

  // Keyed by the whole path: a process that moves to another machine
  // (QUARN_MACHINE changed, as tests do) sees that machine's objects.
  std::filesystem::path folder = MachineRunDir() / "named";
  std::string key = (folder / file_name).string();
  ProcessObjects& process = TheProcessObjects();
  std::lock_guard<std::mutex> guard(process.lock);
  auto known = process.objects.find(key);
  if (known != process.objects.end()) {
    if (std::shared_ptr<KernelObject> object = known->second.lock()) {
      *existed = true;
      return object;
    }
    process.objects.erase(known);
  }

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  FolderLock folder_lock(folder);
  if (!folder_lock.held()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  std::unique_ptr<NamedObjectFile> file = OpenObjectFile(folder / file_name, request, existed);
  if (!file) return nullptr;
  std::shared_ptr<KernelObject> object = request.make(std::move(file));
  if (object) process.objects[key] = object;
  return object;
}

}  // namespace quarn
