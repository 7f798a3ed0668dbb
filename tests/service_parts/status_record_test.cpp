// The status record as other processes see it: its bytes at their offsets,
// the bound on status lines, the reset on creation and on a stop, an
// abandoned mutex, and a squatted object.

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_hooks.h"
#include "kernel_object_names.h"
#include "pre_run_check.h"
#include "schedule_entry.h"
#include "settings.h"
#include "worker.h"
#include "service_control.h"
#include "status_record.h"
#include "test_machine.h"

extern char** environ;

namespace {

// Roles of this test program started again as a child:
//   hold-mutex       takes the status mutex and ends without releasing it
//   create-record    answers by its exit code whether CreateStatusRecord succeeded
const bool child_role_checked = [] {
  const char* role = getenv("QUARN_TEST_STATUS_ROLE");
  if (role == nullptr) return true;
  if (std::string(role) == "hold-mutex") {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kStatusMutexName);
    _exit(mutex != nullptr && WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0 ? 0 : 1);
  }
  _exit(CreateStatusRecord() == 1 ? 0 : 1);
}();

// Runs this program in a role and answers its exit code.
int RunChildRole(const char* role) {
  std::string variable = std::string("QUARN_TEST_STATUS_ROLE=") + role;
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(variable.data());
  env.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char* argv[] = {program, nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program, nullptr, nullptr, argv, env.data()) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int32_t WordAt(const BYTE* bytes, size_t offset) {
  int32_t word;
  std::memcpy(&word, bytes + offset, sizeof(word));
  return word;
}

// The status record is the process's own: these tests share one record on
// one machine, the hooks' test among them.

// The record through a handle of its own, as the tray program and the
// pre-run checks open it.
class OtherView {
 public:
  OtherView() {
    mapping_ = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kStatusMappingName);
    bytes_ = mapping_ ? static_cast<BYTE*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 2060)) : nullptr;
  }
  ~OtherView() {
    if (bytes_) UnmapViewOfFile(bytes_);
    if (mapping_) CloseHandle(mapping_);
  }
  BYTE* bytes() const { return bytes_; }
  std::u16string Text() const {
    return std::u16string(reinterpret_cast<const char16_t*>(bytes_ + 4));
  }

 private:
  HANDLE mapping_ = nullptr;
  BYTE* bytes_ = nullptr;
};

// One process, one record: the tests share it on a machine of their own.
class StatusRecordTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The machine's time runs fast (a run's load watcher samples 15 seconds),
    // but not so fast that the status mutex's bound of 5 seconds is too short
    // for a wait across processes.
    machine_ = new quarn_test::TestMachine("[drives]\nQ: = install/\n[time]\nscale = 100\n");
    WriteSetting(u"", u"Path", u"Q:\\");
    WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
    // A stale record, still held by another program, with a run's values.
    stale_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2060, kStatusMappingName);
    auto* bytes = static_cast<BYTE*>(MapViewOfFile(stale_, FILE_MAP_WRITE, 0, 0, 2060));
    int32_t busy[2] = {0, 1};
    std::memcpy(bytes + 2052, busy, sizeof(busy));
    std::memcpy(bytes + 4, u"(C:) Defragmenting... 40%", sizeof(u"(C:) Defragmenting... 40%"));
    UnmapViewOfFile(bytes);
    ASSERT_EQ(CreateStatusRecord(), 1);
  }
  static void TearDownTestSuite() { delete machine_; }

  static quarn_test::TestMachine* machine_;
  static HANDLE stale_;
};
quarn_test::TestMachine* StatusRecordTest::machine_ = nullptr;
HANDLE StatusRecordTest::stale_ = nullptr;

TEST_F(StatusRecordTest, CreationResetsAStaleRecordToItsIdleBytes) {
  OtherView view;
  ASSERT_NE(view.bytes(), nullptr);
  EXPECT_EQ(WordAt(view.bytes(), 0), 0);
  EXPECT_EQ(view.Text(), u"Inactive...");
  EXPECT_EQ(WordAt(view.bytes(), 2052), 1);
  EXPECT_EQ(WordAt(view.bytes(), 2056), 0);
}

TEST_F(StatusRecordTest, LinesOfUpTo1023UnitsArePublishedLongerOnesAreNot) {
  OtherView view;
  std::u16string fits(1023, u'x'), tooLong(1024, u'y');
  SetStatusText(u"%s", fits.c_str());
  EXPECT_EQ(view.Text(), fits);
  SetStatusText(u"%s", tooLong.c_str());
  EXPECT_EQ(view.Text(), fits);
  SetStatusText(u"(%s) Defragmenting... %I64u%%", u"C:", ULONGLONG{42});
  EXPECT_EQ(view.Text(), u"(C:) Defragmenting... 42%");
}

