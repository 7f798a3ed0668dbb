/*
 * Records each engine hook call as a HookEvent appended, in call order, to one shared list that
 * tests clear and filter by kind. Only the status hook does more: after recording, it hands its
 * text and job to g_onStatus, so a test can act in the middle of a pass, for example by setting
 * the job's stop flag.
 */
#include "recording_hooks.h"

namespace quarn_test {

std::function<void(const std::u16string&, DefragJob*)> g_onStatus;

std::vector<HookEvent>& HookEvents() {
  // A function-local static, so the list is built on first use and shared by every hook and every
  // test in the process.
  static std::vector<HookEvent> events;
  return events;
}

void ClearHookEvents() { HookEvents().clear(); }

std::vector<HookEvent> EventsOf(const std::string& kind) {
  std::vector<HookEvent> found;
  for (const HookEvent& event : HookEvents()) {
    // Copies the matching events and keeps the order they were recorded in.
    if (event.kind == kind) found.push_back(event);
  }
  return found;
}

}  // namespace quarn_test

using quarn_test::HookEvent;
using quarn_test::HookEvents;

void OnStatusText(const WCHAR* text, DefragJob* job) {
  HookEvent event;
  event.kind = "status";
  // A null text is recorded as an empty string.
  event.text = text != nullptr ? text : u"";
  HookEvents().push_back(event);
  if (quarn_test::g_onStatus) quarn_test::g_onStatus(text, job);
}

void OnFileStarted(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob*) {
  HookEvent event;
  event.kind = "started";
  event.start = startVcn;
  event.count = clusterCount;
  event.record = record;
  HookEvents().push_back(event);
}

void OnFileFinished(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob*,
                    INT32 result) {
  HookEvent event;
  event.kind = "finished";
  event.start = startVcn;
  event.count = clusterCount;
  event.result = result;
  event.record = record;
  HookEvents().push_back(event);
}

void OnStageFinished(INT32 stage, DefragJob*) {
  HookEvent event;
  event.kind = "stage";
  event.stage = stage;
  HookEvents().push_back(event);
}

void OnProgress(INT32 stage, ULONGLONG percent, DefragJob*) {
  HookEvent event;
  event.kind = "progress";
  event.stage = stage;
  event.percent = percent;
  HookEvents().push_back(event);
}
