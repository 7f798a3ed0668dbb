// Process handles, process and system times, priority classes.

#include <gtest/gtest.h>

#include <windows.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "test_machine.h"

namespace {

// Joins the two 32-bit halves into one count of 100-nanosecond units, e.g. high 1 and low 5 give
// 4294967301.
ULONGLONG Units(const FILETIME& t) { return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

ULONGLONG NowUnits() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return Units(now);
}

// Waits until the process has ended, as seen through its handle.
DWORD WaitForExitCode(HANDLE process) {
  // Polls up to 500 times at 10 ms, about five seconds, and returns STILL_ACTIVE if the process
  // has not ended by then, so a hung child fails the caller's comparison instead of blocking the
  // test.
  DWORD code = STILL_ACTIVE;
  for (int i = 0; i < 500 && code == STILL_ACTIVE; ++i) {
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    if (code == STILL_ACTIVE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return code;
}

// A child process held until a byte comes down its pipe: it then exits with
// released_code (with 99 when the pipe closes first).
struct HeldChild {
  pid_t pid = -1;     // -1 when it could not be started
  int release = -1;  // the pipe's end that releases it

  // If pipe fails, pid and release both stay -1, and the callers' ASSERT_GT on pid stops the test.
  explicit HeldChild(int released_code) {
    int go[2];
    if (pipe(go) != 0) return;
    pid = fork();
    if (pid == 0) {
      char byte;
      // The child closes its copy of the write end, so read sees end-of-file and the child exits
      // 99 once the parent's end closes; otherwise the child would hold the pipe open itself and
      // never exit.
      close(go[1]);
      _exit(read(go[0], &byte, 1) == 1 ? released_code : 99);
    }
    // The parent keeps only the write end, the one Release uses.
    close(go[0]);
    release = go[1];
  }
  HeldChild(const HeldChild&) = delete;
  HeldChild& operator=(const HeldChild&) = delete;
  // Closing the write end lets an unreleased child end with 99 instead of outliving the test.
  ~HeldChild() {
    if (release >= 0) close(release);
  }
  // One byte is enough: the child reads a single byte and then exits with released_code.
  bool Release() const { return write(release, "x", 1) == 1; }
};

TEST(ProcessHandle, AChildRunsThenEndsWithItsExitCode) {
  const HeldChild held(7);
  const pid_t child = held.pid;
  ASSERT_GT(child, 0);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(child));
  ASSERT_NE(process, nullptr);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  FILETIME created, exited, kernel, user;
  ASSERT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
  EXPECT_EQ(Units(exited), 0u);
  ULONGLONG now = NowUnits();
  // 10000000 units are one second and 600000000 one minute, which allows for clock differences in
  // both directions.
  EXPECT_LE(Units(created), now + 10000000);
  EXPECT_GE(Units(created) + 600000000, now);  // started within the last minute

  ASSERT_TRUE(held.Release());
  EXPECT_EQ(WaitForExitCode(process), 7u);
  ASSERT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
  EXPECT_GE(Units(exited), Units(created));
  int status;
  // The exit code and times are checked again after waitpid, because reaping removes the Linux
  // process the handle refers to.
  ASSERT_EQ(waitpid(child, &status, 0), child);  // the child is reaped: the code stays known
  ASSERT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, 7u);
  ASSERT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
  EXPECT_TRUE(CloseHandle(process));
}

TEST(ProcessHandle, AKilledChildReportsItsSignal) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(child));
  ASSERT_NE(process, nullptr);
  kill(child, SIGKILL);
  // A process ended by a signal reports 128 plus the signal number, e.g. 137 for SIGKILL.
  EXPECT_EQ(WaitForExitCode(process), 128u + SIGKILL);
  waitpid(child, nullptr, 0);
  CloseHandle(process);
}

TEST(ProcessHandle, IsSignalledWhenTheProcessEnds) {
  const HeldChild held(0);
  const pid_t child = held.pid;
  ASSERT_GT(child, 0);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(child));
  ASSERT_NE(process, nullptr);
  // Before the release, a zero timeout and short timeouts all end in WAIT_TIMEOUT.
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(process, 30), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(1, &process, FALSE, 20), WAIT_TIMEOUT);
  // The 50 ms delay lets the INFINITE wait below block before the child is released.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(held.Release());
  });
  EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
  release.join();
  // With bWaitAll TRUE and a zero timeout, the ended process still counts as signalled.
  EXPECT_EQ(WaitForMultipleObjects(1, &process, TRUE, 0), WAIT_OBJECT_0);  // stays signalled
  FILETIME created, exited, kernel, user;
  ASSERT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
  EXPECT_NE(Units(exited), 0u);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
  CloseHandle(process);
}

