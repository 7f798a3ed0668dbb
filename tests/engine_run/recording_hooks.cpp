/*
 * Keeps every engine hook call in one process-wide list, in the order the engine makes them. Each
 * hook appends a HookCall tagged with its name and fills only the fields it carries, leaving the
 * rest at their defaults (stage -1, percent 0, a null record). Tests clear the list before a run
 * and then pick out one hook's calls by name.
 */
#include "recording_hooks.h"

namespace quarn_test {

std::vector<HookCall>& HookCalls() {
  static std::vector<HookCall> calls;
  return calls;
}

void ClearHookCalls() { HookCalls().clear(); }

std::vector<HookCall> CallsOf(const std::string& hook) {
  std::vector<HookCall> found;
  for (const HookCall& call : HookCalls()) {
    if (call.hook == hook) found.push_back(call);
  }
  return found;
}

}  // namespace quarn_test

using quarn_test::HookCall;
using quarn_test::HookCalls;

void OnStatusText(const WCHAR* text, DefragJob*) {
  HookCall call;
  call.hook = "status";
  // A null text is kept as an empty string, so comparisons need no null check.
  call.text = text != nullptr ? text : u"";
  HookCalls().push_back(call);
}

void OnFileStarted(FileRecord* record, ULONGLONG, ULONGLONG clusterCount, DefragJob*) {
  HookCall call;
  call.hook = "started";
  call.record = record;
  call.clusterCount = clusterCount;
  HookCalls().push_back(call);
}

void OnFileFinished(FileRecord* record, ULONGLONG, ULONGLONG clusterCount, DefragJob*, INT32) {
  HookCall call;
  call.hook = "finished";
  call.record = record;
  call.clusterCount = clusterCount;
  HookCalls().push_back(call);
}

void OnStageFinished(INT32 stage, DefragJob*) {
  HookCall call;
  call.hook = "stage";
  call.stage = stage;
  HookCalls().push_back(call);
}

void OnProgress(INT32 stage, ULONGLONG percent, DefragJob*) {
  HookCall call;
  call.hook = "progress";
  call.stage = stage;
  call.percent = percent;
  HookCalls().push_back(call);
}