// Runs before the stop test: after a stop the worker starts no run.
TEST_F(StatusRecordTest, ARunDateIsWrittenOnlyAfterADriveRanAndOnlyIntoAnEntryThatExists) {
  auto write = [](const char16_t* name, std::initializer_list<std::pair<const char16_t*, const char16_t*>> values) {
    std::u16string key = std::u16string(u"AutoDefrag\\") + name;
    for (const auto& [value, text] : values) WriteSetting(key.c_str(), value, text);
  };
  // The drive is not on this machine: nothing ran, so no date holds back the next run.
  write(u"NoDrive", {{u"ITD", u"1"}, {u"EveryStartup", u"0"}, {u"Repeat", u"0"}, {u"FillGaps", u"0"},
                     {u"FreeSpace", u"0"}, {u"OptimizeDir", u"0"}, {u"OptimizeSystem", u"0"},
                     {u"ExcludeFilesSize", u"0"}, {u"ExcludeFiles", u"0"}, {u"DeleteFiles", u"0"},
                     {u"Drives", u"X: "}});
  // A record that lacks a value runs no drive either.
  write(u"Partial", {{u"SSD", u"1"}, {u"EveryStartup", u"0"}});
  // Until snapshots list only this machine's processes, a QuarnDC of another
  // test on this host makes the worker drop every entry.
  if (CheckCanRun(0, 1) != kRunAllowed) GTEST_SKIP() << "another defragmenter runs on this host";
  ASSERT_EQ(RunScheduleEntry(u"NoDrive"), 1);
  ASSERT_EQ(RunScheduleEntry(u"Partial"), 1);
  ScheduleEntry entry;
  ASSERT_TRUE(ReadScheduleEntry(u"NoDrive", &entry));
  EXPECT_EQ(entry.Value(u"DoneDayIT"), u"");
  ASSERT_TRUE(ReadScheduleEntry(u"Partial", &entry));
  EXPECT_EQ(entry.Value(u"DoneDaySS"), u"");
  // An entry deleted while it was queued does not come back as an empty key.
  RunScheduleEntry(u"Gone");
  EXPECT_FALSE(ReadScheduleEntry(u"Gone", &entry));
  EXPECT_EQ(WriteEntryValue(u"Gone", u"DoneDayIT", u"2026-349"), 0);
  EXPECT_FALSE(ReadScheduleEntry(u"Gone", &entry));
  // The record is idle again after each run.
  EXPECT_EQ(StatusRecord()->idle, 1);
  EXPECT_EQ(StatusRecord()->running, 0);
  EXPECT_EQ(std::u16string(StatusRecord()->statusText), u"Inactive...");
}

TEST_F(StatusRecordTest, AStopLeavesTheRecordIdleForEveryOtherProgram) {
  OtherView view;
  ASSERT_TRUE(LockStatusRecord());
  StatusRecord()->idle = 0;
  StatusRecord()->running = 1;
  UnlockStatusRecord();
  std::vector<SERVICE_STATUS> reports;
  ServiceControlState state{InitialServiceStatus(), [&](const SERVICE_STATUS& s) { reports.push_back(s); }};
  state.status.dwCurrentState = SERVICE_RUNNING;
  ApplyServiceControl(&state, SERVICE_CONTROL_STOP);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].dwCurrentState, SERVICE_STOPPED);
  EXPECT_EQ(WordAt(view.bytes(), 2052), 1);
  EXPECT_EQ(WordAt(view.bytes(), 2056), 0);
  EXPECT_EQ(view.Text(), u"Inactive...");
}

TEST_F(StatusRecordTest, AMutexAbandonedByADeadProcessIsTaken) {
  ASSERT_EQ(RunChildRole("hold-mutex"), 0);
  ASSERT_EQ(LockStatusRecord(), 1);
  UnlockStatusRecord();
}

TEST_F(StatusRecordTest, HooksPublishProgressUntilTheIdleWordStopsTheRun) {
  DefragJob job{};
  job.path = u"C:";
  ASSERT_TRUE(LockStatusRecord());
  StatusRecord()->idle = 0;
  UnlockStatusRecord();
  OnProgress(1, 37, &job);
  EXPECT_EQ(std::u16string(StatusRecord()->statusText), u"(C:) Defragmenting... 37%");
  OnProgress(3, 50, &job);  // a step of the system pass publishes nothing
  EXPECT_EQ(std::u16string(StatusRecord()->statusText), u"(C:) Defragmenting... 37%");
  EXPECT_EQ(job.stop.load(), 0);

  // The tray's Stop: idle 1.
  ASSERT_TRUE(LockStatusRecord());
  StatusRecord()->idle = 1;
  UnlockStatusRecord();
  OnProgress(1, 38, &job);
  EXPECT_EQ(job.stop.load(), 1);
  EXPECT_EQ(std::u16string(StatusRecord()->statusText), u"(C:) Defragmenting... 37%");
}

TEST(SquattedStatusRecord, ASmallerObjectOfTheNameIsRefused) {
  quarn_test::TestMachine machine;
  HANDLE squatter = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, kStatusMappingName);
  ASSERT_NE(squatter, nullptr);
  EXPECT_EQ(RunChildRole("create-record"), 1);
  CloseHandle(squatter);
}

}  // namespace
