// A running service's files under run/services/: the dispatcher holds an OFD
// lock on the service's lock file for as long as it runs (the kernel drops it
// when the process ends, however it ends), records each status report in the
// status file, and listens on the control socket. The manager's calls read
// them from any process of the machine.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "quarn/machine_paths.h"
#include "sync/named_object_store.h"
#include "quarn/service_config.h"
#include "machine/socket_io.h"
#include "win/errors.h"

namespace quarn {
namespace {

// The number of seconds SendServiceControl waits on each send and each receive before it answers
// ERROR_SERVICE_REQUEST_TIMEOUT.
constexpr int kControlTimeoutSeconds = 30;

std::filesystem::path Folder() { return MachineRunDir() / "services"; }

// True when another open file description holds a lock on the file.
bool LockHeldElsewhere(const std::filesystem::path& file) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing lock file reads as no lock, so the service counts as not running.
  if (fd < 0) return false;
  struct flock range{};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  // F_OFD_GETLK tests the first byte for a conflicting lock without taking one. This descriptor is
  // a fresh open file description, so a lock held by the dispatcher counts even within the same
  // process.
  bool held = fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
  close(fd);
  return held;
}

bool ReadStatusFile(const std::filesystem::path& file, SERVICE_STATUS_PROCESS* status) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t got = read(fd, status, sizeof(*status));
  close(fd);
  // A short read, such as from a truncated file, counts as no record.
  return got == static_cast<ssize_t>(sizeof(*status));
}

}  // namespace

ServiceRunFiles RunFilesOf(const std::u16string& name) {
  std::u16string folded = name;
  // Folds only ASCII A-Z to lowercase, so "MySvc" and "mysvc" share files, while non-ASCII letters
  // keep their case.
  for (char16_t& unit : folded) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 32);
  }
  std::filesystem::path base = Folder() / NamedObjectFileName("service", folded);
  ServiceRunFiles files;
  files.lock = base.string() + ".lock";
  files.status = base.string() + ".status";
  files.socket = base.string() + ".sock";
  files.token = base.string() + ".token";
  return files;
}

bool MakeServiceRunFolder() {
  std::error_code error;
  std::filesystem::create_directories(MachineRunDir(), error);
  std::filesystem::path folder = Folder();
  // An existing folder is accepted only if lstat shows a real directory owned by this user; a
  // symlink or another user's folder fails. Wider permissions are narrowed to 0700.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

bool ReadServiceStatus(const std::u16string& name, SERVICE_STATUS_PROCESS* status) {
  ServiceRunFiles files = RunFilesOf(name);
  SERVICE_STATUS_PROCESS recorded{};
  bool have_record = ReadStatusFile(files.status, &recorded);
  // A record counts as running only if it is not STOPPED and the lock is still held. A non-stopped
  // record with no lock holder is reported as stopped with ERROR_PROCESS_ABORTED.
  if (have_record && recorded.dwCurrentState != SERVICE_STOPPED && LockHeldElsewhere(files.lock)) {
    *status = recorded;
    return true;
  }
  SERVICE_STATUS_PROCESS stopped{};
  // With no record at all, the answer is stopped, own-process type and exit code 0.
  stopped.dwServiceType = have_record ? recorded.dwServiceType : SERVICE_WIN32_OWN_PROCESS;
  stopped.dwCurrentState = SERVICE_STOPPED;
  if (have_record && recorded.dwCurrentState == SERVICE_STOPPED) {
    stopped.dwWin32ExitCode = recorded.dwWin32ExitCode;
    stopped.dwServiceSpecificExitCode = recorded.dwServiceSpecificExitCode;
  } else if (have_record) {
    stopped.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
  }
  *status = stopped;
  return false;
}

bool WriteServiceStatus(const std::u16string& name, const SERVICE_STATUS_PROCESS& status) {
  std::filesystem::path file = RunFilesOf(name).status;
  // Writes a per-process temporary file and renames it over the status file, so readers see either
  // the old record or the new one, whole.
  std::string temporary = file.string() + ".new-" + std::to_string(getpid());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = write(fd, &status, sizeof(status)) == static_cast<ssize_t>(sizeof(status));
  close(fd);
  if (!written || rename(temporary.c_str(), file.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

DWORD SendServiceControl(const std::u16string& name, DWORD control, DWORD* answer) {
  std::string path = RunFilesOf(name).socket.string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path too long for sun_path can have no listener, so it is reported as not active.
  if (path.size() >= sizeof(address.sun_path)) return ERROR_SERVICE_NOT_ACTIVE;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ERROR_NOT_ENOUGH_MEMORY;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return ERROR_SERVICE_NOT_ACTIVE;
  }
  // Only a dispatcher of this user may hear the machine's controls.
  ucred peer{};
  socklen_t peer_size = sizeof(peer);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 || peer.uid != geteuid()) {
    close(fd);
    return ERROR_ACCESS_DENIED;
  }
  timeval limit{kControlTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  uint32_t code = control, result = 0;
  // Sends one 32-bit control code and receives one 32-bit answer. Any failure on either side, a
  // timeout included, becomes ERROR_SERVICE_REQUEST_TIMEOUT and leaves *answer untouched.
  bool answered = SendAll(fd, &code, sizeof(code)) && ReceiveAll(fd, &result, sizeof(result));
  close(fd);
  if (!answered) return ERROR_SERVICE_REQUEST_TIMEOUT;
  *answer = result;
  return 0;
}

}  // namespace quarn
