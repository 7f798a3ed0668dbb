// The scheduler loop on the machine's clock, registry and processor times.

#include "activity.h"
#include "scheduler.h"
#include "status_record.h"
#include "worker.h"

void SchedulerLoop() {
  SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS);
  SchedulerState& state = TheScheduler();
  // Without the status record no run could be published or stopped, and
  // every other program's check would miss a busy service: no schedule runs.
  bool recordReady = CreateStatusRecord() != 0;
  if (recordReady) {
    HANDLE worker = CreateThread(nullptr, 0, AutoDefragWorker, nullptr, 0, nullptr);
    if (worker != nullptr) CloseHandle(worker);
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  StartScheduler(&state, GetTickCount64(), now);
  SchedulerInputs inputs;
  inputs.entries = ReadScheduleEntries;
  inputs.screenSaverRunning = [] { return IsScreenSaverRunning() != 0; };
  inputs.measureLoad = [] { return GetCpuLoad(kSchedulerLoadMilliseconds); };
  for (;;) {
    GetLocalTime(&inputs.now);
    if (!recordReady) {
      Sleep(kSchedulerLoadMilliseconds);
      continue;
    }
    SchedulerPass(&state, inputs);
  }
}
