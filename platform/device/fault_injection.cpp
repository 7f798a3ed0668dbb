#include "device/fault_injection.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "device/write_back_model.h"

namespace quarn::ntfs {

namespace {

std::atomic<uint64_t> g_writes{0};

// The write count at which to stop, 0 for never; read once.
uint64_t StopAfter() {
  static const uint64_t limit = [] {
    const char* text = std::getenv("QUARN_FAULT_STOP_AFTER_WRITES");
    if (text == nullptr || *text == '\0') return uint64_t{0};
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    return (end != nullptr && *end == '\0') ? static_cast<uint64_t>(value) : uint64_t{0};
  }();
  return limit;
}

// The write from which on writes fail and the errno they fail with (see
// the header); {0, 0} for none. Read once; a value that is not understood
// ends the process, as a sweep must not run with another fault than asked.
struct FailingWrites {
  uint64_t from = 0;
  int error = 0;
};
const FailingWrites& AskedFailure() {
  static const FailingWrites failure = [] {
    const char* text = std::getenv("QUARN_FAULT_FAIL_WRITES");
    if (text == nullptr || *text == '\0') return FailingWrites{};
    char* end = nullptr;
    const unsigned long long from = std::strtoull(text, &end, 10);
    const std::string kind = end != nullptr ? end : "?";
    const int error = kind == ":ENOSPC" ? ENOSPC : kind.empty() || kind == ":EIO" ? EIO : 0;
    if (from == 0 || error == 0) {
      std::fprintf(stderr,
                   "quarn: QUARN_FAULT_FAIL_WRITES=%s is not a number above 0, with :EIO or "
                   ":ENOSPC after it or nothing\n",
                   text);
      _exit(2);
    }
    return FailingWrites{from, error};
  }();
  return failure;
}

// What QUARN_FAULT_POWER_LOSS asks for, read once; nothing when unset.
const std::optional<Fate>& AskedFate() {
  static const std::optional<Fate> fate = []() -> std::optional<Fate> {
    const char* text = std::getenv("QUARN_FAULT_POWER_LOSS");
    if (text == nullptr || *text == '\0') return std::nullopt;
    if (std::strcmp(text, "all") == 0) return Fate::AllLost();
    char* end = nullptr;
    unsigned long long seed = std::strtoull(text, &end, 10);
    if (end == nullptr || *end != '\0' || seed == 0) {
      std::fprintf(stderr,
                   "quarn: QUARN_FAULT_POWER_LOSS=%s is neither \"all\" nor a number above 0\n",
                   text);
      _exit(2);
    }
    return Fate::Drawn(seed);
  }();
  return fate;
}

}  // namespace

WriteBackModel* PowerLossModel() {
  // Never destroyed: the device's last writes come during the process's exit.
  static WriteBackModel* model = AskedFate() ? new WriteBackModel() : nullptr;
  return model;
}

void CountDeviceWrite() {
  uint64_t n = ++g_writes;
  uint64_t limit = StopAfter();
  if (limit == 0 || n < limit) return;
  if (WriteBackModel* model = PowerLossModel()) model->LosePower(*AskedFate());
  _exit(kFaultExitCode);
}

int InjectedWriteError() {
  const FailingWrites& failure = AskedFailure();
  return failure.from != 0 && g_writes.load() + 1 >= failure.from ? failure.error : 0;
}

uint64_t DeviceWritesCounted() { return g_writes.load(); }

void ReportDeviceWrites() {
  const char* path = std::getenv("QUARN_FAULT_COUNT_FILE");
  if (path == nullptr || *path == '\0') return;
  std::FILE* file = std::fopen(path, "w");
  bool written = file != nullptr &&
                 std::fprintf(file, "%llu\n",
                              static_cast<unsigned long long>(DeviceWritesCounted())) > 0;
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "quarn: cannot write the device write count to %s\n", path);
}

}  // namespace quarn::ntfs
