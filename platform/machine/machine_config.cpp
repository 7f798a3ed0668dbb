// Parsing machine.ini (the format is described in machine_config.h).

#include "quarn/machine_config.h"
#include "quarn/machine_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace quarn {
namespace {

// Bytes go through unsigned char before isspace, so UTF-8 bytes above 0x7F are not negative; an
// all-space string comes back empty.
std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Lowers byte by byte; every key, section and word comparison below goes through it, so they are
// case-insensitive.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A whole decimal integer within [low, high], or nothing.
std::optional<int64_t> Integer(const std::string& text, int64_t low, int64_t high) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes a leading '-' but no '+' or spaces; trailing text such as "12x" leaves next
  // short of end and is refused.
  auto [next, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || next != end || value < low || value > high)
    return std::nullopt;
  return value;
}

// "X:" with X a letter, answered in upper case; 0 when the key is not one.
char DriveLetter(const std::string& key) {
  // "c:" and "C:" both answer 'C', so a drive key is case-insensitive and the letters stored are
  // always upper case.
  if (key.size() != 2 || key[1] != ':' || !std::isalpha(static_cast<unsigned char>(key[0])))
    return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
}

// A key, value or section name of the file as a message quotes it: whole
// when short, else its first kQuotedBytes bytes (cut at a character's start)
// and "...", so that a damaged file with a line of megabytes gives a message
// of one screen line.
constexpr size_t kQuotedBytes = 80;
std::string Quoted(const std::string& text) {
  if (text.size() <= kQuotedBytes) return text;
  size_t cut = kQuotedBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// "YYYY-MM-DD hh:mm:ss[.mmm]" with every field in range (years 1601..30827,
// the span of SYSTEMTIME).
std::optional<ClockFields> ClockTime(const std::string& text) {
  // Positions of the separators in "YYYY-MM-DD hh:mm:ss.mmm"; every other
  // position holds a digit.
  static const char kShape[] = "0000-00-00 00:00:00.000";
  // Only the two exact lengths are taken, so kShape (23 characters) covers every index checked
  // below.
  if (text.size() != 19 && text.size() != 23) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    // "2026-03-01 02:30:00" passes: each '0' in kShape wants a digit, and every other position
    // wants that same separator.
    if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  // stoi cannot throw here, since every field has already been checked to be digits only.
  auto field = [&](size_t at, size_t width) { return std::stoi(text.substr(at, width)); };
  ClockFields t;
  t.year = field(0, 4);
  t.month = field(5, 2);
  t.day = field(8, 2);
  t.hour = field(11, 2);
  t.minute = field(14, 2);
  t.second = field(17, 2);
  t.millisecond = text.size() == 23 ? field(20, 3) : 0;
  // Milliseconds need no range check, since three digits cannot exceed 999; DaysInMonth refuses
  // dates such as 2025-02-29.
  if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59)
    return std::nullopt;
  return t;
}

// Case-insensitive: "Yes", "TRUE" and "1" all answer true.
std::optional<bool> YesNo(const std::string& text) {
  std::string word = Lower(text);
  if (word == "yes" || word == "1" || word == "true") return true;
  if (word == "no" || word == "0" || word == "false") return false;
  return std::nullopt;
}

// The drive kind of a target: a folder when written with a trailing '/' or
// when it is a directory, a block device when it is one, else an image.
DriveKind KindOf(const std::string& value, const std::filesystem::path& target) {
  // The caller has already refused an empty value, so back() is valid. A trailing '/' makes a
  // folder even if nothing exists there yet, and a target that cannot be stat'ed is taken as an
  // NTFS image.
  if (value.back() == '/') return DriveKind::folder;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return DriveKind::folder;
    if (S_ISBLK(st.st_mode)) return DriveKind::block_device;
  }
  return DriveKind::ntfs_image;
}

