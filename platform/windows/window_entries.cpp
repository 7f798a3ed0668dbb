/*
 * Keeps the machine's window registry as one file per window in a shared folder, with an OFD lock
 * as the sign of life. PublishWindowEntry writes the class and title into a hidden temporary file,
 * locks its first byte for reading and only then renames it to its final name, so a reader never
 * meets a live file unlocked. ReadLiveEntry tests for that lock, removes files without it and
 * reads the two lines; LiveWindows runs it over every well-formed name and sorts the result, and
 * LiveWindow searches that list. WithdrawWindowEntry removes the name before closing the locking
 * descriptor.
 */
#include "windows/window_entries.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "quarn/machine_paths.h"
#include "quarn/utf16_convert.h"
#include "win/errors.h"

namespace quarn {
namespace {

// Window ids take the low 24 bits of a handle, the process id the bits above.
constexpr uint32_t kIdBits = 24;

struct flock FirstByte(short type) {
  struct flock range{};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  return range;
}

// "<pid>-<id>-<key>.win" -> its parts; false for any other name.
bool ParseEntryName(const std::string& name, WindowEntry* entry) {
  unsigned pid = 0, id = 0;
  unsigned long long key = 0;
  int used = 0;
  // %16llx reads at most 16 hex digits and %n records how far the scan got, so text after ".win"
  // fails the next check; a temporary name, starting with ".", fails at the first %u.
  if (std::sscanf(name.c_str(), "%u-%u-%16llx.win%n", &pid, &id, &key, &used) != 3) return false;
  if (static_cast<size_t>(used) != name.size() || id == 0 || id >= (1u << kIdBits)) return false;
  entry->pid = pid;
  entry->id = id;
  entry->key = key;
  entry->hwnd = WindowHandleFor(pid, id);
  return true;
}

std::string EntryName(const WindowEntry& entry) {
  char name[80];
  // The key is padded to 16 hex digits, the width ParseEntryName reads back.
  std::snprintf(name, sizeof name, "%" PRIu32 "-%" PRIu32 "-%016" PRIx64 ".win", entry.pid, entry.id,
                entry.key);
  return name;
}

// One line of an entry file: a line break would split it.
std::string EntryLine(const std::u16string& text) {
  std::string line = Utf16ToUtf8(text);
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  return line + "\n";
}

// Reads the entry file at path when a live process holds it; a dead one is
// removed. False when it is dead or unreadable.
bool ReadLiveEntry(const std::filesystem::path& path, WindowEntry* entry) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock range = FirstByte(F_WRLCK);
  // Asks whether a write lock on byte 0 could be taken; the publisher's read lock conflicts, so
  // F_UNLCK, like a failed query, means nobody holds the file.
  if (fcntl(fd, F_OFD_GETLK, &range) != 0 || range.l_type == F_UNLCK) {
    close(fd);
    // Its holder is gone, and a live window's file is never unlocked: a
    // file becomes visible only once locked.
    unlink(path.c_str());
    return false;
  }
  std::string text;
  char buffer[1024];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536) text.append(buffer, got);
  close(fd);
  size_t first = text.find('\n');
  size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
  // A file without two line ends is skipped but not removed.
  if (second == std::string::npos) return false;
  entry->className = Utf8ToUtf16(std::string_view(text).substr(0, first));
  entry->title = Utf8ToUtf16(std::string_view(text).substr(first + 1, second - first - 1));
  return true;
}

}  // namespace

HWND WindowHandleFor(uint32_t pid, uint32_t id) {
  // With pid 1234 and id 5 the handle is 1234 * 2^24 + 5 = 20703084549.
  return reinterpret_cast<HWND>(static_cast<uintptr_t>((static_cast<uint64_t>(pid) << kIdBits) | id));
}

std::filesystem::path WindowFolder() { return MachineRunDir() / "windows"; }

std::optional<std::vector<WindowEntry>> LiveWindows() {
  std::vector<WindowEntry> windows;
  std::error_code error;
  std::filesystem::directory_iterator listing(WindowFolder(), error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return windows;
    return std::nullopt;
  }
  for (const std::filesystem::directory_entry& file : listing) {
    WindowEntry entry;
    if (!ParseEntryName(file.path().filename().string(), &entry)) continue;
    if (ReadLiveEntry(file.path(), &entry)) windows.push_back(std::move(entry));
  }
  std::sort(windows.begin(), windows.end(), [](const WindowEntry& a, const WindowEntry& b) {
    return a.pid != b.pid ? a.pid < b.pid : a.id < b.id;
  });
  return windows;
}

std::optional<WindowEntry> LiveWindow(HWND hwnd) {
  uint64_t value = reinterpret_cast<uintptr_t>(hwnd);
  uint32_t id = static_cast<uint32_t>(value & ((1u << kIdBits) - 1));
  uint64_t pid = value >> kIdBits;
  // A zero id or pid, or a pid wider than 32 bits, is refused without reading the folder.
  if (id == 0 || pid == 0 || pid > UINT32_MAX) return std::nullopt;
  std::optional<std::vector<WindowEntry>> windows = LiveWindows();
  if (!windows) return std::nullopt;
  for (WindowEntry& entry : *windows) {
    if (entry.hwnd == hwnd) return std::move(entry);
  }
  return std::nullopt;
}

int PublishWindowEntry(const WindowEntry& entry, std::filesystem::path* file) {
  std::filesystem::path folder = WindowFolder();
  std::error_code error;
  // A failure here is not checked; it shows as a failed open below.
  std::filesystem::create_directories(folder, error);
  std::filesystem::path final_path = folder / EntryName(entry);
  std::filesystem::path temporary = folder / ("." + EntryName(entry) + ".new");
  int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  struct flock range = FirstByte(F_RDLCK);
  std::string text = EntryLine(entry.className) + EntryLine(entry.title);
  // The lock is taken before the rename, so the final name never appears unlocked; a failed step
  // closes the descriptor, dropping the lock, and removes the temporary file.
  bool written = fcntl(fd, F_OFD_SETLK, &range) == 0 &&
                 write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                 rename(temporary.c_str(), final_path.c_str()) == 0;
  if (!written) {
    close(fd);
    unlink(temporary.c_str());
    SetLastError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  *file = final_path;
  return fd;
}

void WithdrawWindowEntry(const std::filesystem::path& file, int fd) {
  // The name goes first, while the lock still holds, so the file never sits under its name
  // unlocked.
  unlink(file.c_str());
  close(fd);
}

std::string WindowSocketName(uint64_t key) {
  char name[64];
  std::snprintf(name, sizeof name, "quarn-windows-%016" PRIx64, key);
  return name;
}

}  // namespace quarn
