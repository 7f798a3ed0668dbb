// The service's shared status record, as the programs lay it out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace named_test {

inline constexpr char16_t kMappingName[] = u"Global\\QuarnApplicationSpecificSharedMem";
inline constexpr char16_t kMutexName[] = u"Global\\QuarnDefragADMutex";

struct StatusRecord {
  int32_t quitTray;
  char16_t statusText[1024];
  int32_t idle;
  int32_t running;
};
static_assert(sizeof(StatusRecord) == 2060);
static_assert(offsetof(StatusRecord, statusText) == 4);
static_assert(offsetof(StatusRecord, idle) == 2052);
static_assert(offsetof(StatusRecord, running) == 2056);

}  // namespace named_test
