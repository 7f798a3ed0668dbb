// The pre-run check: each reason code from a fixed power state, the
// installation values, a fake defragmenter process and a status record made
// here in place of the service.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "auto_defrag_status.h"
#include "engine_strings.h"
#include "kernel_object_names.h"
#include "pre_run_check.h"
#include "quarn/machine_processes.h"
#include "registry_names.h"
#include "settings.h"
#include "test_machine.h"

// Passed to posix_spawn so the child runs with this process's environment.
extern char** environ;

namespace {

// Builds the machine's ini text: drive Q: maps to the install folder, and the power section
// carries the two values under test.
std::string PowerIni(int acLine, int batteryFlag) {
  return "[drives]\nQ: = install/\n[power]\nACLineStatus = " + std::to_string(acLine) +
         "\nBatteryFlag = " + std::to_string(batteryFlag) + "\n";
}

// Both values are needed for IsInstallationValid to answer 1, as the installation test shows.
void Install() {
  WriteSetting(kSubkeyNone, kValueInstallPath, u"Q:\\");
  WriteSetting(kSubkeyNone, kValueWindowsDirectory, u"C:\\Windows\\");
}

// A copy of /bin/sleep under the given name in the test's machine, running
// until the object goes.
class FakeProcess {
 public:
  explicit FakeProcess(const std::string& name) {
    // The copy carries the chosen name, so the process's executable link reads as that name rather
    // than as sleep.
    binary_ = dir_.path() / name;
    std::filesystem::copy_file("/bin/sleep", binary_);
    std::string path = binary_.string();
    // posix_spawn takes non-const char pointers, hence the writable arrays.
    char seconds[] = "60";
    char* argv[] = {path.data(), seconds, nullptr};
    // A failed spawn leaves pid_ at 0, which running() reports and the destructor skips.
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    // Started by the test, not by a program of the platform: it joins the
    // machine as the platform's starters join what they start.
    if (pid_ != 0) quarn::JoinMachine(pid_);
    // The name shows once the program has been executed.
    const std::string proc = "/proc/" + std::to_string(pid_);
    // Polls up to 200 times 10 ms, about two seconds, until /proc shows the copy as the
    // executable; a child caught between spawn and exec may still show the parent's image.
    for (int i = 0; i < 200 && pid_ != 0; ++i) {
      std::error_code ignored;
      // The error_code overload gives an empty path on failure, which never equals binary_, so the
      // loop keeps waiting.
      if (std::filesystem::read_symlink(proc + "/exe", ignored) == binary_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~FakeProcess() {
    if (pid_ == 0) return;
    // Kills and then reaps the child before the members are destroyed, so the process is gone
    // before dir_ removes the copied binary.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ != 0; }

 private:
  quarn_test::TempDir dir_;
  std::filesystem::path binary_;
  pid_t pid_ = 0;
};

// The service's status record and its mutex, made by the test.
class StatusRecord {
 public:
  // A named mapping backed by the paging file, exactly one AutoDefragStatus in size, under the
  // name the check opens.
  StatusRecord() {
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  sizeof(AutoDefragStatus), kStatusMappingName);
    if (mapping_ != nullptr) {
      record_ = static_cast<AutoDefragStatus*>(
          MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(AutoDefragStatus)));
    }
    // Starts idle with no run in progress, so the record alone does not block a run.
    if (record_ != nullptr) {
      record_->quitTray = 0;
      CopyTextBounded(record_->statusText, kStatusTextChars, u"Inactive...");
      record_->idle = 1;
      record_->running = 0;
    }
    // Created without initial ownership, so the check can take it at once.
    mutex_ = CreateMutexW(nullptr, FALSE, kStatusMutexName);
  }
  ~StatusRecord() {
    if (record_ != nullptr) UnmapViewOfFile(record_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
  }
  bool ready() const { return record_ != nullptr && mutex_ != nullptr; }
  // Holds the mutex while changing both words, keeping running the opposite of idle as the check
  // would read them.
  void SetIdle(INT32 idle) {
    WaitForSingleObject(mutex_, INFINITE);
    record_->idle = idle;
    record_->running = idle == 0 ? 1 : 0;
    ReleaseMutex(mutex_);
  }

 private:
  HANDLE mapping_ = nullptr;
  HANDLE mutex_ = nullptr;
  AutoDefragStatus* record_ = nullptr;
};

struct PowerCase {
  int acLine;
  int batteryFlag;
  INT32 low;
};

TEST(PreRunCheck, BatteryLowOnlyOnBatteryWithTheExactFlag) {
  // Only flag values 2 or 4 exactly, with the AC line at 0 or 255, count as low; 10 is 8 plus 2
  // and 6 is 4 plus 2, and neither counts.
  const PowerCase cases[] = {
      {0, 2, 1},   {0, 4, 1},   {255, 4, 1},  {255, 2, 1},  // 255: not reported counts as battery
      {1, 2, 0},   {1, 4, 0},                               // on mains
      {0, 10, 0},  {0, 6, 0},                               // combined bits are not low
      {0, 1, 0},   {0, 8, 0},   {0, 128, 0},  {0, 255, 0},
  };
  // One machine for every case: WriteIni replaces the power state before each check.
  quarn_test::TestMachine machine;
  for (const PowerCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "AC " << c.acLine << " flag " << c.batteryFlag);
    machine.WriteIni(PowerIni(c.acLine, c.batteryFlag));
    EXPECT_EQ(IsBatteryLow(), c.low);
  }
}

TEST(PreRunCheck, LowBatteryComesFirst) {
  // With the AC line at 0 and flag 2 the battery is low, and that answer comes before the missing
  // installation values are looked at.
  quarn_test::TestMachine machine(PowerIni(0, 2));
  EXPECT_EQ(IsInstallationValid(), 0);
  EXPECT_EQ(CheckCanRun(0, 0), kRunBatteryLow) << "even with the installation values missing";
  EXPECT_EQ(CheckCanRun(0, 1), kRunBatteryLow);
}

TEST(PreRunCheck, NoBatteryRunStopsOnlyTheServiceOnBattery) {
  // Flag 1 is not a low battery, so the NoBatteryRun setting decides the first answer.
  quarn_test::TestMachine machine(PowerIni(0, 1));
  WriteSetting(kSubkeyAutoDefrag, kValueNoBatteryRun, u"1");
  EXPECT_EQ(CheckCanRun(0, 1), kRunNoBatteryRun) << "before the installation values are looked at";
  EXPECT_EQ(CheckCanRun(0, 0), kRunInstallationCorrupt) << "serviceMode 0 never answers 5";

  Install();
  // Here 255 counts as mains, unlike in IsBatteryLow, where it counts as battery.
  machine.WriteIni(PowerIni(255, 1));
  EXPECT_EQ(IsNoBatteryRunSet(), 0) << "an unreported AC line counts as mains here";
  machine.WriteIni(PowerIni(1, 1));
  EXPECT_EQ(IsNoBatteryRunSet(), 0);
  machine.WriteIni(PowerIni(0, 1));
  EXPECT_EQ(IsNoBatteryRunSet(), 1);
  WriteSetting(kSubkeyAutoDefrag, kValueNoBatteryRun, u"0");
  EXPECT_EQ(IsNoBatteryRunSet(), 0);
  WriteSetting(kSubkeyAutoDefrag, kValueNoBatteryRun, u"1 ");
  EXPECT_EQ(IsNoBatteryRunSet(), 0) << "only exactly \"1\" counts";
}

TEST(PreRunCheck, InstallationNeedsBothValues) {
  // On mains with flag 1, so neither power check stands in the way and only the installation
  // values decide.
  quarn_test::TestMachine machine(PowerIni(1, 1));
  EXPECT_EQ(CheckCanRun(0, 0), kRunInstallationCorrupt);
  WriteSetting(kSubkeyNone, kValueInstallPath, u"Q:\\");
  EXPECT_EQ(CheckCanRun(0, 0), kRunInstallationCorrupt);
  WriteSetting(kSubkeyNone, kValueWindowsDirectory, u"C:\\Windows\\");
  EXPECT_EQ(IsInstallationValid(), 1);
  // An empty path counts as missing.
  WriteSetting(kSubkeyNone, kValueInstallPath, u"");
  EXPECT_EQ(IsInstallationValid(), 0);
}

TEST(PreRunCheck, GoWhenNothingStandsInTheWay) {
  quarn_test::TestMachine machine(PowerIni(1, 1));
  Install();
  EXPECT_EQ(CheckCanRun(0, 0), kRunAllowed);
  EXPECT_EQ(CheckCanRun(0, 1), kRunAllowed);
}

TEST(PreRunCheck, AnotherDefragmenterProcessBlocks) {
  quarn_test::TestMachine machine(PowerIni(1, 1));
  Install();
  // Each fake process is killed at the end of its iteration, before the next name is started.
  for (const char* name : {"defrag.exe", "DFRGNTFS.EXE", "QuarnDC.exe"}) {
    SCOPED_TRACE(name);
    FakeProcess process(name);
    ASSERT_TRUE(process.running());
    EXPECT_EQ(IsOtherDefragRunning(), 1);
    EXPECT_EQ(CheckCanRun(0, 0), kRunOtherDefragRunning);
  }
}

// Two machines on one host: a defragmenter started in one is no obstacle in
// the other, and each machine still sees its own.
TEST(PreRunCheck, ADefragmenterOfAnotherMachineDoesNotBlock) {
  // FakeProcess joins its child to the machine current at its construction, which is this first
  // one.
  quarn_test::TestMachine first(PowerIni(1, 1));
  Install();
  FakeProcess firstRun("QuarnDC.exe");
  ASSERT_TRUE(firstRun.running());
  EXPECT_EQ(IsOtherDefragRunning(), 1);
  {
    // The inner machine is current until the block ends; Install is repeated because its values
    // are read from the current machine.
    quarn_test::TestMachine second(PowerIni(1, 1));
    Install();
    EXPECT_EQ(IsOtherDefragRunning(), 0) << "the first machine's QuarnDC is seen in the second";
    EXPECT_EQ(CheckCanRun(0, 0), kRunAllowed);
    FakeProcess secondRun("defrag.exe");
    ASSERT_TRUE(secondRun.running());
    EXPECT_EQ(CheckCanRun(0, 0), kRunOtherDefragRunning);
  }
  // Once the second machine is gone, the first machine's check sees its own process again.
  EXPECT_EQ(IsOtherDefragRunning(), 1);
}

TEST(PreRunCheck, TheServiceAndTheTrayProgramDoNotBlock) {
  quarn_test::TestMachine machine(PowerIni(1, 1));
  Install();
  FakeProcess service("QuarnDefragS.exe");
  FakeProcess tray("QuarnADT.exe");
  // A name that only begins with "defrag.exe" does not count, nor do the service and the tray
  // program.
  FakeProcess similar("defrag.exe.old");
  ASSERT_TRUE(service.running() && tray.running() && similar.running());
  EXPECT_EQ(CheckCanRun(0, 0), kRunAllowed);
}

// A record whose idle word is 0 means an automatic run is in progress. The
// check releases what it opened: once the test closes its own handles the
// objects are gone.
TEST(PreRunCheck, BusyServiceBlocksAndTheCheckReleasesTheRecord) {
  quarn_test::TestMachine machine(PowerIni(1, 1));
  Install();
  {
    StatusRecord record;
    ASSERT_TRUE(record.ready());
    EXPECT_EQ(CheckCanRun(0, 0), kRunAllowed) << "an idle service does not block";
    // Idle 0, with running set to 1, is the state that stands for an automatic run in progress.
    record.SetIdle(0);
    EXPECT_EQ(CheckCanRun(0, 0), kRunOtherDefragRunning);
    EXPECT_EQ(CheckCanRun(0, 1), kRunOtherDefragRunning)
        << "the record is read in service mode too, by any program but the service";
    record.SetIdle(1);
    EXPECT_EQ(CheckCanRun(0, 0), kRunAllowed);
    record.SetIdle(0);
    EXPECT_EQ(CheckCanRun(0, 0), kRunOtherDefragRunning);
  }
  // The test's own handles are closed by now, so if the check had left a handle open the named
  // mutex could still be opened here.
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, kStatusMutexName), nullptr)
      << "the check left the status mutex open";
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, kStatusMappingName), nullptr)
      << "the check left the status mapping open";
  // With the record gone the check allows the run again.
  EXPECT_EQ(CheckCanRun(0, 0), kRunAllowed) << "no record: the service is not running";
}

TEST(PreRunCheck, MappingWithoutMutexIsNoObstacle) {
  quarn_test::TestMachine machine(PowerIni(1, 1));
  Install();
  // Only the mapping is made, with idle 0 and no status mutex: the check still allows the run.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(AutoDefragStatus), kStatusMappingName);
  ASSERT_NE(mapping, nullptr);
  auto* record = static_cast<AutoDefragStatus*>(
      MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(AutoDefragStatus)));
  ASSERT_NE(record, nullptr);
  record->idle = 0;
  EXPECT_EQ(CheckCanRun(0, 0), kRunAllowed);
  UnmapViewOfFile(record);
  CloseHandle(mapping);
}

}  // namespace
