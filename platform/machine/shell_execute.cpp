// ShellExecuteW: recorded in the machine's log; then a program of the
// machine is started in it, and anything else handed to xdg-open (unless the
// machine is record-only), with the document that Notepad or the help viewer
// would show standing in for them; and the Linux path of a folder-drive file.

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "files/drive_map.h"
#include "files/path_parse.h"
#include "quarn/machine_config.h"
#include "quarn/machine_log.h"
#include "quarn/machine_processes.h"
#include "quarn/utf16_convert.h"
#include "win/errors.h"
#include "win/shell.h"

extern char** environ;

namespace quarn {
namespace {

std::string Utf8Of(LPCWSTR text) {
  return text == nullptr ? std::string() : Utf16ToUtf8(std::u16string_view(text));
}

// True for an address: a scheme of two or more letters, digits, '+', '-' or
// '.' before a colon ("https:", "mailto:"), which no drive path has.
bool IsAddress(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// The Linux path of a folder-drive path; false when it names no folder drive.
bool HostPathOf(std::u16string_view path, std::string* host, DWORD* error) {
  Win32Path parsed;
  if (!ParseWin32Path(path, false, &parsed, error)) return false;
  Drive drive;
  if (parsed.kind != PathKind::file || !FindPathDrive(&parsed, &drive, error)) return false;
  if (drive.kind != DriveKind::folder) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::filesystem::path result = drive.target;
  for (const std::u16string& component : parsed.components) result /= Utf16ToUtf8(component);
  *host = result.string();
  return true;
}

// Starts xdg-open on target without waiting for it; its output goes nowhere,
// so that no caller's pipe is held open by it.
void StartXdgOpen(const std::string& target) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char program[] = "xdg-open";
  std::string argument = target;
  char* argv[] = {program, argument.data(), nullptr};
  pid_t pid = 0;
  // A thread of its own reaps the child, so that no other child of the
  // program is waited for by mistake.
  if (posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ) == 0)
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  posix_spawn_file_actions_destroy(&actions);
}

// True when text ends in suffix, letters compared without regard to case.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  return true;
}

// The parameters without one pair of surrounding double quotes.
std::string Unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

// A help topic inside a help file: a relative page path of plain names
// ("VSSCompatibility.html", "pages/start.html"); false for anything that
// could leave the help file's folder.
bool AppendTopic(const std::string& topic, std::string* host) {
  std::string rest = topic;
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  if (rest.empty()) return false;
  std::filesystem::path page = *host;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("/\\", start);
    std::string name = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (name.empty() || name == "." || name == "..") return false;
    page /= name;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  *host = page.string();
  return true;
}

// What is opened here for a call on Windows: the document itself, with the
// two Windows programs the suite starts by name standing in for by the
// document they are handed (notepad.exe FILE opens FILE; hh.exe
// HELP.chm::/TOPIC opens the page TOPIC of the help file). No viewer of
// compiled help exists here: a help file HELP.chm is a folder of HTML pages,
// and opening it opens its index.html. False with *error when the document
// is on no folder drive.
bool DocumentTarget(LPCWSTR lpFile, LPCWSTR lpParameters, std::string* target, DWORD* error) {
  std::string file = Utf8Of(lpFile);
  if (IsAddress(file)) {
    *target = file;
    return true;
  }
  std::string document = file;
  std::string topic;
  bool viewer = false;
  if (file.size() == std::strlen("notepad.exe") && EndsWithNoCase(file, "notepad.exe")) {
    document = Unquoted(Utf8Of(lpParameters));
    viewer = true;
  } else if (file.size() == std::strlen("hh.exe") && EndsWithNoCase(file, "hh.exe")) {
    document = Unquoted(Utf8Of(lpParameters));
    size_t separator = document.find("::");
    if (separator != std::string::npos) {
      topic = document.substr(separator + 2);
      document.resize(separator);
    }
    viewer = true;
  }
  if (viewer && document.empty()) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  if (!HostPathOf(Utf8ToUtf16(document), target, error)) return false;
  if (!topic.empty()) {
    if (!AppendTopic(topic, target)) {
      *error = ERROR_FILE_NOT_FOUND;
      return false;
    }
  } else if (EndsWithNoCase(document, ".chm") && std::filesystem::is_directory(*target)) {
    *target = (std::filesystem::path(*target) / "index.html").string();
  }
  return true;
}

// True for a program of the machine: an executable regular file whose name
// ends in ".exe" (as the installed copies of the suite's programs do).
bool IsMachineProgram(const std::string& host) {
  if (host.size() < 4 || strcasecmp(host.c_str() + host.size() - 4, ".exe") != 0) return false;
  struct stat info {};
  return stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(host.c_str(), X_OK) == 0;
}

// The parameters split at blanks; a pair of double quotes keeps its blanks.
std::vector<std::string> ParameterWords(const std::string& parameters) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : parameters) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word.push_back(c);
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// Starts the machine's program with the parameters as its words, without a
// shell and without waiting; it inherits the machine, its output goes
// nowhere. False when it cannot be started.
bool StartMachineProgram(const std::string& program, const std::string& parameters) {
  std::vector<std::string> words{program};
  for (const std::string& word : ParameterWords(parameters)) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  if (started) {
    JoinMachine(pid);  // listed at once, not only once its program runs
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  }
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

}  // namespace
}  // namespace quarn

HINSTANCE ShellExecuteW(HWND, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                        LPCWSTR, INT nShowCmd) {
  using namespace quarn;
  std::string file = Utf8Of(lpFile);
  std::string target;
  DWORD error = ERROR_SUCCESS;
  bool found = lpFile != nullptr && DocumentTarget(lpFile, lpParameters, &target, &error);
  if (!WriteMachineLog("shell", "ShellExecute",
                       {{"verb", Utf8Of(lpOperation)},
                        {"file", file},
                        {"parameters", Utf8Of(lpParameters)},
                        {"show", std::to_string(nShowCmd)},
                        {"result", found ? "opened" : "not-found"},
                        {"opens", found ? target : std::string()}}))
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(31));
  if (!found) {
    // A path on an NTFS drive is recorded but cannot be shown by a Linux program.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(2));
  }
  // A program of the machine runs in the machine, as Windows runs an .exe;
  // anything else goes to the host's desktop unless the machine only records.
  if (!IsAddress(file) && IsMachineProgram(target)) {
    if (!StartMachineProgram(target, Utf8Of(lpParameters))) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(2));
    }
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
  }
  std::shared_ptr<const MachineConfig> config = Machine();
  if (config != nullptr && !config->shell_record_only) StartXdgOpen(target);
  return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
}

BOOL QuarnGetHostPathW(LPCWSTR lpPath, char* buffer, DWORD size) {
  std::string host;
  DWORD error = ERROR_PATH_NOT_FOUND;
  if (lpPath == nullptr || !quarn::HostPathOf(lpPath, &host, &error)) {
    SetLastError(error);
    return FALSE;
  }
  if (host.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, host.c_str(), host.size() + 1);
  return TRUE;
}
