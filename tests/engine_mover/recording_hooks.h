// The host hooks of this test program: they record what the engine reports.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine_hooks.h"

namespace quarn_test {

struct HookEvent {
  std::string kind;  // "status", "started", "finished"
  std::u16string text;
  ULONGLONG start = 0, count = 0;
  INT32 result = 0;
};

// Everything the hooks saw since the last ClearHookEvents.
std::vector<HookEvent>& HookEvents();
void ClearHookEvents();
// Called from OnStatusText after the event is recorded (e.g. to stop the job).
extern std::function<void(const std::u16string&, DefragJob*)> g_onStatus;

}  // namespace quarn_test
