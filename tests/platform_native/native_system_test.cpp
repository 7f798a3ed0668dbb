// The native registry, keyboards, events, boot screen, power records, time
// and status translation, each against the Win32 call that shares its code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "quarn/machine_log.h"
#include "ntnative.h"
#include "test_machine.h"
#include "windows.h"

namespace {

// Unlike the file tests, names here default to case-insensitive lookup. The same rule applies:
// text must stay in place while counted points at it.
struct NtName {
  explicit NtName(std::u16string name, ULONG attributes = OBJ_CASE_INSENSITIVE)
      : text(std::move(name)) {
    RtlInitUnicodeString(&counted, text.c_str());
    InitializeObjectAttributes(&object, &counted, attributes, nullptr, nullptr);
  }
  std::u16string text;
  UNICODE_STRING counted{};
  OBJECT_ATTRIBUTES object{};
};

// The counted string points at the caller's text without copying it. Every use here passes a
// string literal, which outlives it.
struct Counted {
  explicit Counted(const char16_t* text) { RtlInitUnicodeString(&value, text); }
  UNICODE_STRING value{};
};

// The key under HKEY_LOCAL_MACHINE. The native side spells the same key from \REGISTRY\MACHINE.
constexpr const char16_t* kSettings = u"Software\\Quarn Software\\Quarn Defrag";

TEST(NativeRegistry, ReadsWritesAndEnumeratesTheMachineRegistry) {
  quarn_test::TestMachine machine;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // Eleven characters and a terminator make 12 units, so sizeof path is 24 bytes, and the
  // terminator is stored with the value.
  const char16_t path[] = u"Q:\\Inst\u0430ll\\";  // a Cyrillic letter: outside Latin-1
  ASSERT_EQ(RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                           sizeof path),
            ERROR_SUCCESS);
  // The subkeys are created out of alphabetical order. The enumeration below expects Daily, Daily
  // Long, Weekly, so its order is not the creation order.
  for (const char16_t* name : {u"Weekly", u"Daily", u"Daily Long"}) {
    HKEY schedule = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key, (std::u16string(u"AutoBTDefrag\\") + name).c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &schedule, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(schedule);
  }
  RegCloseKey(key);

  // The names are case-insensitive, whatever the attributes say.
  HANDLE settings = nullptr;
  // Attributes 0 and a name cased differently from the created key. The open must still succeed.
  NtName name(u"\\registry\\MACHINE\\SOFTWARE\\quarn software\\Quarn Defrag", 0);
  ASSERT_EQ(NtOpenKey(&settings, KEY_QUERY_VALUE | KEY_SET_VALUE, &name.object), STATUS_SUCCESS);

  // 4-byte alignment lets the ULONG header fields be read in place.
  alignas(4) unsigned char block[64];
  ULONG needed = 0;
  Counted value_name(u"Path");
  EXPECT_EQ(NtQueryValueKey(settings, &value_name.value, KeyValuePartialInformation, block,
                            sizeof block, &needed),
            STATUS_SUCCESS);
  auto* partial = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(block);
  EXPECT_EQ(partial->Type, static_cast<ULONG>(REG_SZ));
  ASSERT_EQ(partial->DataLength, sizeof path);
  EXPECT_EQ(std::memcmp(partial->Data, path, sizeof path), 0);
  // The 12-byte head (title index, type, data length) plus 24 data bytes gives 36.
  EXPECT_EQ(needed, 12 + sizeof path);
  // Too small for the data, then too small for the head.
  EXPECT_EQ(NtQueryValueKey(settings, &value_name.value, KeyValuePartialInformation, block, 16,
                            &needed),
            STATUS_BUFFER_OVERFLOW);
  // With 16 bytes the head fits but the data does not. DataLength and needed still report the full
  // 24 and 36, and the status is the warning STATUS_BUFFER_OVERFLOW.
  EXPECT_EQ(partial->DataLength, sizeof path);
  EXPECT_EQ(needed, 12 + sizeof path);
  // Eight bytes cannot hold even the 12-byte head, so the call fails outright with
  // STATUS_BUFFER_TOO_SMALL.
  EXPECT_EQ(NtQueryValueKey(settings, &value_name.value, KeyValuePartialInformation, block, 8,
                            &needed),
            STATUS_BUFFER_TOO_SMALL);
  Counted missing(u"WindowsDirectory");
  EXPECT_EQ(NtQueryValueKey(settings, &missing.value, KeyValuePartialInformation, block,
                            sizeof block, &needed),
            STATUS_OBJECT_NAME_NOT_FOUND);

