// StartService: runs the service's program as a process of its own, detached
// from the caller (a new session, reparented away from it, as services are
// nobody's children), with a one-time start token in its environment that
// its dispatcher checks against the token file under run/services/. The
// program's output goes to the machine's log/<service>.log.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "files/drive_map.h"
#include "quarn/machine_paths.h"
#include "quarn/machine_processes.h"
#include "quarn/service_config.h"
#include "services/service_handle.h"
#include "quarn/utf16_convert.h"
#include "win/errors.h"
#include "win/heap.h"
#include "win/process.h"
#include "win/services.h"

extern char** environ;

namespace quarn {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStartPoll = std::chrono::milliseconds(10);

// Holds the exclusive lock that serialises starts of services on the machine.
class StartLock {
 public:
  StartLock() {
    fd_ = open((MachineRunDir() / "services" / ".start.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~StartLock() {
    if (fd_ >= 0) close(fd_);
  }
  StartLock(const StartLock&) = delete;
  StartLock& operator=(const StartLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string NewToken() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof(bytes)) {
    ssize_t read = getrandom(bytes + got, sizeof(bytes) - got, 0);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return "";
    got += static_cast<size_t>(read);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += kHex[byte >> 4];
    token += kHex[byte & 15];
  }
  return token;
}

bool WriteToken(const std::filesystem::path& file, const std::string& token) {
  unlink(file.c_str());
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
  close(fd);
  return written;
}

// The Linux path of the program: a Linux path as it is, a path on a folder
// drive of the machine ("Q:\QuarnDefragS.exe") inside that folder.
std::string ProgramPath(const std::u16string& word) {
  if (word.size() >= 3 && word[1] == u':' && word[2] == u'\\' && word[0] < 128) {
    Drive drive;
    DWORD error = 0;
    if (FindDrive(static_cast<char>(word[0]), &drive, &error) && !drive.is_ntfs()) {
      std::string rest = Utf16ToUtf8(word.substr(3));
      for (char& c : rest) {
        if (c == '\\') c = '/';
      }
      return (drive.target / rest).string();
    }
  }
  return Utf16ToUtf8(word);
}

// The words of the command line; empty when it has none.
std::vector<std::string> CommandWords(const std::u16string& command_line) {
  std::vector<std::string> words;
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(command_line.c_str(), &count);
  if (split == nullptr) return words;
  for (int i = 0; i < count; ++i) words.push_back(i == 0 ? ProgramPath(split[i]) : Utf16ToUtf8(split[i]));
  LocalFree(split);
  return words;
}

// Starts the program detached; answers the pid of the service process, or 0
// with *error set (ERROR_FILE_NOT_FOUND when it cannot be run).
pid_t Spawn(const std::vector<std::string>& words, const std::string& service, const std::string& token,
            DWORD* error) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::string name_variable = "QUARN_SERVICE_NAME=" + service;
  std::string token_variable = "QUARN_SERVICE_TOKEN=" + token;
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "QUARN_SERVICE_", 14) != 0) envp.push_back(*variable);
  }
  envp.push_back(name_variable.data());
  envp.push_back(token_variable.data());
  envp.push_back(nullptr);

  std::error_code ignored;
  std::filesystem::create_directories(MachineLogDir(), ignored);
  std::string log = (MachineLogDir() / (service + ".log")).string();
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int report[2];
  if (null_fd < 0 || log_fd < 0 || pipe2(report, O_CLOEXEC) != 0) {
    if (null_fd >= 0) close(null_fd);
    if (log_fd >= 0) close(log_fd);
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return 0;
  }
  pid_t middle = fork();
  if (middle == 0) {
    setsid();
    pid_t service_pid = fork();
    if (service_pid != 0) {
      (void)!write(report[1], &service_pid, sizeof(service_pid));
      _exit(0);
    }
    dup2(null_fd, 0);
    dup2(log_fd, 1);
    dup2(log_fd, 2);
    execve(argv[0], argv.data(), envp.data());
    int failure = errno;
    (void)!write(report[1], &failure, sizeof(failure));
    _exit(127);
  }
  close(report[1]);
  close(null_fd);
  close(log_fd);
  pid_t service_pid = 0;
  int failure = 0;
  bool have_pid = middle > 0 && read(report[0], &service_pid, sizeof(service_pid)) == sizeof(service_pid);
  bool failed = have_pid && read(report[0], &failure, sizeof(failure)) == sizeof(failure);
  close(report[0]);
  if (middle > 0) {
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (!have_pid || service_pid <= 0) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return 0;
  }
  if (failed) {
    *error = ERROR_FILE_NOT_FOUND;
    return 0;
  }
  JoinMachine(service_pid);  // listed at once, not only once its program runs
  return service_pid;
}

bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

DWORD StartInstalled(const ServiceConfig& config) {
  if (config.delete_flag) return ERROR_SERVICE_MARKED_FOR_DELETE;
  if (config.start == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
  if (!MakeServiceRunFolder()) return ERROR_PATH_NOT_FOUND;
  StartLock lock;
  if (!lock.held()) return ERROR_PATH_NOT_FOUND;
  SERVICE_STATUS_PROCESS status;
  if (ReadServiceStatus(config.name, &status)) return ERROR_SERVICE_ALREADY_RUNNING;

  std::vector<std::string> words = CommandWords(config.image_path);
  if (words.empty()) return ERROR_FILE_NOT_FOUND;
  ServiceRunFiles files = RunFilesOf(config.name);
  std::string token = NewToken();
  if (token.empty() || !WriteToken(files.token, token)) return ERROR_PATH_NOT_FOUND;
  DWORD error = 0;
  pid_t pid = Spawn(words, Utf16ToUtf8(config.name), token, &error);
  if (pid == 0) {
    unlink(files.token.c_str());
    return error;
  }
  auto limit = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < limit) {
    // The dispatcher uses the token up once it holds the service.
    if (access(files.token.c_str(), F_OK) != 0) return 0;
    if (ProcessGone(pid)) break;
    std::this_thread::sleep_for(kStartPoll);
  }
  unlink(files.token.c_str());
  return ERROR_SERVICE_REQUEST_TIMEOUT;
}

}  // namespace
}  // namespace quarn

BOOL StartServiceW(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCWSTR*) {
  std::shared_ptr<quarn::ServiceObject> service = quarn::ServiceWithRight(hService, SERVICE_START);
  if (!service) return FALSE;
  if (dwNumServiceArgs != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  quarn::ServiceConfig config;
  DWORD error = quarn::ReadServiceConfig(service->name(), &config);
  if (error == 0) error = quarn::StartInstalled(config);
  if (error != 0) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}
