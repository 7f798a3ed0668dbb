/*
 * Counts completed device writes in one process-wide atomic counter and ends the process at once
 * when the count reaches a limit read from the environment. CountDeviceWrite is the only call that
 * raises the counter and checks the limit; ReportDeviceWrites writes the count to a file on
 * request.
 */
#include "ntfs/fault_injection.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace quarn::ntfs {

namespace {

std::atomic<uint64_t> g_writes{0};

// The write count at which to stop, 0 for never; read once.
uint64_t StopAfter() {
  // The lambda runs once, so a change to the variable after the first write is not seen; text with
  // anything after the digits, such as "12x", gives 0, which turns stopping off.
  static const uint64_t limit = [] {
    const char* text = std::getenv("QUARN_FAULT_STOP_AFTER_WRITES");
    if (text == nullptr || *text == '\0') return uint64_t{0};
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    return (end != nullptr && *end == '\0') ? static_cast<uint64_t>(value) : uint64_t{0};
  }();
  return limit;
}

}  // namespace

void CountDeviceWrite() {
  uint64_t n = ++g_writes;
  uint64_t limit = StopAfter();
  if (limit != 0 && n >= limit) _exit(kFaultExitCode);
}

uint64_t DeviceWritesCounted() { return g_writes.load(); }

void ReportDeviceWrites() {
  const char* path = std::getenv("QUARN_FAULT_COUNT_FILE");
  if (path == nullptr || *path == '\0') return;
  std::FILE* file = std::fopen(path, "w");
  bool written = file != nullptr &&
                 std::fprintf(file, "%llu\n",
                              static_cast<unsigned long long>(DeviceWritesCounted())) > 0;
  // A failed fclose can lose the buffered number, so it counts as a failed write.
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "quarn: cannot write the device write count to %s\n", path);
}

}  // namespace quarn::ntfs
