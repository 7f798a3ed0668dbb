/*
 * Decides which move policy is in force and parses the machine's move_policy.ini. A policy set in
 * process by SetMovePolicy wins. Otherwise CurrentMovePolicy rereads the file only when
 * g_policy_folder.Changed() answers true, and caches the result with any parse error in
 * g_file_policy. One mutex guards g_policy, g_file_policy and g_policy_folder, while the boot-time
 * flag is a separate atomic. Policies are shared as const objects and replaced whole, so a pointer
 * a caller holds stays valid.
 */
#include "ntfs/move_policy.h"

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "quarn/boot_phase.h"
#include "quarn/machine_paths.h"

namespace quarn::ntfs {

namespace {

// -1: not set in process, so the machine's BootExecute phase decides.
std::atomic<int> g_boot_time{-1};
std::mutex g_policy_mutex;
std::shared_ptr<const MovePolicy> g_policy;  // set in process

// What the machine's policy file said when it was read last.
struct FilePolicy {
  std::shared_ptr<const MovePolicy> policy;
  std::string error;  // a malformed file: every move is refused
};
FilePolicy g_file_policy;
FollowedMachineFolder g_policy_folder;  // whose file g_file_policy is

// Strips spaces, tabs and carriage returns from both ends, so CRLF lines parse like LF ones; an
// all-blank line becomes empty.
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Reads and parses the policy file of a machine folder; a missing one holds
// the defaults.
FilePolicy ReadPolicyFile(const std::filesystem::path& dir) {
  FilePolicy read;
  const std::filesystem::path file = dir / "move_policy.ini";
  auto policy = std::make_shared<MovePolicy>();
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened leaves the defaults with no error.
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    if (!ParseMovePolicy(text.str(), policy.get(), &read.error)) {
      // The policy falls back to the defaults, but the kept error still makes every move refused.
      read.error = file.string() + ": " + read.error;
      *policy = MovePolicy{};
    }
  }
  read.policy = std::move(policy);
  return read;
}

}  // namespace

// Decodes UTF-8 (BMP and surrogate pairs).
bool PolicyTextToUtf16(const std::string& in, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < in.size();) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    uint32_t cp;
    size_t extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      return false;
    }
    // The last continuation byte must lie inside the text: for "\xC3\xA9" (size 2, i 0, extra 1),
    // 1 < 2 passes, while a lead byte at the end fails.
    if (i + extra >= in.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(in[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    i += extra + 1;
    // Code points above the BMP become a surrogate pair: U+1F600 leaves 0xF600, giving 0xD800 +
    // 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
  }
  return true;
}

void SetBootTimeContext(bool boot_time) { g_boot_time = boot_time ? 1 : 0; }

bool IsBootTimeContext() {
  // Read once, so a concurrent SetBootTimeContext cannot change the value between the test and its
  // use.
  const int set = g_boot_time;
  return set < 0 ? IsBootExecuteProcess() : set == 1;
}

void SetMovePolicy(std::optional<MovePolicy> policy) {
  std::shared_ptr<const MovePolicy> set;
  // The policy is moved into its shared object before the lock is taken, keeping the allocation
  // out of the locked section.
  if (policy) set = std::make_shared<const MovePolicy>(std::move(*policy));
  std::lock_guard<std::mutex> guard(g_policy_mutex);
  g_policy = std::move(set);
}

bool ParseMovePolicy(const std::string& text, MovePolicy* policy, std::string* error) {
  *policy = MovePolicy{};
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      *error = "line " + std::to_string(number) + ": expected key = value";
      return false;
    }
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    if (key == "refuse") {
      std::u16string path;
      if (value.empty() || !PolicyTextToUtf16(value, &path)) {
        *error = "line " + std::to_string(number) + ": bad path";
        return false;
      }
      policy->refused_paths.push_back(path);
    } else if (key == "metadata_records_below") {
      std::istringstream in(value);
      uint64_t n = 0;
      // The eof test rejects trailing text such as "24x".
      if (!(in >> n) || !in.eof() || n < 16) {
        *error = "line " + std::to_string(number) + ": expected a number of 16 or more";
        return false;
      }
      policy->metadata_records_below = n;
    } else if (key == "taken") {
      std::istringstream in(value);
      uint64_t first = 0, count = 0;
      // Skipping trailing whitespace before the eof test allows blanks after the count but not a
      // third field.
      if (!(in >> first >> count) || !(in >> std::ws).eof() || count == 0) {
        *error = "line " + std::to_string(number) + ": expected first cluster and count";
        return false;
      }
      policy->taken_clusters.emplace_back(first, count);
    } else {
      *error = "line " + std::to_string(number) + ": unknown key " + key;
      return false;
    }
  }
  return true;
}

std::shared_ptr<const MovePolicy> CurrentMovePolicy(std::string* error) {
  std::lock_guard<std::mutex> guard(g_policy_mutex);
  error->clear();
  // An in-process policy answers without looking at the folder or the file.
  if (g_policy) return g_policy;
  if (g_policy_folder.Changed()) g_file_policy = ReadPolicyFile(g_policy_folder.dir());
  *error = g_file_policy.error;
  return g_file_policy.policy;
}

void ReloadMovePolicy() {
  std::lock_guard<std::mutex> guard(g_policy_mutex);
  g_file_policy = FilePolicy{};
  g_policy_folder.Forget();
}

}  // namespace quarn::ntfs
