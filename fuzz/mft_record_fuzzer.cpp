// libFuzzer target: one FILE record through the fixups and the record parser.
#include "mft_record_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzMftRecord(data, size);
  return 0;
}
