// The scheduled mode ("-AD"): every boot-time schedule that is due today is
// dated and run, one after the other, on its drives with its options. It
// never changes BootExecute and never halts or restarts the machine.

#include <new>
#include <string>

#include "boot_program.h"
#include "list_files.h"
#include "schedule_record.h"

namespace boottime {

namespace {

constexpr ULONG kEnumerationBlock = 32791;

// The key path of a schedule's values.
std::u16string ScheduleKey(const WCHAR* name) { return std::u16string(kNativeScheduleKey) + name; }

// A value of the schedule ("" when missing), in a buffer the caller frees.
WCHAR* ReadScheduleValue(const WCHAR* name, const WCHAR* value) {
  auto* buffer = static_cast<WCHAR*>(
      HeapAllocate(kBootTextChars * sizeof(WCHAR)));
  if (buffer == nullptr) return nullptr;
  ReadNativeRegistryValue(buffer, ScheduleKey(name).c_str(), value);
  return buffer;
}

bool ValueIs(const WCHAR* name, const WCHAR* value, const WCHAR* expected) {
  WCHAR* text = ReadScheduleValue(name, value);
  const bool same = text != nullptr && std::u16string_view(text) == expected;
  HeapRelease(text);
  return same;
}

// A switch of the schedule: on for exactly "1", off for exactly "0", any
// other text (a missing value too) leaves the job's default.
bool SwitchOn(const WCHAR* name, const WCHAR* value, bool otherwise) {
  WCHAR* text = ReadScheduleValue(name, value);
  const bool on = text != nullptr ? SwitchIsOn(text, SwitchRule::kExact, otherwise) : otherwise;
  HeapRelease(text);
  return on;
}

// The leading decimal number of a value, or -1 when it has none.
INT32 LeadingNumber(const WCHAR* name, const WCHAR* value) {
  WCHAR* text = ReadScheduleValue(name, value);
  INT32 number = -1;
  if (text != nullptr && text[0] >= u'0' && text[0] <= u'9') {
    number = 0;
    for (const WCHAR* digit = text; *digit >= u'0' && *digit <= u'9' && number < 100000; ++digit)
      number = number * 10 + (*digit - u'0');
  }
  HeapRelease(text);
  return number;
}

// A size value in bytes: its number of megabytes as wcstoul reads it into
// 32 bits; `empty` for an empty text.
ULONGLONG SizeBytes(const WCHAR* text, ULONGLONG empty) {
  ULONGLONG bytes = empty;
  ReadSizeBytes(text, std::u16string_view::npos, SizeRule::kUnsigned32, empty, &bytes);
  return bytes;
}

}  // namespace

INT32 IsScheduleDueOn(const WCHAR* name, const WCHAR* today, INT32 weekday, INT32 dayOfMonth) {
  if (!SwitchOn(name, kValueEnabled, true)) return 0;
  const bool doneToday = ValueIs(name, kValueDoneDate, today);
  bool due = false;
  if (SwitchOn(name, kValueEveryBoot, false)) {
    due = true;
  } else if (SwitchOn(name, kValueEveryDay, false)) {
    due = !doneToday;
  } else {
    bool decided = false;
    if (SwitchOn(name, kValueEveryMonth, false)) {
      if (doneToday) decided = true;
      else if (LeadingNumber(name, kValueMonthDay) == dayOfMonth) due = decided = true;
    }
    if (!decided && SwitchOn(name, kValueEveryWeek, false) && !doneToday)
      due = LeadingNumber(name, kValueWeekDayN) == weekday;
  }
  if (!due) return 0;
  WriteNativeRegistryValue(today, 10, ScheduleKey(name).c_str(), kValueDoneDate);
  return 1;
}

INT32 IsScheduleDue(const WCHAR* name) {
  CalendarRecord date{};
  GetLocalDate(&date);
  WCHAR today[16];
  swprintf(today, 16, u"%04lu/%02lu/%02lu", static_cast<unsigned long>(date.yearsSince1900 + 1900),
           static_cast<unsigned long>(date.month + 1), static_cast<unsigned long>(date.dayOfMonth));
  return IsScheduleDueOn(name, today, date.weekday, date.dayOfMonth);
}

INT32 ReadScheduleSettings(const WCHAR* name, PatternList* targets, DefragJob* job) {
  if (SwitchOn(name, kValueFillGaps, false)) job->fillGaps = 1;
  if (SwitchOn(name, kValueOptimizeSystem, false)) job->optimizeSystem = 1;
  if (!SwitchOn(name, kValueOptimizeDir, true)) job->optimizeDir = 0;
  if (!SwitchOn(name, kValueFreeSpace, true)) job->freeSpace = 0;
  if (SwitchOn(name, kValueExcludeFilesSize, false)) {
    WCHAR* low = ReadScheduleValue(name, kValueExcludeSizeLow);
    WCHAR* high = ReadScheduleValue(name, kValueExcludeSizeHigh);
    if (low != nullptr && high != nullptr) {
      job->excludeSizeLow = SizeBytes(low, 0);
      job->excludeSizeHigh = SizeBytes(high, kNoUpperSizeBound);
    }
    HeapRelease(low);
    HeapRelease(high);
  }
  if (SwitchOn(name, kValueExcludeFiles, false)) {
    job->excludeList = NewPatternList();
    if (job->excludeList != nullptr) ReadExcludeList(job->excludeList, job);
  }
  if (SwitchOn(name, kValueDeleteFiles, false)) {
    job->deleteList = NewPatternList();
    if (job->deleteList != nullptr) ReadDeleteList(job->deleteList, job);
  }
  WCHAR* drives = ReadScheduleValue(name, kValueDrives);
  if (drives == nullptr) return 0;
  const bool any = drives[0] != 0;
  // Two blanks give an empty target, which then fails its path check.
  PatternList* last = LastPatternNode(targets);
  for (const std::u16string& drive : SplitScheduleDrives(drives)) {
    PatternList* node = AppendPatternNode(last, drive.c_str());
    if (node != nullptr) last = node;
  }
  HeapRelease(drives);
  return any ? 1 : 0;
}

void RunScheduleTargets(PatternList* targets, DefragJob* job) {
  const WCHAR* closing = RunTargets(targets, job, false, nullptr);
  PrintFormat(closing);
  FreePatternList(job->excludeList);
  job->excludeList = nullptr;
  FreePathList(targets);
}

void RunAutoBootDefrag() {
  HANDLE key = nullptr;
  if (!NT_SUCCESS(OpenNativeKey(kNativeScheduleKey, KEY_ALL_ACCESS, &key))) return;
  auto* job = new (std::nothrow) DefragJob();
  auto* block = static_cast<unsigned char*>(HeapAllocate(kEnumerationBlock));
  EscWatcher watcher;
  bool started = false;
  if (job != nullptr && block != nullptr) {
    for (ULONG index = 0;; ++index) {
      ULONG needed = 0;
      if (NtEnumerateKey(key, index, KeyBasicInformation, block, kEnumerationBlock, &needed) !=
          STATUS_SUCCESS)
        break;
      const auto* basic = reinterpret_cast<const KEY_BASIC_INFORMATION*>(block);
      const std::u16string name(basic->Name, basic->NameLength / sizeof(WCHAR));
      if (IsScheduleDue(name.c_str()) == 1) {
        const INT32 bootStop = job->stop;
        InitBootJob(job);
        job->stop = bootStop;  // an Esc of an earlier schedule stays pressed
        PatternList* targets = NewPatternList();
        if (targets != nullptr && ReadScheduleSettings(name.c_str(), targets, job) == 1) {
          if (!started) {
            if (StartEscWatcher(job, &watcher)) PrintText(u"\n\nYou can press ESC key any time to exit...  ");
            NtSetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED, nullptr);
            PrintBanner();
            started = true;
          }
          RunScheduleTargets(targets, job);
        } else {
          FreePathList(targets);
        }
        ReleaseJobData(job, 1);
      }
      if (job->stop != 0) break;  // Esc ends the run of schedules
    }
  }
  if (started) {
    NtSetThreadExecutionState(ES_CONTINUOUS, nullptr);
    PrintFormat(u"\r\n\r\n---X------------DONE------------X---");
  }
  StopEscWatcher(&watcher);  // the job outlives its watcher
  delete job;
  HeapRelease(block);
  NtClose(key);
}

}  // namespace boottime
