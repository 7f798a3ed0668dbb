// The engine hooks of this test program: each call is recorded in order.
#pragma once

#include <string>
#include <vector>

#include "engine_hooks.h"

namespace quarn_test {

struct HookCall {
  std::string hook;  // "status", "started", "finished", "stage", "progress"
  INT32 stage = -1;
  ULONGLONG percent = 0;
  std::u16string text;
  FileRecord* record = nullptr;
  ULONGLONG clusterCount = 0;
};

// The calls since the last ClearHookCalls.
std::vector<HookCall>& HookCalls();
void ClearHookCalls();

// The calls of one hook.
std::vector<HookCall> CallsOf(const std::string& hook);

}  // namespace quarn_test