// A relative value is taken from the machine folder, not the current directory. Trailing slashes
// are stripped so that "disks/c/" and "disks/c" give the same target, while "/" stays as it is.
std::filesystem::path Resolve(const std::filesystem::path& dir, const std::string& value) {
  std::filesystem::path target = std::filesystem::path(value).is_absolute()
                                     ? std::filesystem::path(value)
                                     : std::filesystem::absolute(dir) / value;
  target = target.lexically_normal();
  std::string text = target.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// One pass over the lines; the Parse loop turns each line into a section or a setting. [disk
// queue] lines are kept in queue_depths_ and [clock] values in local_ and system_ until Finish,
// because they depend on the whole file. The first error stops the parse and leaves its text in
// message_.
class Parser {
 public:
  Parser(const std::filesystem::path& dir, const std::filesystem::path& file, MachineConfig* config)
      : dir_(dir), file_(file), config_(config) {}

  bool Parse(const std::string& text, std::string* error) {
    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
      ++line_;
      // Drops the '\r' of a CRLF line, so files saved on Windows parse the same.
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      // A NUL would cut a path short where the system reads it.
      if (raw.find('\0') != std::string::npos) {
        Fail("the line holds a NUL byte at column " + std::to_string(raw.find('\0') + 1) +
             " (the file is damaged)");
        *error = message_;
        return false;
      }
      std::string content = Trim(raw);
      // A comment must start the line (after trimming); a ';' after a value is part of the value.
      if (content.empty() || content[0] == ';' || content[0] == '#') continue;
      if (!ParseLine(content)) {
        *error = message_;
        return false;
      }
    }
    if (!Finish()) {
      *error = message_;
      return false;
    }
    return true;
  }

 private:
  // Always answers false, so a check can end with return Fail(...). A nonzero line overrides line_
  // for errors found in Finish, after the last line has been read.
  bool Fail(const std::string& what, int line = 0) {
    message_ = file_.string() + ":" + std::to_string(line != 0 ? line : line_) + ": " + what;
    return false;
  }

  bool ParseLine(const std::string& content) {
    if (content[0] == '[') {
      if (content.back() != ']') return Fail("a section header must end in ']'");
      // The header's name is trimmed and lowered, so "[ Drives ]" opens [drives].
      section_ = Lower(Trim(content.substr(1, content.size() - 2)));
      static const std::set<std::string> kSections = {"drives", "disk queue", "power", "clock",
                                                      "processor", "time", "windows", "keyboards",
                                                      "shell", "network"};
      if (!kSections.count(section_))
        return Fail("unknown section [" + Quoted(content.substr(1, content.size() - 2)) + "]");
      if (!seen_sections_.insert(section_).second)
        return Fail("section [" + section_ + "] appears twice");
      // A [power] header creates power with its defaults before any key, so Power can dereference
      // it, and an empty [power] still fixes the power state.
      if (section_ == "power") config_->power = FixedPower{};
      // Kept so that Finish can point at the header if the section lacks both times.
      if (section_ == "clock") clock_line_ = line_;
      return true;
    }
    // Only the first '=' splits, so a value may itself contain '='.
    size_t equals = content.find('=');
    if (equals == std::string::npos) return Fail("expected 'key = value' or '[section]'");
    std::string key = Trim(content.substr(0, equals));
    std::string value = Trim(content.substr(equals + 1));
    if (key.empty()) return Fail("a setting without a key");
    if (section_.empty()) return Fail("setting '" + Quoted(key) + "' outside any section");
    // The key is section + '\n' + lowered key; a line never holds '\n', so keys of different
    // sections cannot collide, and "C:" twice in [drives] (in any case) is refused.
    if (!seen_keys_.insert(section_ + "\n" + Lower(key)).second)
      return Fail("'" + Quoted(key) + "' is given twice in [" + section_ + "]");
    if (section_ == "drives") return Drive(key, value);
    if (section_ == "disk queue") return QueueDepth(key, value);
    if (section_ == "power") return Power(key, value);
    if (section_ == "clock") return Clock(key, value);
    if (section_ == "processor") return Processor(key, value);
    if (section_ == "keyboards") return Keyboard(key, value);
    if (section_ == "time") return Time(key, value);
    if (section_ == "shell") return Shell(key, value);
    if (section_ == "network") return Network(key, value);
    // With kSections checked at the header, [windows] is the only section left to reach here.
    return Windows(key, value);
  }

  bool Drive(const std::string& key, const std::string& value) {
    char letter = DriveLetter(key);
    if (letter == 0) return Fail("'" + Quoted(key) + "' is not a drive letter such as C:");
    if (value.empty()) return Fail("drive " + std::string(1, letter) + ": has no target");
    MachineDrive drive;
    drive.letter = letter;
    drive.target = Resolve(dir_, value);
    drive.kind = KindOf(value, drive.target);
    // Letters are unique here, because the duplicate key check above already saw "X:".
    config_->drives.push_back(drive);
    return true;
  }

  bool QueueDepth(const std::string& key, const std::string& value) {
    char letter = DriveLetter(key);
    if (letter == 0) return Fail("'" + Quoted(key) + "' is not a drive letter such as C:");
    // Depths from 0 to 1048576 (1 << 20) are taken.
    std::optional<int64_t> depth = Integer(value, 0, 1 << 20);
    if (!depth) return Fail("queue depth '" + Quoted(value) + "' is not a whole number from 0");
    queue_depths_.push_back({letter, static_cast<uint32_t>(*depth), line_});
    return true;
  }

  bool Power(const std::string& key, const std::string& value) {
    FixedPower& power = *config_->power;
    std::string name = Lower(key);
    if (name == "aclinestatus") {
      std::optional<int64_t> v = Integer(value, 0, 255);
      // Only 0, 1 and 255 are valid; 2 to 254 are refused even though they fit the byte.
      if (!v || (*v != 0 && *v != 1 && *v != 255))
        return Fail("ACLineStatus must be 0, 1 or 255, not '" + Quoted(value) + "'");
      power.ac_line_status = static_cast<uint8_t>(*v);
    } else if (name == "batteryflag") {
      std::optional<int64_t> v = Integer(value, 0, 255);
      if (!v)
        return Fail("BatteryFlag must be a number from 0 to 255, not '" + Quoted(value) + "'");
      power.battery_flag = static_cast<uint8_t>(*v);
    } else if (name == "batterylifepercent") {
      std::optional<int64_t> v = Integer(value, 0, 255);
      if (!v || (*v > 100 && *v != 255))
        return Fail("BatteryLifePercent must be 0 to 100 or 255, not '" + Quoted(value) + "'");
      power.battery_life_percent = static_cast<uint8_t>(*v);
    } else if (name == "batterylifetime" || name == "batteryfulllifetime") {
      // -1 is taken as well as 0 to 0xFFFFFFFE seconds.
      std::optional<int64_t> v = Integer(value, -1, 0xFFFFFFFEll);
      if (!v) return Fail(key + " must be a number of seconds or -1, not '" + Quoted(value) + "'");
      (name == "batterylifetime" ? power.battery_life_time : power.battery_full_life_time) = *v;
    } else {
      return Fail("unknown key '" + Quoted(key) + "' in [power]");
    }
    return true;
  }

  bool Clock(const std::string& key, const std::string& value) {
    std::string name = Lower(key);
    if (name == "run") {
      std::optional<bool> run = YesNo(value);
      if (!run) return Fail("run must be yes or no, not '" + Quoted(value) + "'");
      run_ = *run;
      return true;
    }
    if (name != "local" && name != "system")
      return Fail("unknown key '" + Quoted(key) + "' in [clock]");
    std::optional<ClockFields> time = ClockTime(value);
    if (!time)
      return Fail(key + " must be a time such as 2026-03-01 02:30:00, not '" + Quoted(value) + "'");
    (name == "local" ? local_ : system_) = *time;
    return true;
  }

  bool Processor(const std::string& key, const std::string& value) {
    if (Lower(key) != "load") return Fail("unknown key '" + Quoted(key) + "' in [processor]");
    std::optional<int64_t> load = Integer(value, 0, 100);
    if (!load) return Fail("load must be a percent from 0 to 100, not '" + Quoted(value) + "'");
    config_->processor_load = static_cast<int>(*load);
    return true;
  }

  bool Keyboard(const std::string& key, const std::string& value) {
    const std::string name = Lower(key);
    const std::string prefix = "keyboardclass";
    if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
        !std::isdigit(static_cast<unsigned char>(name.back())))
      return Fail("'" + Quoted(key) + "' is not a keyboard such as KeyboardClass0");
    if (value.empty()) return Fail(key + " has no file");
    // The size check allows exactly one digit, so the index is 0 to 9 and "KeyboardClass10" is
    // refused.
    config_->keyboards[name.back() - '0'] = Resolve(dir_, value);
    return true;
  }

  bool Time(const std::string& key, const std::string& value) {
    if (Lower(key) != "scale") return Fail("unknown key '" + Quoted(key) + "' in [time]");
    std::optional<int64_t> scale = Integer(value, 1, 100000);
    if (!scale)
      return Fail("scale must be a whole number from 1 to 100000, not '" + Quoted(value) + "'");
    config_->time_scale = static_cast<int>(*scale);
    return true;
  }

  bool Shell(const std::string& key, const std::string& value) {
    if (Lower(key) != "open") return Fail("unknown key '" + Quoted(key) + "' in [shell]");
    // The value is compared lowered, so "Record" and "XDG-Open" are taken.
    if (Lower(value) != "record" && Lower(value) != "xdg-open")
      return Fail("open must be record or xdg-open, not '" + Quoted(value) + "'");
    config_->shell_record_only = Lower(value) == "record";
    return true;
  }

  bool Network(const std::string& key, const std::string& value) {
    if (Lower(key) != "connected") return Fail("unknown key '" + Quoted(key) + "' in [network]");
    std::optional<bool> connected = YesNo(value);
    if (!connected) return Fail("connected must be yes or no, not '" + Quoted(value) + "'");
    config_->connected = *connected;
    return true;
  }

  bool Windows(const std::string& key, const std::string& value) {
    if (Lower(key) != "directory") return Fail("unknown key '" + Quoted(key) + "' in [windows]");
    // The value must start with a letter, ':' and '\'. A missing trailing backslash is added, so
    // "C:\Windows" is stored as "C:\Windows\".
    if (value.size() < 3 || !std::isalpha(static_cast<unsigned char>(value[0])) ||
        value[1] != ':' || value[2] != '\\')
      return Fail("directory must be a path such as C:\\Windows\\, not '" + Quoted(value) + "'");
    config_->windows_directory = value.back() == '\\' ? value : value + "\\";
    return true;
  }

  bool Finish() {
    // Drives end up in ascending letter order, whatever the order of their lines.
    std::sort(config_->drives.begin(), config_->drives.end(),
              [](const MachineDrive& a, const MachineDrive& b) { return a.letter < b.letter; });
    for (const QueueSetting& setting : queue_depths_) {
      MachineDrive* drive = nullptr;
      for (MachineDrive& d : config_->drives)
        if (d.letter == setting.letter) drive = &d;
      if (drive == nullptr)
        return Fail("queue depth for " + std::string(1, setting.letter) +
                        ": which is not in [drives]",
                    setting.line);
      drive->queue_depth = setting.depth;
    }
    if (seen_sections_.count("clock")) {
      // When only one of local and system is given, it serves as both.
      if (!local_ && !system_) return Fail("[clock] needs local or system", clock_line_);
      FixedClock clock;
      clock.local = local_ ? *local_ : *system_;
      clock.system = system_ ? *system_ : *local_;
      clock.run = run_;
      config_->clock = clock;
    }
    return true;
  }

  struct QueueSetting {
    char letter;
    uint32_t depth;
    int line;
  };

  std::filesystem::path dir_, file_;
  MachineConfig* config_;
  // Counts every line read, blank and comment lines included, so messages give 1-based file lines.
  int line_ = 0;
  int clock_line_ = 0;
  std::string section_;
  std::set<std::string> seen_sections_, seen_keys_;
  std::vector<QueueSetting> queue_depths_;
  std::optional<ClockFields> local_, system_;
  bool run_ = false;
  std::string message_;
};

}  // namespace

