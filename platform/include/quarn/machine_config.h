// machine.ini: the drive map and the settings of one machine.
//
// The file lies in the machine folder (machine_paths.h). It is plain INI text
// in UTF-8, one setting per line:
//
//   ; a line starting with ';' or '#' is a comment; blank lines are ignored
//   [drives]
//   C: = images/c.img          an NTFS image file (DRIVE_FIXED)
//   D: = /dev/sdb1             a block device holding NTFS (DRIVE_FIXED)
//   E: = images/e.img          a FAT12/16/32 image file or block device, told
//                              by its boot sector (DRIVE_FIXED)
//   Q: = install/              a Linux folder (DRIVE_REMOTE): files only,
//                              no volume control
//
//   [disk queue]
//   C: = 2                     requests the disk reports as queued
//                              (IOCTL_DISK_PERFORMANCE); 0 when not given
//
//   [power]                    fixes what GetSystemPowerStatus reports;
//   ACLineStatus = 0           without this section the state is read
//   BatteryFlag = 2            from /sys/class/power_supply. Fields left
//   BatteryLifePercent = 9     out report "unknown" (255, or -1 for the
//   BatteryLifeTime = 600      two lifetimes, which are in seconds)
//   BatteryFullLifeTime = -1
//
//   [clock]                    fixes the clock (GetLocalTime and the
//   local = 2026-03-01 02:30:00        FILETIME calls); without this
//   system = 2026-03-01 01:30:00.250   section the real clock is used
//   run = no
//
//   [processor]                fixes the processor load GetSystemTimes shows:
//   load = 35                  over any interval, busy time is this percent
//                              of all processor time (0 to 100); without
//                              this section the times are read from /proc
//
//   [time]                     runs the machine's time N times faster for
//   scale = 60                 tests: its clock (the real one, and a fixed
//                              clock with run = yes, from the moment
//                              machine.ini was written), its tick count,
//                              Sleep and the time limits of waits; a fixed
//                              clock with run = no stays still (default 1)
//
//   [network]                  fixes what InternetGetConnectedState reports;
//   connected = no             without this section a network interface
//                              other than loopback that is up counts
//
//   [windows]
//   directory = C:\Windows\    where Windows lies (default C:\Windows\)
//
//   [keyboards]                the keyboards of the boot-time program
//   KeyboardClass0 = keys/esc  (\Device\KeyboardClass0 to 9): a file or FIFO
//                              of 12-byte KEYBOARD_INPUT_DATA records, read
//                              one key at a time; without this section,
//                              qmachine boot gives keyboard 0 from its
//                              terminal (run/KeyboardClass0)
//
// Section and key names are compared without regard to case; a value is the
// rest of the line after '=', with surrounding blanks removed (there are no
// comments after a value, so paths may hold ';' and '#').
//
// Drives: the key is a letter and a colon. A relative target is relative to
// the machine folder. The kind is a folder when the target ends in '/' or is
// an existing directory, a block device when it is one, else an NTFS image
// (which need not exist yet). An image or block device whose boot sector is
// a FAT one is a FAT volume (drive_fs.h): the kind names where the volume
// lies, not its file system.
//
// Clock: `local` and `system` are "YYYY-MM-DD hh:mm:ss" with optional
// ".mmm" milliseconds; when one of them is left out it equals the other.
// With `run = no` (the default) the clock stands still at that time; with
// `run = yes` it shows that time at the moment machine.ini was last written
// and runs on from there with the real clock.
//
// Unknown sections and keys, a setting outside a section, a key given twice
// and values out of range are errors: the message names the file and line.
//
// The file is read again whenever it changes (its modification time, size or
// inode differ from the last read), so tests may rewrite it between calls;
// ReloadMachine() forces a fresh read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

enum class DriveKind { ntfs_image, block_device, folder };

struct MachineDrive {
  char letter = 'C';                // upper case
  DriveKind kind = DriveKind::ntfs_image;
  std::filesystem::path target;     // absolute, lexically normal, no trailing '/'
  uint32_t queue_depth = 0;         // [disk queue]
};

// The power state machine.ini fixes, with the SYSTEM_POWER_STATUS meanings.
struct FixedPower {
  uint8_t ac_line_status = 255;       // 0 offline, 1 online, 255 unknown
  uint8_t battery_flag = 255;         // 1 high, 2 low, 4 critical, 8 charging, 128 none, 255 unknown
  uint8_t battery_life_percent = 255; // 0..100, 255 unknown
  int64_t battery_life_time = -1;     // seconds, -1 unknown
  int64_t battery_full_life_time = -1;
};

// A broken-down time of the fixed clock.
struct ClockFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

struct FixedClock {
  ClockFields local;
  ClockFields system;  // UTC
  bool run = false;
  int64_t written_ns = 0;  // machine.ini's modification time (Unix ns), the start of a running clock
};

struct MachineConfig {
  std::filesystem::path dir;   // the machine folder
  std::filesystem::path file;  // dir / "machine.ini"
  std::vector<MachineDrive> drives;        // in letter order
  std::optional<FixedPower> power;         // none: read Linux
  std::optional<FixedClock> clock;         // none: the real clock
  std::optional<int> processor_load;       // percent; none: read /proc/stat
  int time_scale = 1;                      // [time] scale: the machine's time runs this much faster
  int64_t written_ns = 0;                  // machine.ini's modification time (Unix ns)
  std::string windows_directory = "C:\\Windows\\";  // UTF-8, ends in a backslash
  std::map<int, std::filesystem::path> keyboards;    // [keyboards]: N -> absolute path
  bool shell_record_only = false;          // [shell] open = record: ShellExecute hands nothing on
  std::optional<bool> connected;           // [network] connected; none: ask Linux

  // The drive of a letter (either case), or nullptr.
  const MachineDrive* FindDrive(char letter) const;
};

// Parses machine.ini text. `dir` is the machine folder (relative drive
// targets are resolved against it), `file` names the file in messages.
// Answers false with "file:line: what" in *error on the first bad line.
bool ParseMachineConfig(const std::string& text, const std::filesystem::path& dir,
                        const std::filesystem::path& file, MachineConfig* config,
                        std::string* error);

// Reads and parses dir/machine.ini. Answers false with a message naming the
// folder or the file when the folder is missing, the file cannot be read or
// it is malformed.
bool LoadMachineConfig(const std::filesystem::path& dir, MachineConfig* config, std::string* error);

// The configuration of the current machine (QUARN_MACHINE), read again when
// machine.ini changed. Answers nullptr when the machine folder is missing or
// machine.ini cannot be read or is malformed: the reason goes to stderr once
// per distinct message, and the last error is ERROR_PATH_NOT_FOUND (no
// machine folder), ERROR_FILE_NOT_FOUND (no machine.ini) or
// ERROR_INVALID_DATA (malformed). The answer stays valid while held, even
// when the file is read again meanwhile.
std::shared_ptr<const MachineConfig> Machine();

// For the calls that fall back to Linux (clock, power) when there is no
// machine: a missing machine folder answers true with *config nullptr,
// silently. Otherwise as Machine(): true with the configuration, or false
// (reported, last error set) when machine.ini is missing or malformed.
bool MachineIfPresent(std::shared_ptr<const MachineConfig>* config);

// Forgets the last read, so that the next Machine() reads machine.ini anew.
void ReloadMachine();

// Renders a configuration as machine.ini text that parses back to the same
// settings (drive targets are written relative to the machine folder when
// they lie inside it). Used by qmachine init.
std::string FormatMachineConfig(const MachineConfig& config);

}  // namespace quarn
