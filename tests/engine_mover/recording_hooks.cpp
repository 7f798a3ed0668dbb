/*
 * Host hooks that add a HookEvent to one list, kept in a function-local static, for each status
 * text and for each file start and finish. Start and finish events carry the start VCN and cluster
 * count, and a finish also carries its result. Stage and progress reports are dropped.
 */
#include "recording_hooks.h"

namespace quarn_test {

std::function<void(const std::u16string&, DefragJob*)> g_onStatus;

std::vector<HookEvent>& HookEvents() {
  static std::vector<HookEvent> events;
  return events;
}

void ClearHookEvents() { HookEvents().clear(); }

}  // namespace quarn_test

using quarn_test::HookEvent;
using quarn_test::HookEvents;

void OnStatusText(const WCHAR* text, DefragJob* job) {
  // The event is recorded before g_onStatus runs, so a callback that stops the job already finds
  // this status in the list.
  HookEvents().push_back(HookEvent{"status", text, 0, 0, 0});
  if (quarn_test::g_onStatus) quarn_test::g_onStatus(text, job);
}

void OnFileStarted(FileRecord*, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob*) {
  HookEvents().push_back(HookEvent{"started", u"", startVcn, clusterCount, 0});
}

void OnFileFinished(FileRecord*, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob*, INT32 result) {
  HookEvents().push_back(HookEvent{"finished", u"", startVcn, clusterCount, result});
}

void OnStageFinished(INT32, DefragJob*) {}

void OnProgress(INT32, ULONGLONG, DefragJob*) {}