TEST(ProcessHandle, RefusesMissingProcessesAndMissingRights) {
  SetLastError(0);
  // Id 0 and a large unused id are refused with ERROR_INVALID_PARAMETER, not with a not-found
  // code.
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x7FFFFFF0u), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A handle with SYNCHRONIZE alone lacks the rights that the exit-code query and SetPriorityClass
  // need.
  HANDLE self = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  DWORD code;
  EXPECT_FALSE(GetExitCodeProcess(self, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetPriorityClass(self, NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(self);
  EXPECT_FALSE(GetExitCodeProcess(reinterpret_cast<HANDLE>(4000), &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // The GetCurrentProcess pseudo-handle carries full rights, so the query succeeds here.
  ASSERT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
}

TEST(Times, OwnProcessTimesGrowWithWork) {
  FILETIME created, exited, kernel, user;
  ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user));
  ULONGLONG before = Units(kernel) + Units(user);
  // Spin for 50 ms of processor time (clock ticks are 10 ms).
  auto start = std::chrono::steady_clock::now();
  std::atomic<unsigned> sink{0};
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(150)) sink++;
  ASSERT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user));
  // Busy spinning adds processor time, so kernel plus user time grows.
  EXPECT_GT(Units(kernel) + Units(user), before);
  EXPECT_EQ(Units(exited), 0u);
  EXPECT_LT(Units(created), NowUnits());
}

TEST(Times, SystemKernelTimeIncludesIdleTime) {
  FILETIME idle, kernel, user, idle2, kernel2, user2;
  ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
  // The system kernel time includes idle time, so it can never be below idle.
  EXPECT_GE(Units(kernel), Units(idle));
  EXPECT_GT(Units(kernel) + Units(user), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(GetSystemTimes(&idle2, &kernel2, &user2));
  EXPECT_GE(Units(idle2), Units(idle));
  // Kernel time minus idle time is busy kernel time, which never decreases between samples.
  EXPECT_GE(Units(kernel2) - Units(idle2), Units(kernel) - Units(idle));
  EXPECT_GE(Units(user2), Units(user));
  // Over 30 ms the machine's processors together spent some time.
  EXPECT_GT(Units(kernel2) + Units(user2), Units(kernel) + Units(user));
}

TEST(Times, MachineIniFixesTheLoad) {
  quarn_test::TestMachine machine("[processor]\nload = 35\n");
  FILETIME idle, kernel, user, idle2, kernel2, user2;
  ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
  EXPECT_GE(Units(kernel), Units(idle));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(GetSystemTimes(&idle2, &kernel2, &user2));
  double total = static_cast<double>(Units(kernel2) + Units(user2) - Units(kernel) - Units(user));
  // The idle share is the idle delta over the total delta, e.g. total 1000 and idle 650 give 0.65,
  // so the load is 35.
  double idle_share = static_cast<double>(Units(idle2) - Units(idle)) / total;
  EXPECT_GT(total, 0);
  EXPECT_NEAR(100 - 100 * idle_share, 35, 0.01);

  // At load 100 no idle time accrues, yet total time still grows.
  machine.WriteIni("[processor]\nload = 100\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  FILETIME idle3, kernel3, user3;
  ASSERT_TRUE(GetSystemTimes(&idle3, &kernel3, &user3));
  EXPECT_EQ(Units(idle3), Units(idle2));
  EXPECT_GT(Units(kernel3) + Units(user3), Units(kernel2) + Units(user2));
}

// Passing a thread id with PRIO_PROCESS returns that one thread's nice value on Linux.
int NiceOf(pid_t tid) { return getpriority(PRIO_PROCESS, static_cast<id_t>(tid)); }

TEST(Priority, IdleClassLowersEveryThreadAndNormalRaisesThemBack) {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  pid_t worker_tid = 0;
  // The worker publishes its tid under the lock, then waits for done, so it stays alive while the
  // priority class changes.
  std::thread worker([&] {
    std::unique_lock<std::mutex> guard(lock);
    worker_tid = gettid();
    changed.notify_all();
    changed.wait(guard, [&] { return done; });
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return worker_tid != 0; });
  }

  ASSERT_TRUE(SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS));
  // The idle class sets nice 19 and SCHED_IDLE on every thread, including the worker that was
  // already running.
  EXPECT_EQ(NiceOf(gettid()), 19);
  EXPECT_EQ(NiceOf(worker_tid), 19);
  EXPECT_EQ(sched_getscheduler(worker_tid), SCHED_IDLE);

  // Lowering the nice value back to 0 needs privilege on Linux, so only root may return to the
  // normal class.
  bool may_raise = geteuid() == 0;
  EXPECT_EQ(SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS), may_raise ? TRUE : FALSE);
  if (may_raise) {
    EXPECT_EQ(NiceOf(gettid()), 0);
    EXPECT_EQ(NiceOf(worker_tid), 0);
    EXPECT_EQ(sched_getscheduler(gettid()), SCHED_OTHER);
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    // done is set under the lock so the worker's wait predicate cannot miss it.
    done = true;
  }
  changed.notify_all();
  worker.join();

  // A value that is not a priority class is refused with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(SetPriorityClass(GetCurrentProcess(), 0x12345));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(WorkingSet, TrimRequestSucceedsAndBadPairsFail) {
  // Passing -1 as both sizes is the request to trim the working set.
  const SIZE_T trim = static_cast<SIZE_T>(-1);
  EXPECT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), trim, trim));
  EXPECT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), 1 << 20, 8 << 20));
  // A minimum above the maximum is refused with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(SetProcessWorkingSetSize(GetCurrentProcess(), 8 << 20, 1 << 20));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
