// Unnamed mutexes and critical sections: recursion per owning thread,
// ERROR_NOT_OWNER, and abandonment when the owner ends.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "test_event.h"

namespace {

// Runs `body` on a thread of its own and waits for it to end.
DWORD WINAPI RunBody(LPVOID argument) {
  (*static_cast<std::function<void()>*>(argument))();
  return 0;
}

// Passes the address of its own parameter `body`. It blocks until the thread ends, so that address
// stays valid for the thread's whole run. ASSERT_NE returns only from this helper.
void OnOtherThread(std::function<void()> body) {
  HANDLE thread = CreateThread(nullptr, 0, RunBody, &body, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

// Creating with TRUE makes this thread the owner at depth 1, and the wait raises the depth to 2.
// Another thread can neither take the mutex nor release it. After one release the depth is 1, so
// another thread still times out. The second release frees the mutex, a third fails with
// ERROR_NOT_OWNER, and after that another thread can take it.
TEST(Mutex, OwnershipIsRecursivePerThread) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // depth 2
  OnOtherThread([&] {
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  });
  EXPECT_TRUE(ReleaseMutex(mutex));
  OnOtherThread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT); });  // depth 1 left
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  OnOtherThread([&] {
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
  });
  CloseHandle(mutex);
}

// handles[0] is the mutex, [1] signals that it is held, and [2] permits the releases. The thread
// takes the mutex twice, then holds it at depth 2 until [2] is set, then releases both levels.
DWORD WINAPI TakeAndWait(LPVOID argument) {
  auto** handles = static_cast<HANDLE*>(argument);
  WaitForSingleObject(handles[0], INFINITE);
  WaitForSingleObject(handles[0], INFINITE);
  quarn_test::SignalEvent(handles[1]);
  WaitForSingleObject(handles[2], INFINITE);
  ReleaseMutex(handles[0]);
  ReleaseMutex(handles[0]);
  return 0;
}

TEST(Mutex, WaiterBlocksUntilTheOwnerReleasesEveryLevel) {
  HANDLE handles[] = {CreateMutexW(nullptr, FALSE, nullptr), quarn_test::MakeEvent(true, false),
                      quarn_test::MakeEvent(true, false)};
  HANDLE owner = CreateThread(nullptr, 0, TakeAndWait, handles, 0, nullptr);
  // Waits until the owner holds both levels, so the timed wait after it must fail.
  ASSERT_EQ(WaitForSingleObject(handles[1], INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(handles[0], 20), WAIT_TIMEOUT);
  quarn_test::SignalEvent(handles[2]);
  // One release would leave depth 1; this wait succeeds only after the owner's second release.
  EXPECT_EQ(WaitForSingleObject(handles[0], INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(handles[0]));
  WaitForSingleObject(owner, INFINITE);
  CloseHandle(owner);
  for (HANDLE handle : handles) CloseHandle(handle);
}

// Returns while still owning at depth 2, which abandons the mutex.
DWORD WINAPI TakeTwiceAndReturn(LPVOID mutex) {
  WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
  WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
  return 0;
}

// Ends through ExitThread while owning at depth 1.
DWORD WINAPI TakeAndExitThread(LPVOID mutex) {
  WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
  ExitThread(0);
}

// Both ways of ending abandon the mutex. The first wait answers WAIT_ABANDONED and takes ownership
// at depth 1, so one release frees it and a second fails. The mark is then cleared, and later
// waits answer WAIT_OBJECT_0.
TEST(Mutex, AnOwnerThatEndsAbandonsTheMutex) {
  for (LPTHREAD_START_ROUTINE body : {TakeTwiceAndReturn, TakeAndExitThread}) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, body, mutex, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // Abandoned once: the taker owns it, at depth 1 whatever the old depth.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(thread);
    CloseHandle(mutex);
  }
}

// The manual event starts set and the mutex is abandoned. The wait for all succeeds and reports
// index 1 through WAIT_ABANDONED_0 + 1. The caller now owns the mutex, hence the release.
TEST(Mutex, WaitForAllReportsTheAbandonedIndex) {
  HANDLE objects[] = {quarn_test::MakeEvent(true, true), CreateMutexW(nullptr, FALSE, nullptr)};
  HANDLE thread = CreateThread(nullptr, 0, TakeTwiceAndReturn, objects[1], 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  EXPECT_EQ(WaitForMultipleObjects(2, objects, TRUE, 0), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(objects[1]));
  CloseHandle(thread);
  for (HANDLE handle : objects) CloseHandle(handle);
}

// The event is unset, so the wait for all times out and takes nothing. The abandoned mark
// therefore survives, and a different thread still sees WAIT_ABANDONED.
TEST(Mutex, AFailedWaitForAllKeepsTheAbandonedMark) {
  HANDLE objects[] = {CreateMutexW(nullptr, FALSE, nullptr), quarn_test::MakeEvent(true, false)};
  HANDLE thread = CreateThread(nullptr, 0, TakeTwiceAndReturn, objects[0], 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  EXPECT_EQ(WaitForMultipleObjects(2, objects, TRUE, 0), WAIT_TIMEOUT);
  OnOtherThread([&] {
    EXPECT_EQ(WaitForSingleObject(objects[0], 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(objects[0]));
  });
  CloseHandle(thread);
  for (HANDLE handle : objects) CloseHandle(handle);
}

}  // namespace
