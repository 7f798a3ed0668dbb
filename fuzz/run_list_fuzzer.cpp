// libFuzzer target: arbitrary bytes through the run-list decoder.
#include "mft_record_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzRunList(data, size);
  return 0;
}
