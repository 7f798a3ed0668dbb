// The keyboard watcher: Esc on any keyboard stops the run.
//
// Each keyboard has its own input record, status block and read, and a new
// read is started only once the last one has completed, so that no read
// writes into a record another read is using. The thread also waits for its
// quit event, so that the program can end it before it frees the job.

#include <string>

#include "boot_program.h"

namespace boottime {

namespace {

constexpr USHORT kEscMakeCode = 1;

struct Keyboards {
  HANDLE handles[kMostKeyboards] = {};
  HANDLE events[kMostKeyboards] = {};
  KEYBOARD_INPUT_DATA records[kMostKeyboards] = {};
  IO_STATUS_BLOCK status[kMostKeyboards] = {};
  bool reading[kMostKeyboards] = {};
  bool gone[kMostKeyboards] = {};  // its read failed: no further read is started
  INT32 count = 0;
};

std::u16string Numbered(const char16_t* prefix, INT32 number) {
  return prefix + std::u16string(1, static_cast<char16_t>(u'0' + number));
}

// Starts a read on every keyboard that has none; true when any read is out.
bool StartReads(Keyboards& keyboards) {
  bool any = false;
  for (INT32 i = 0; i < keyboards.count; ++i) {
    if (!keyboards.reading[i] && !keyboards.gone[i]) {
      LARGE_INTEGER zero{};
      const NTSTATUS status =
          NtReadFile(keyboards.handles[i], keyboards.events[i], nullptr, nullptr,
                     &keyboards.status[i], &keyboards.records[i], sizeof keyboards.records[i],
                     &zero, nullptr);
      if (status == STATUS_PENDING || NT_SUCCESS(status)) keyboards.reading[i] = true;
      else keyboards.gone[i] = true;
    }
    any = any || keyboards.reading[i];
  }
  return any;
}

// The completed reads since the last look: true when one of them was Esc.
bool CollectKeys(Keyboards& keyboards) {
  bool esc = false;
  for (INT32 i = 0; i < keyboards.count; ++i) {
    if (!keyboards.reading[i] || keyboards.status[i].Status == STATUS_PENDING) continue;
    keyboards.reading[i] = false;
    if (!NT_SUCCESS(keyboards.status[i].Status)) keyboards.gone[i] = true;
    else if (keyboards.records[i].MakeCode == kEscMakeCode) esc = true;
  }
  return esc;
}

}  // namespace

INT32 OpenKeyboards(HANDLE* events, HANDLE* handles, INT32* count) {
  *count = 0;
  for (INT32 n = 0; n < kMostKeyboards; ++n) {
    const std::u16string device = Numbered(u"\\Device\\KeyboardClass", n);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, device.c_str());
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, 0, nullptr, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE keyboard = nullptr;
    if (!NT_SUCCESS(NtCreateFile(&keyboard, GENERIC_READ | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                                 &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, 0,
                                 FILE_OPEN, FILE_DIRECTORY_FILE, nullptr, 0)))
      continue;
    const std::u16string event_name = Numbered(u"\\KbEvent", n);
    UNICODE_STRING event_text;
    RtlInitUnicodeString(&event_text, event_name.c_str());
    OBJECT_ATTRIBUTES event_attributes;
    InitializeObjectAttributes(&event_attributes, &event_text, 0, nullptr, nullptr);
    HANDLE event = nullptr;
    if (!NT_SUCCESS(NtCreateEvent(&event, EVENT_ALL_ACCESS, &event_attributes,
                                  SynchronizationEvent, FALSE))) {
      NtClose(keyboard);
      continue;
    }
    handles[*count] = keyboard;
    events[*count] = event;
    ++*count;
  }
  return *count > 0 ? 1 : 0;
}

void RequestStop(DefragJob* job) { job->stop = 1; }

NTSTATUS EscWatcherThread(PVOID parameter) {
  auto* watcher = static_cast<EscWatcher*>(parameter);
  Keyboards keyboards;
  if (OpenKeyboards(keyboards.events, keyboards.handles, &keyboards.count)) {
    HANDLE waits[kMostKeyboards + 1];
    waits[0] = watcher->quit;
    for (INT32 i = 0; i < keyboards.count; ++i) waits[i + 1] = keyboards.events[i];
    // Without a read out there is nothing to wait for: the watcher ends.
    while (StartReads(keyboards)) {
      const NTSTATUS woken = NtWaitForMultipleObjects(static_cast<ULONG>(keyboards.count + 1),
                                                      waits, WaitAny, FALSE, nullptr);
      if (woken == STATUS_WAIT_0 || !NT_SUCCESS(woken)) break;  // the program ends the watcher
      if (CollectKeys(keyboards)) {
        PrintText(u"\n\nExiting...");
        displayFlag = 0;
        RequestStop(watcher->job);
        break;
      }
    }
    // Closing a keyboard ends its read before the record goes away.
    for (INT32 i = 0; i < keyboards.count; ++i) NtClose(keyboards.handles[i]);
    for (INT32 i = 0; i < keyboards.count; ++i) NtClose(keyboards.events[i]);
  }
  RtlExitUserThread(STATUS_SUCCESS);
}

INT32 StartEscWatcher(DefragJob* job, EscWatcher* watcher) {
  watcher->job = job;
  if (!NT_SUCCESS(NtCreateEvent(&watcher->quit, EVENT_ALL_ACCESS, nullptr, NotificationEvent,
                                FALSE)))
    return 0;
  if (!NT_SUCCESS(RtlCreateUserThread(NtCurrentProcess(), nullptr, FALSE, 0, 0, 0,
                                      EscWatcherThread, watcher, &watcher->thread, nullptr))) {
    NtClose(watcher->quit);
    watcher->quit = nullptr;
    watcher->thread = nullptr;
    return 0;
  }
  return 1;
}

void StopEscWatcher(EscWatcher* watcher) {
  if (watcher->thread == nullptr) return;
  NtSetEvent(watcher->quit, nullptr);
  NtWaitForSingleObject(watcher->thread, FALSE, nullptr);
  NtClose(watcher->thread);
  NtClose(watcher->quit);
  watcher->thread = nullptr;
  watcher->quit = nullptr;
}

}  // namespace boottime
