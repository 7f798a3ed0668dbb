// The machine's registered windows as files under run/windows/, one file per
// window, named "<pid>-<id>-<key>.win": the process id, the window's number
// in its process, and the key of the process's message socket. The file holds
// the class and the title, one line each, in UTF-8. Its process keeps it
// open with an OFD lock while the window is registered; the kernel drops the
// lock when the process ends however it ends, so a file nobody locks is a
// dead window, skipped and removed by whoever comes across it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "win/window.h"

namespace quarn {

struct WindowEntry {
  HWND hwnd = nullptr;
  uint32_t pid = 0;
  uint32_t id = 0;
  uint64_t key = 0;  // names the process's message socket
  std::u16string className;
  std::u16string title;
};

// A window's handle: its process id and its number, which never reaches 2^24.
HWND WindowHandleFor(uint32_t pid, uint32_t id);

// MachineRunDir() / "windows".
std::filesystem::path WindowFolder();

// The live windows of the machine, ordered by process id and number. Nothing
// when the folder cannot be read (no folder at all is no windows).
std::optional<std::vector<WindowEntry>> LiveWindows();

// The live window with this handle.
std::optional<WindowEntry> LiveWindow(HWND hwnd);

// Publishes a window of this process: its file, locked before it becomes
// visible, whose path goes to *file. Answers the open descriptor that keeps
// it alive (closed by WithdrawWindowEntry), or -1 with the last error set.
int PublishWindowEntry(const WindowEntry& entry, std::filesystem::path* file);

// Removes the window's file and closes the descriptor that kept it alive.
void WithdrawWindowEntry(const std::filesystem::path& file, int fd);

// The abstract socket address's name for a process key (no leading NUL).
std::string WindowSocketName(uint64_t key);

}  // namespace quarn
