// The BootExecute phase (boot_execute.h).

#include "boot_execute.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "quarn/boot_phase.h"
#include "quarn/fat_recognize.h"
#include "quarn/machine_config.h"
#include "quarn/machine_log.h"
#include "quarn/machine_paths.h"
#include "quarn/utf16_convert.h"
#include "fat_image.h"
#include "ntfs_image.h"
#include "win/errors.h"
#include "win/registry.h"

namespace qmachine {
namespace {

constexpr const char16_t kSessionManagerKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// The entries of BootExecute, in order; empty when there is no list.
std::vector<std::string> ReadBootExecute() {
  HKEY key = nullptr;
  std::vector<std::string> entries;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return entries;
  DWORD type = 0, size = 0;
  std::vector<BYTE> data;
  if (RegQueryValueExW(key, u"BootExecute", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_MULTI_SZ) {
    data.resize(size);
    if (RegQueryValueExW(key, u"BootExecute", nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
      data.clear();
    data.resize(size);
  }
  RegCloseKey(key);
  std::u16string text(data.size() / 2, u'\0');
  std::memcpy(text.data(), data.data(), text.size() * 2);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(u'\0', start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start) entries.push_back(quarn::Utf16ToUtf8(text.substr(start, end - start)));
    else break;  // the empty string ends the list
    start = end + 1;
  }
  return entries;
}

// The accepted halts and restarts recorded so far.
std::vector<std::string> AcceptedShutdowns() {
  std::vector<std::string> actions;
  for (const quarn::MachineLogRecord& record : quarn::ReadMachineLog("power")) {
    if (record.call == "NtShutdownSystem" && record.Field("result") == "accepted")
      actions.push_back(record.Field("action"));
  }
  return actions;
}

// Where a BootExecute program lies: the machine's install folder (Q: when it
// is a folder drive), then the folders of PATH, as NAME or NAME.exe. "" when
// it is nowhere.
std::filesystem::path FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return {};
  std::vector<std::filesystem::path> folders;
  if (std::shared_ptr<const quarn::MachineConfig> machine = quarn::Machine()) {
    const quarn::MachineDrive* install = machine->FindDrive('Q');
    if (install != nullptr && install->kind == quarn::DriveKind::folder)
      folders.push_back(install->target);
  }
  if (const char* path = std::getenv("PATH")) {
    std::string list = path;
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) folders.emplace_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  // Installed copies carry ".exe", as the Session Manager's image names need not.
  for (const std::filesystem::path& folder : folders) {
    for (const std::string& file : {name, name + ".exe"}) {
      const std::filesystem::path candidate = folder / file;
      if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
        return candidate;
    }
  }
  return {};
}

// The terminal as keyboard 0 of the boot-time program: raw mode, every byte
// a key (Esc make code 1, anything else a key that is not Esc), fed into
// run/KeyboardClass0 while the phase runs.
class TerminalKeyboard {
 public:
  TerminalKeyboard() {
    std::shared_ptr<const quarn::MachineConfig> machine = quarn::Machine();
    if (!machine || !machine->keyboards.empty() || !isatty(STDIN_FILENO)) return;
    fifo_ = quarn::MachineRunDir() / "KeyboardClass0";
    std::error_code code;
    std::filesystem::remove(fifo_, code);
    if (mkfifo(fifo_.c_str(), 0600) != 0) {
      fifo_.clear();
      return;
    }
    // Read and write: the FIFO never reaches its end while the phase runs.
    writer_ = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
    if (writer_ < 0 || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_oflag |= OPOST | ONLCR;  // the programs' lines still end as they wrote them
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;  // a read comes back every 0.1 s, so the reader can stop
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    raw_ = true;
    reader_ = std::thread([this] { Feed(); });
  }

  ~TerminalKeyboard() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    if (writer_ >= 0) close(writer_);
    std::error_code code;
    if (!fifo_.empty()) std::filesystem::remove(fifo_, code);
  }

 private:
  void Feed() {
    while (!stop_) {
      unsigned char byte = 0;
      if (read(STDIN_FILENO, &byte, 1) != 1) continue;
      const unsigned char record[12] = {0, 0, static_cast<unsigned char>(byte == 0x1B ? 1 : 0x39),
                                        0};
      if (write(writer_, record, sizeof record) != static_cast<ssize_t>(sizeof record)) return;
    }
  }

  std::filesystem::path fifo_;
  int writer_ = -1;
  termios saved_{};
  bool raw_ = false;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// The drive letter an autochk word names: "X:" or its NT name "\??\X:",
// either with a trailing backslash; 0 for any other word.
char NamedDrive(std::string word) {
  if (word.rfind("\\??\\", 0) == 0) word.erase(0, 4);
  if (word.size() == 3 && word[2] == '\\') word.pop_back();
  if (word.size() != 2 || word[1] != ':' || !std::isalpha(static_cast<unsigned char>(word[0])))
    return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
}

// The drive's verdict: a FAT drive is judged by fsck.fat -n, any other by the
// NTFS volume checker, both read-only.
std::string CheckDrive(const quarn::MachineDrive& drive) {
  if (quarn::IsFatVolume(drive.target.string())) {
    const quarn::ntfs_image::JudgeVerdict verdict = quarn::fat_image::RunFatJudge(drive.target.string());
    return !verdict.ran    ? "cannot be checked: fsck.fat cannot be run"
           : verdict.clean ? "the volume is sound"
                           : "the volume is DAMAGED";
  }
  quarn::ntfs_image::VolumeCheck check;
  std::string error;
  if (!quarn::ntfs_image::CheckVolume(drive.target.string(), {}, &check, &error))
    return "cannot be checked: " + error;
  return check.clean() ? "the volume is sound" : "the volume is DAMAGED";
}

// autochk with its words (its name first): the switches /p (check) and /r
// (check and recover), then the drives named ("*": every volume drive), each
// as "X:", "\??\X:" or with a trailing backslash. Each drive named gets one
// line; a word autochk does not know, or a drive that is no volume of the
// machine, gets a line saying so, so that a check asked for is never passed
// over in silence.
void RunDiskCheck(const std::vector<std::string>& words) {
  std::shared_ptr<const quarn::MachineConfig> machine = quarn::Machine();
  if (!machine) return;
  bool every = false;
  std::string named;  // the letters, in the order named
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "/p" || word == "/P" || word == "/r" || word == "/R") continue;
    if (word == "*") {
      every = true;
    } else if (const char letter = NamedDrive(word); letter != 0) {
      if (named.find(letter) == std::string::npos) named.push_back(letter);
    } else {
      std::printf("autochk: %s: not understood; ignored\r\n", word.c_str());
    }
  }
  for (const quarn::MachineDrive& drive : machine->drives) {
    if (drive.kind == quarn::DriveKind::folder) continue;
    if (every || named.find(drive.letter) != std::string::npos)
      std::printf("autochk: %c: %s\r\n", drive.letter, CheckDrive(drive).c_str());
  }
  for (const char letter : named) {
    const quarn::MachineDrive* drive = machine->FindDrive(letter);
    if (drive == nullptr || drive->kind == quarn::DriveKind::folder)
      std::printf("autochk: %c: cannot be checked: no volume of the machine\r\n", letter);
  }
  std::fflush(stdout);
}

// Starts a program with its words and the phase's token; its exit status,
// or -1 when it could not be started.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& words,
               const std::string& token) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    setenv(quarn::kBootExecuteTokenVariable, token.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::vector<std::string> SplitBootExecuteEntry(const std::string& entry) {
  std::vector<std::string> words;
  std::string word;
  for (unsigned char c : entry) {
    if (c <= ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(c));
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

BootExecuteOutcome RunBootExecutePhase() {
  std::string token, error;
  if (!quarn::OpenBootExecutePhase(&token, &error)) {
    std::fprintf(stderr, "qmachine boot: %s\n", error.c_str());
    return BootExecuteOutcome::failed;
  }
  BootExecuteOutcome outcome = BootExecuteOutcome::completed;
  {
    TerminalKeyboard keyboard;
    size_t shutdowns = AcceptedShutdowns().size();
    for (const std::string& entry : ReadBootExecute()) {
      std::vector<std::string> words = SplitBootExecuteEntry(entry);
      if (words.size() < 2 || words[0] != "autocheck") {
        std::fprintf(stderr, "qmachine boot: BootExecute entry \"%s\" is not an autocheck entry; skipped\n",
                     entry.c_str());
        continue;
      }
      words.erase(words.begin());  // the program's name is its first word
      if (words[0] == "autochk") {
        RunDiskCheck(words);
        continue;
      }
      const std::filesystem::path program = FindProgram(words[0]);
      if (program.empty()) {
        std::fprintf(stderr, "qmachine boot: BootExecute program %s not found\n", words[0].c_str());
        continue;
      }
      const int status = RunProgram(program, words, token);
      if (status != 0)
        std::fprintf(stderr, "qmachine boot: %s ended with status %d\n", words[0].c_str(), status);
      const std::vector<std::string> now = AcceptedShutdowns();
      if (now.size() > shutdowns) {
        outcome = now.back() == "ShutdownReboot" ? BootExecuteOutcome::restarted
                                                 : BootExecuteOutcome::halted;
        break;
      }
      shutdowns = now.size();
    }
  }
  quarn::CloseBootExecutePhase();
  return outcome;
}

}  // namespace qmachine
