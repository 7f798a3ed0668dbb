// The host hooks of the engine's pass tests: they record what the engine
// reports, in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine_hooks.h"

namespace quarn_test {

struct HookEvent {
  std::string kind;  // "status", "started", "finished", "stage", "progress"
  std::u16string text;
  ULONGLONG start = 0, count = 0;
  INT32 result = 0;
  INT32 stage = -1;       // "stage" and "progress"
  ULONGLONG percent = 0;  // "progress"
  FileRecord* record = nullptr;  // "started" and "finished"
};

// Everything the hooks saw since the last ClearHookEvents.
std::vector<HookEvent>& HookEvents();
void ClearHookEvents();
// The events of one kind.
std::vector<HookEvent> EventsOf(const std::string& kind);
// Called from OnStatusText after the event is recorded (e.g. to stop the job).
extern std::function<void(const std::u16string&, DefragJob*)> g_onStatus;

}  // namespace quarn_test
