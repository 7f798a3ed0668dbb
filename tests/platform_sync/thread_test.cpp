// Threads: start, ids, exit codes, ExitThread, and a thread that outlives
// its handles.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "test_event.h"

namespace {

// Shared by a test and its thread. `release` lets the thread return, and `done` is set by the
// thread just before it returns. `seen_id` is written on the thread and read on the test's thread.
// The destructor closes both events, so a Gate must outlive the thread's use of them.
struct Gate {
  HANDLE release = quarn_test::MakeEvent(true, false);
  HANDLE done = quarn_test::MakeEvent(true, false);
  std::atomic<DWORD> seen_id{0};
  ~Gate() {
    CloseHandle(release);
    CloseHandle(done);
  }
};

// The 42 it returns is the exit code the tests check.
DWORD WINAPI WaitForGateThenReturn(LPVOID argument) {
  auto* gate = static_cast<Gate*>(argument);
  gate->seen_id = GetCurrentThreadId();
  WaitForSingleObject(gate->release, INFINITE);
  quarn_test::SignalEvent(gate->done);
  return 42;
}

// While the thread blocks on `release`, its code is STILL_ACTIVE and its handle is unsignalled.
// After the release the handle is signalled for good and the code is 42. The id from CreateThread
// equals the one the thread reads for itself.
TEST(Thread, ExitCodeIsStillActiveUntilTheRoutineReturns) {
  Gate gate;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, WaitForGateThenReturn, &gate, 0, &id);
  ASSERT_NE(thread, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  quarn_test::SignalEvent(gate.release);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(id, gate.seen_id.load());
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(CloseHandle(thread));
}

// Closing the only handle does not end the thread: it still waits on the gate and then sets
// `done`.
TEST(Thread, RunsOnAfterItsLastHandleIsClosed) {
  Gate gate;
  HANDLE thread = CreateThread(nullptr, 64 * 1024, WaitForGateThenReturn, &gate, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  quarn_test::SignalEvent(gate.release);
  EXPECT_EQ(WaitForSingleObject(gate.done, INFINITE), WAIT_OBJECT_0);
}

// Sets the flag from its destructor, which shows whether the thread's locals were destroyed.
struct Unwound {
  bool* flag;
  ~Unwound() { *flag = true; }
};

DWORD WINAPI EndThroughExitThread(LPVOID argument) {
  Unwound guard{static_cast<bool*>(argument)};
  ExitThread(7);
}

// The code passed to ExitThread, 7, becomes the exit code, and the local guard's destructor has
// run.
TEST(Thread, ExitThreadSetsTheCodeAndUnwinds) {
  bool unwound = false;
  HANDLE thread = CreateThread(nullptr, 0, EndThroughExitThread, &unwound, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(unwound);
  CloseHandle(thread);
}

// A null routine fails with ERROR_INVALID_PARAMETER and CREATE_SUSPENDED with ERROR_NOT_SUPPORTED.
// An event handle is not a thread, so GetExitCodeThread fails with ERROR_INVALID_HANDLE.
TEST(Thread, BadRequestsAreRefused) {
  Gate gate;
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateThread(nullptr, 0, WaitForGateThenReturn, &gate, CREATE_SUSPENDED, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  HANDLE event = quarn_test::MakeEvent(true, false);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(event, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

}  // namespace