  // A date written without its terminator reads back through the Win32 side
  // byte for byte, and a deleted value is gone there too.
  Counted done(u"DoneDate");
  char16_t date[] = u"2026/03/01";
  // Ten characters are 20 bytes, so the length deliberately leaves out the terminator.
  EXPECT_EQ(NtSetValueKey(settings, &done.value, 0, REG_SZ, date, 20), STATUS_SUCCESS);
  EXPECT_EQ(NtFlushKey(settings), STATUS_SUCCESS);
  HKEY win32 = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettings, 0, KEY_READ, &win32), ERROR_SUCCESS);
  BYTE data[64];
  DWORD size = sizeof data, type = 0;
  ASSERT_EQ(RegQueryValueExW(win32, u"DoneDate", nullptr, &type, data, &size), ERROR_SUCCESS);
  // The Win32 read returns exactly the 20 bytes stored, with no terminator added.
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(std::memcmp(data, date, 20), 0);
  EXPECT_EQ(NtDeleteValueKey(settings, &done.value), STATUS_SUCCESS);
  size = sizeof data;
  // After the native delete the Win32 side reports ERROR_FILE_NOT_FOUND, and a second native
  // delete fails as not found.
  EXPECT_EQ(RegQueryValueExW(win32, u"DoneDate", nullptr, &type, data, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(NtDeleteValueKey(settings, &done.value), STATUS_OBJECT_NAME_NOT_FOUND);
  RegCloseKey(win32);
  NtClose(settings);

  // Subkeys in the order RegEnumKeyExW gives, the trailing backslash accepted.
  HANDLE schedules = nullptr;
  // Differently cased REGISTRY and Software, plus a trailing backslash, must still open the key.
  NtName list(u"\\REGISTRY\\MACHINE\\Software\\Quarn Software\\Quarn Defrag\\AutoBTDefrag\\");
  ASSERT_EQ(NtOpenKey(&schedules, KEY_ALL_ACCESS, &list.object), STATUS_SUCCESS);
  std::vector<std::u16string> names;
  alignas(8) unsigned char answer[32791];
  ULONG index = 0;
  NTSTATUS status;
  // The index rises by one per call, and each answer holds one subkey's name as NameLength bytes
  // without a terminator.
  while ((status = NtEnumerateKey(schedules, index++, KeyBasicInformation, answer, sizeof answer,
                                  &needed)) == STATUS_SUCCESS) {
    auto* basic = reinterpret_cast<KEY_BASIC_INFORMATION*>(answer);
    names.emplace_back(basic->Name, basic->NameLength / 2);
  }
  // Key enumeration ends with STATUS_NO_MORE_ENTRIES, not the STATUS_NO_MORE_FILES of directory
  // listings.
  EXPECT_EQ(status, STATUS_NO_MORE_ENTRIES);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Daily", u"Daily Long", u"Weekly"}));
  NtClose(schedules);

  // A missing key under MACHINE and an unknown root are both not found. A file-system name is
  // refused as bad syntax before any lookup.
  const std::pair<std::u16string, NTSTATUS> opens[] = {
      {u"\\REGISTRY\\MACHINE\\Software\\Nobody", STATUS_OBJECT_NAME_NOT_FOUND},
      {u"\\REGISTRY\\Elsewhere", STATUS_OBJECT_NAME_NOT_FOUND},
      {u"\\??\\C:\\Windows", STATUS_OBJECT_PATH_SYNTAX_BAD},
  };
  for (const auto& [text, expected] : opens) {
    HANDLE handle = nullptr;
    NtName other(text);
    EXPECT_EQ(NtOpenKey(&handle, KEY_READ, &other.object), expected);
  }
  // Outside the boot-time program the registry was loaded long ago.
  EXPECT_EQ(NtInitializeRegistry(0), STATUS_ACCESS_DENIED);
}

class NativeKeyboards : public ::testing::Test {
 protected:
  // The machine maps keyboard classes 0 and 2 to files and has no class 1, so opening number 1
  // fails.
  NativeKeyboards()
      : machine_("[drives]\nQ: = install/\n[keyboards]\nKeyboardClass0 = keys0\n"
                 "KeyboardClass2 = keys2\n") {
    // Creates both files empty, so each keyboard exists with no key waiting. Flushing the
    // temporary stream creates the file.
    for (const char* name : {"keys0", "keys2"}) std::ofstream(machine_.dir() / name).flush();
  }

  // Appends one zeroed record with only MakeCode set, in binary append mode so earlier records
  // stay. The stream closes at the end of the call, writing the record that a pending read on that
  // keyboard picks up.
  void Press(const char* keyboard, USHORT make_code) {
    KEYBOARD_INPUT_DATA record{};
    record.MakeCode = make_code;
    std::ofstream out(machine_.dir() / keyboard, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
  }

  // Builds \Device\KeyboardClassN from a single digit, so number must be 0 to 9. The status comes
  // back through the pointer, and a failed open returns nullptr.
  static HANDLE OpenKeyboard(int number, NTSTATUS* status) {
    NtName name(u"\\Device\\KeyboardClass" + std::u16string(1, static_cast<char16_t>(u'0' + number)), 0);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    *status = NtCreateFile(&handle, GENERIC_READ | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &name.object,
                           &io, nullptr, FILE_ATTRIBUTE_NORMAL, 0, FILE_OPEN, FILE_DIRECTORY_FILE,
                           nullptr, 0);
    return handle;
  }

  quarn_test::TestMachine machine_;
};

// Reads stay pending until a key comes; each keyboard has its own record,
// status block and event; any key completes the read, Esc is make code 1.
TEST_F(NativeKeyboards, ReadsStayPendingUntilAKeyComes) {
  NTSTATUS status;
  HANDLE keyboards[2] = {OpenKeyboard(0, &status), nullptr};
  ASSERT_EQ(status, STATUS_SUCCESS);
  EXPECT_EQ(OpenKeyboard(1, &status), nullptr);
  EXPECT_EQ(status, STATUS_OBJECT_NAME_NOT_FOUND);
  keyboards[1] = OpenKeyboard(2, &status);
  ASSERT_EQ(status, STATUS_SUCCESS);

  HANDLE events[2];
  KEYBOARD_INPUT_DATA records[2];
  IO_STATUS_BLOCK io[2];
  for (int i = 0; i < 2; ++i) {
    // The events are named \KbEvent0 and \KbEvent2, matching the keyboard numbers through 2 * i.
    // Synchronization events reset themselves after a wait.
    NtName event_name(u"\\KbEvent" + std::u16string(1, static_cast<char16_t>(u'0' + 2 * i)));
    ASSERT_EQ(NtCreateEvent(&events[i], EVENT_ALL_ACCESS, &event_name.object, SynchronizationEvent,
                            FALSE),
              STATUS_SUCCESS);
    LARGE_INTEGER zero{};
    // Each read asks for 12 bytes, one keyboard record. With no key in the file yet, it stays
    // pending.
    EXPECT_EQ(NtReadFile(keyboards[i], events[i], nullptr, nullptr, &io[i], &records[i], 12, &zero,
                         nullptr),
              STATUS_PENDING);
  }
  LARGE_INTEGER short_wait;
  short_wait.QuadPart = -200000;  // 20 ms
  // With nothing pressed, the wait over both events times out.
  EXPECT_EQ(NtWaitForMultipleObjects(2, events, WaitAny, FALSE, &short_wait), STATUS_TIMEOUT);
  EXPECT_EQ(io[0].Status, STATUS_PENDING);

  Press("keys2", 30);  // "A" on the second keyboard
  // STATUS_WAIT_0 + 1 names events[1], the second keyboard's event. Its read completed with one
  // whole 12-byte record.
  EXPECT_EQ(NtWaitForMultipleObjects(2, events, WaitAny, FALSE, nullptr), STATUS_WAIT_0 + 1);
  EXPECT_EQ(io[1].Status, STATUS_SUCCESS);
  EXPECT_EQ(io[1].Information, 12u);
  EXPECT_EQ(records[1].MakeCode, 30);
  // A key on one keyboard leaves the other keyboard's read pending.
  EXPECT_EQ(io[0].Status, STATUS_PENDING);

  Press("keys0", 1);
  EXPECT_EQ(NtWaitForSingleObject(events[0], FALSE, nullptr), STATUS_WAIT_0);
  EXPECT_EQ(records[0].MakeCode, 1);
  // The device itself is signalled once its read is done.
  EXPECT_EQ(NtWaitForSingleObject(keyboards[0], FALSE, &short_wait), STATUS_WAIT_0);

  // A read still pending when its keyboard closes ends, and closing does not hang.
  LARGE_INTEGER zero{};
  // A new pending read on the second keyboard. Closing that keyboard must end it as
  // STATUS_CANCELLED and signal its event, and the close itself must return.
  EXPECT_EQ(NtReadFile(keyboards[1], events[1], nullptr, nullptr, &io[1], &records[1], 12, &zero,
                       nullptr),
            STATUS_PENDING);
  EXPECT_EQ(NtClose(keyboards[1]), STATUS_SUCCESS);
  EXPECT_EQ(NtWaitForSingleObject(events[1], FALSE, nullptr), STATUS_WAIT_0);
  EXPECT_EQ(io[1].Status, STATUS_CANCELLED);
  // Six bytes are less than one 12-byte record, so the read fails at once instead of going
  // pending.
  EXPECT_EQ(NtReadFile(keyboards[0], nullptr, nullptr, nullptr, &io[0], &records[0], 6, &zero,
                       nullptr),
            STATUS_BUFFER_TOO_SMALL);
  NtClose(keyboards[0]);
  for (HANDLE event : events) NtClose(event);
}

TEST(NativeEvents, AutoResetEventsAndTimeouts) {
  HANDLE event = nullptr;
  ASSERT_EQ(NtCreateEvent(&event, EVENT_ALL_ACCESS, nullptr, SynchronizationEvent, FALSE),
            STATUS_SUCCESS);
  LARGE_INTEGER wait;
  wait.QuadPart = -100000;  // 10 ms
  // The event starts unsignalled, so a 10 ms wait times out.
  EXPECT_EQ(NtWaitForSingleObject(event, FALSE, &wait), STATUS_TIMEOUT);
  EXPECT_EQ(NtSetEvent(event, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(NtWaitForSingleObject(event, FALSE, &wait), STATUS_WAIT_0);
  EXPECT_EQ(NtWaitForSingleObject(event, FALSE, &wait), STATUS_TIMEOUT);  // it reset itself
  HANDLE manual = nullptr;
  // A notification event created signalled stays signalled across waits, unlike the
  // synchronization event above.
  ASSERT_EQ(NtCreateEvent(&manual, EVENT_ALL_ACCESS, nullptr, NotificationEvent, TRUE),
            STATUS_SUCCESS);
  EXPECT_EQ(NtWaitForSingleObject(manual, FALSE, &wait), STATUS_WAIT_0);
  EXPECT_EQ(NtWaitForSingleObject(manual, FALSE, &wait), STATUS_WAIT_0);
  HANDLE token = nullptr;
  ASSERT_EQ(NtOpenProcessToken(NtCurrentProcess(), MAXIMUM_ALLOWED, &token), STATUS_SUCCESS);
  // A token cannot be waited on, so the wait is refused with STATUS_OBJECT_TYPE_MISMATCH.
  EXPECT_EQ(NtWaitForSingleObject(token, FALSE, &wait), STATUS_OBJECT_TYPE_MISMATCH);
  NtClose(token);
  NtClose(event);
  NtClose(manual);
}

// The thread writes this and the test reads it after waiting. Being atomic makes that cross-thread
// read well defined.
std::atomic<int> g_thread_ran{0};

// Copies the int it is given and ends through RtlExitUserThread, so it never returns a status.
NTSTATUS CountingThread(PVOID parameter) {
  g_thread_ran = *static_cast<int*>(parameter);
  RtlExitUserThread(0);
}

TEST(NativeSystem, ThreadsRunAndEnd) {
  // value lives on the test's stack. The wait below keeps it alive until the thread has read it.
  int value = 7;
  HANDLE thread = nullptr;
  ASSERT_EQ(RtlCreateUserThread(NtCurrentProcess(), nullptr, FALSE, 0, 0, 0, CountingThread, &value,
                                &thread, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(NtWaitForSingleObject(thread, FALSE, nullptr), STATUS_WAIT_0);
  EXPECT_EQ(g_thread_ran.load(), 7);
  NtClose(thread);
  // Creating a suspended thread (TRUE) is refused with STATUS_NOT_SUPPORTED.
  EXPECT_EQ(RtlCreateUserThread(NtCurrentProcess(), nullptr, TRUE, 0, 0, 0, CountingThread, &value,
                                &thread, nullptr),
            STATUS_NOT_SUPPORTED);
}

// The boot screen is standard output: UTF-8 of exactly the units given.
TEST(NativeSystem, DisplayStringWritesTheTextToStandardOutput) {
  quarn_test::TempDir dir;
  const std::string file = (dir.path() / "screen").string();
  // Flushing before redirecting keeps earlier buffered output out of the screen file. The saved
  // descriptor restores standard output afterwards.
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int screen = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(screen, 0);
  dup2(screen, STDOUT_FILENO);
  UNICODE_STRING text;
  // RtlCreateUnicodeString allocates a copy. RtlFreeUnicodeString releases it and clears Buffer,
  // which the check below relies on.
  ASSERT_TRUE(RtlCreateUnicodeString(&text, u"\r\nAnalyzing C:\\\u00e9\u20ac\r"));
  const NTSTATUS status = NtDisplayString(&text);
  RtlFreeUnicodeString(&text);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(screen);
  EXPECT_EQ(status, STATUS_SUCCESS);
  EXPECT_EQ(text.Buffer, nullptr);
  // \r\n passes through unchanged. é (U+00E9) becomes two UTF-8 bytes and € (U+20AC) three.
  EXPECT_EQ(quarn_test::ReadWholeFile(file), "\r\nAnalyzing C:\\\xc3\xa9\xe2\x82\xac\r");
}

TEST(NativeSystem, PowerRequestsAreRecordedAndRefusedWithoutThePrivilege) {
  quarn_test::TestMachine machine;
  EXECUTION_STATE previous = 0;
  EXPECT_EQ(NtSetThreadExecutionState(0x80000003u, &previous), STATUS_SUCCESS);
  EXPECT_EQ(NtSetThreadExecutionState(0x80000000u, &previous), STATUS_SUCCESS);
  // The second call reports, as previous, the flags the first call set.
  EXPECT_EQ(previous, 0x80000003u);
  // Root holds every privilege (though it has not enabled this one).
  EXPECT_EQ(NtShutdownSystem(ShutdownReboot), STATUS_PRIVILEGE_NOT_HELD);
  std::vector<quarn::MachineLogRecord> records = quarn::ReadMachineLog("power");
  // Three records: the two execution-state calls and the refused shutdown, in call order under
  // "power".
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].call, "SetThreadExecutionState");
  EXPECT_EQ(records[0].Field("flags"), "0x80000003");
  EXPECT_EQ(records[2].call, "NtShutdownSystem");
  EXPECT_EQ(records[2].Field("action"), "ShutdownReboot");
  EXPECT_EQ(records[2].Field("result"), "refused");
}

TEST(NativeSystem, TimeComesFromTheMachineClock) {
  quarn_test::TestMachine machine(
      "[drives]\nQ: = install/\n[clock]\nlocal = 2026-03-01 02:30:05\n"
      "system = 2026-03-01 01:30:05\n");
  LARGE_INTEGER system, local;
  ASSERT_EQ(NtQuerySystemTime(&system), STATUS_SUCCESS);
  // The local offset comes from the machine's clock settings, local minus system.
  ASSERT_EQ(RtlSystemTimeToLocalTime(&system, &local), STATUS_SUCCESS);
  TIME_FIELDS fields{};
  RtlTimeToTimeFields(&local, &fields);
  EXPECT_EQ(fields.Year, 2026);
  EXPECT_EQ(fields.Month, 3);
  EXPECT_EQ(fields.Day, 1);
  EXPECT_EQ(fields.Hour, 2);
  EXPECT_EQ(fields.Minute, 30);
  EXPECT_EQ(fields.Second, 5);
  EXPECT_EQ(fields.Weekday, 0);  // a Sunday
  // One hour in 100-nanosecond units: 3600 × 10,000,000 = 36,000,000,000, the gap between the
  // configured local and system times.
  EXPECT_EQ(local.QuadPart - system.QuadPart, 36000000000LL);
}

TEST(NativeSystem, StatusesTranslateToTheWin32Errors) {
  const std::pair<NTSTATUS, ULONG> cases[] = {
      {STATUS_SUCCESS, 0},
      {STATUS_PENDING, ERROR_IO_PENDING},
      {STATUS_BUFFER_OVERFLOW, ERROR_MORE_DATA},
      {STATUS_NO_MORE_FILES, ERROR_NO_MORE_FILES},
      {STATUS_NO_MORE_ENTRIES, ERROR_NO_MORE_ITEMS},
      {STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {STATUS_OBJECT_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {STATUS_SHARING_VIOLATION, ERROR_SHARING_VIOLATION},
      {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
      {STATUS_INVALID_DEVICE_REQUEST, ERROR_INVALID_FUNCTION},
      {STATUS_PRIVILEGE_NOT_HELD, ERROR_PRIVILEGE_NOT_HELD},
      {static_cast<NTSTATUS>(0xC0DE0001L), 317},
  };
  // Streaming status labels any failing case with the status that was translated.
  for (const auto& [status, error] : cases) EXPECT_EQ(RtlNtStatusToDosError(status), error) << status;
}

}  // namespace