// Lowers nothing: the stored letters are upper case, so the argument is raised to match and 'c'
// finds drive C.
const MachineDrive* MachineConfig::FindDrive(char letter) const {
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const MachineDrive& drive : drives)
    if (drive.letter == upper) return &drive;
  return nullptr;
}

bool ParseMachineConfig(const std::string& text, const std::filesystem::path& dir,
                        const std::filesystem::path& file, MachineConfig* config,
                        std::string* error) {
  // The parse fills a fresh config, so *config is left untouched when any line fails.
  MachineConfig parsed;
  parsed.dir = dir;
  parsed.file = file;
  if (!Parser(dir, file, &parsed).Parse(text, error)) return false;
  *config = std::move(parsed);
  return true;
}

bool LoadMachineConfig(const std::filesystem::path& dir, MachineConfig* config, std::string* error) {
  std::filesystem::path file = dir / "machine.ini";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = MachineFolderProblem(dir);
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  // The stat of the file supplies the modification time stored below.
  if (!in || stat(file.c_str(), &st) != 0) {
    *error = file.string() + ": cannot be read (not a machine folder? create one with qmachine init)";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    *error = file.string() + ": read error";
    return false;
  }
  if (!ParseMachineConfig(text.str(), dir, file, config, error)) return false;
  // The file's modification time in nanoseconds; a fixed clock gets the same stamp.
  config->written_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  if (config->clock) config->clock->written_ns = config->written_ns;
  return true;
}

}  // namespace quarn
