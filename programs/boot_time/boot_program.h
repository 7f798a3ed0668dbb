// QuarnDefragBT, the boot-time program: started from the Session Manager's
// BootExecute list before Windows has started its services, it prints on the
// boot screen, stops on Esc, and afterwards puts BootExecute back and halts,
// restarts or lets the start of Windows go on.
#pragma once

#include <atomic>

#include <ntnative.h>
#include <windows.h>

#include "defrag_job.h"
#include "native_calls.h"
#include "pattern_list.h"

// The program's own functions; some bear the names of the engine's Win32
// namesakes, which the program links beside them.
namespace boottime {

// ---- Entry (boot_main_loop.cpp) ----------------------------------------------

// The program: "-AD" as the only word that counts runs the due boot-time
// schedules; anything else is a one-shot request of targets and options.
// Answers 0 in every case.
INT32 BootProgramMain(INT32 argc, char** argv, char** envp, INT32 debugFlag);

// The per-target loop of both modes: path check, analysis and passes, the
// report section, the per-path release. With restore set, *restoreDone is
// set once the first target passed its path check, and BootExecute is put
// back right then when an after-action was asked for. Answers the closing
// message.
const WCHAR* RunTargets(PatternList* targets, DefragJob* job, bool restore, INT32* restoreDone);

// The full initialisation of the job for boot time: the engine's defaults,
// the boot-time run policy, and the Windows folder from the settings value.
void InitBootJob(DefragJob* job);

// The program's banner (both modes).
void PrintBanner();

// ---- Boot screen (boot_print.cpp) ----------------------------------------------

// 1 until Esc was pressed; PrintFormat shows nothing while it is 0.
extern std::atomic<INT32> displayFlag;

// Shows a text on the boot screen whatever the display flag says; answers 0.
INT32 PrintText(const WCHAR* text);
// Formats (the run-time library's wide rules) and shows the text while the
// display flag is 1; a text of more than 32,766 characters is dropped whole.
void PrintFormat(const WCHAR* format, ...);

// ---- Listings and privileges (boot_directory.cpp, boot_privileges.cpp) -----------
// The first entry of a folder's listing (or, for a file, the file itself
// under its own name) into the record's attributes and name: the listing's
// handle (for QueryNextDirectoryEntry, then NtClose), or INVALID_HANDLE_VALUE.
// The two dot entries come back as "."; every other name whole.
HANDLE FindFirstEntry(const WCHAR* path, WIN32_FIND_DATAW* record);
// The next entry; 1 with the record filled, 0 at the end or on failure.
INT32 QueryNextDirectoryEntry(HANDLE directory, WIN32_FIND_DATAW* record);
// The privilege (by number) enabled in the process's token; 1 unless the
// status is an error (a partial success counts).
INT32 EnablePrivilege(ULONG privilege);
// The numbers of the privileges the program enables.
inline constexpr ULONG kBackupPrivilege = 17;
inline constexpr ULONG kShutdownPrivilege = 19;
inline constexpr ULONG kManageVolumePrivilege = 28;

// ---- Registry (boot_registry.cpp) ----------------------------------------------

// Characters of the program's text buffers: lines, paths, registry texts.
inline constexpr ULONG kBootTextChars = 32767;

// Reads a REG_SZ value as text, or a REG_MULTI_SZ value's units as they are
// (the caller ends it), into a kBootTextChars buffer. Answers the data's
// length in bytes; -1 with "" in the buffer for a key that does not open, a
// missing value, another type or more than 32,771 bytes of data.
INT32 ReadNativeRegistryValue(WCHAR* buffer, const WCHAR* keyPath, const WCHAR* valueName);
// Stores characters units of text as a REG_SZ value (no terminator) and
// flushes the key; 0, or -1 when the key does not open or the write fails.
INT32 WriteNativeRegistryValue(const WCHAR* text, INT32 characters, const WCHAR* keyPath,
                               const WCHAR* valueName);
// The settings value WindowsDirectory ("" when missing) into a
// kBootTextChars buffer.
void ReadWindowsDirectory(WCHAR* buffer);

// The native names of the keys the program reads.
inline constexpr const WCHAR kNativeSettingsKey[] =
    u"\\REGISTRY\\MACHINE\\Software\\Quarn Software\\Quarn Defrag";
inline constexpr const WCHAR kNativeScheduleKey[] =
    u"\\REGISTRY\\MACHINE\\Software\\Quarn Software\\Quarn Defrag\\AutoBTDefrag\\";
inline constexpr const WCHAR kNativeSessionManagerKey[] =
    u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// Opens a key by its native name, case-insensitively.
NTSTATUS OpenNativeKey(const WCHAR* keyPath, ACCESS_MASK access, HANDLE* key);

// ---- BootExecute (boot_execute_restore.cpp) ------------------------------------

// Mode 1 undoes the one-shot request: the saved list in BootExecuteBak goes
// back into BootExecute and the backup is deleted; without a usable backup
// (missing, not a list, longer than a request writer saves), only this
// program's one-shot entries leave BootExecute. Mode 2 only checks that the
// Session Manager key opens for writing. A failure of either sets bootMode
// to 0, which cancels the halt or restart.
void RestoreBootExecute(DefragJob* job, INT32 mode);

// ---- Options (boot_options.cpp) ------------------------------------------------

// The words after the program's name into the job's options and lists and
// the targets behind the list's empty head. 1 when a target was appended
// (or "-xf" ended the words), else 0 (also for more than 260 words or a word
// of more than 259 characters, which the word table cannot hold).
INT32 ParseBootArguments(INT32 wordCount, char** words, PatternList* targets, DefragJob* job);

// ---- Esc (esc_watcher.cpp) -------------------------------------------------------

inline constexpr INT32 kMostKeyboards = 10;

// The keyboards \Device\KeyboardClass0 to 9 that open, each with its event
// "\KbEventN", in slots from 0; 1 when at least one opened.
INT32 OpenKeyboards(HANDLE* events, HANDLE* handles, INT32* count);
void RequestStop(DefragJob* job);

// The watcher of one run: its thread, and the event that ends it.
struct EscWatcher {
  DefragJob* job = nullptr;
  HANDLE thread = nullptr;
  HANDLE quit = nullptr;
};

// Starts the watcher thread over the job; 1 when it runs.
INT32 StartEscWatcher(DefragJob* job, EscWatcher* watcher);
// Ends the watcher (when it runs) and waits for it, so that the job may be
// freed.
void StopEscWatcher(EscWatcher* watcher);
// The thread: reads every keyboard, and on Esc shows "Exiting...", silences
// the boot screen and stops the job.
NTSTATUS EscWatcherThread(PVOID watcher);

// ---- Printed progress and reports (boot_reports.cpp) -----------------------------

void PrintStageProgress(INT32 stage, ULONGLONG percent, DefragJob* job);
void PrintStageReport(INT32 stage, DefragJob* job);

// ---- Date (boot_date.cpp) ----------------------------------------------------------

// The local date and time as the C library's calendar record lays it out.
struct CalendarRecord {
  INT32 seconds, minutes, hours, dayOfMonth, month /* 0-11 */, yearsSince1900, weekday,
      dayOfYear, daylight;
};

void GetLocalSystemTime(SYSTEMTIME* time);
void GetLocalDate(CalendarRecord* date);

// ---- Scheduled runs (boot_schedules.cpp) -----------------------------------------

void RunAutoBootDefrag();
// 1 when the schedule is due today (its DoneDate then set to today), else 0.
INT32 IsScheduleDue(const WCHAR* name);
// The same on a given date: today's text "YYYY/MM/DD", weekday and day of the month.
INT32 IsScheduleDueOn(const WCHAR* name, const WCHAR* today, INT32 weekday, INT32 dayOfMonth);
INT32 ReadScheduleSettings(const WCHAR* name, PatternList* targets, DefragJob* job);
void RunScheduleTargets(PatternList* targets, DefragJob* job);

}  // namespace boottime
